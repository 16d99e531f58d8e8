// The terminal's modes for a visit: keys raw and unechoed, output unprocessed so that the only
// CRs are the program's own. The saved modes come back at every exit and every signal that ends
// or stops the program; a continue after a stop sets the visit's modes again.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/console_raw.h"
#include "platform/posix/signal_sets.h"
#include "platform/session.h"

namespace {

struct terminal_modes {
    bool input_set = false;
    bool output_set = false;  // fd 1 is a terminal other than fd 0's
    termios input{};
    termios output{};
    termios raw_input{};
    termios raw_output{};
};
terminal_modes modes;
// Set while the visit's modes are in force: a continue sets them again only then.
volatile sig_atomic_t visit_modes_on = 0;

// What was in place before ours: the default action, or a sanitizer runtime's handler.
struct sigaction earlier[NSIG];

bool same_terminal(int a, int b) {
    struct stat sa, sb;
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev &&
           sa.st_ino == sb.st_ino;
}

// At once, not after a drain: a host that stopped reading must not hold the exit up.
void restore_modes() {
    if (modes.input_set) ::tcsetattr(0, TCSANOW, &modes.input);
    if (modes.output_set) ::tcsetattr(1, TCSANOW, &modes.output);
}

void set_visit_modes() {
    if (modes.input_set) ::tcsetattr(0, TCSANOW, &modes.raw_input);
    if (modes.output_set) ::tcsetattr(1, TCSANOW, &modes.raw_output);
}

// A background process that sets a terminal's modes takes them from the foreground job.
bool in_foreground() {
    if (!modes.input_set && !modes.output_set) return false;
    const int fd = modes.input_set ? 0 : 1;
    return ::tcgetpgrp(fd) == ::getpgrp();
}

// Only async-signal-safe calls. The signal is then taken again by what was in place before, so
// the host sees the program end by that signal; a sanitizer's handler still writes its report.
void on_ending_signal(int sig, siginfo_t* info, void* context) {
    visit_modes_on = 0;
    restore_modes();
    const struct sigaction& before = earlier[sig];
    if (before.sa_flags & SA_SIGINFO) return before.sa_sigaction(sig, info, context);
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) return before.sa_handler(sig);
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // pending until the handler returns, as the signal is blocked here
}

// Stopped with the caller's modes, then back to the visit's. In a process group that nobody can
// continue the kernel drops the stop, and the visit's modes simply come back at once.
void on_stop_signal(int sig) {
    const int interrupted_errno = errno;
    const bool had_modes = visit_modes_on && in_foreground();
    if (had_modes) restore_modes();
    struct sigaction ours {};
    ::sigaction(sig, nullptr, &ours);
    ::signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::raise(sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);  // the stop happens here
    ::sigprocmask(SIG_BLOCK, &only, nullptr);
    ::sigaction(sig, &ours, nullptr);
    if (had_modes && in_foreground()) set_visit_modes();
    errno = interrupted_errno;
}

// After a stop the shell may have put its own modes on the terminal.
void on_continue(int) {
    const int interrupted_errno = errno;
    if (visit_modes_on && in_foreground()) set_visit_modes();
    errno = interrupted_errno;
}

termios raw_from(const termios& keep, bool keys, bool screen) {
    termios t = keep;
    if (keys) {
        // Ctrl-C, Ctrl-S and the like are keys like any other; Enter arrives as CR.
        t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    }
    if (screen) t.c_oflag &= ~OPOST;
    return t;
}

template <std::size_t N>
void add_all(sigset_t& set, const int (&signals)[N]) {
    for (int sig : signals) sigaddset(&set, sig);
}

// One call per signal; a signal the host started us with ignored gets its SIG_IGN back, which
// also drops any that arrived meanwhile (they are blocked while this runs).
void take_over(int sig, const struct sigaction& action) {
    if (::sigaction(sig, &action, &earlier[sig]) != 0) return;
    if (!(earlier[sig].sa_flags & SA_SIGINFO) && earlier[sig].sa_handler == SIG_IGN)
        ::sigaction(sig, &earlier[sig], nullptr);
}

void catch_signals(const sigset_t& handled) {
    struct sigaction ending {};
    ending.sa_sigaction = on_ending_signal;
    ending.sa_flags = SA_SIGINFO | SA_RESTART;
    ending.sa_mask = handled;  // one handler at a time: none restores half of another's change
    // Every signal whose default action ends the program, the faults included; the real-time
    // signals are left to their default: they would cost some thirty more calls at every start.
    for (int sig : OUTSIDE_ENDINGS) take_over(sig, ending);
    for (int sig : FAULT_SIGNALS) take_over(sig, ending);
    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    stop.sa_flags = SA_RESTART;
    stop.sa_mask = handled;
    for (int sig : STOP_SIGNALS) take_over(sig, stop);
    struct sigaction resume = stop;
    resume.sa_handler = on_continue;
    take_over(SIGCONT, resume);
    // A caller who hangs up breaks the pipe; the write's error says so without killing us.
    ::signal(SIGPIPE, SIG_IGN);
}

// The program starts no other program, so a limit of 0 for its own run is all it takes to leave
// no core file in the host's directory whatever signal ends it. The hard limit stays.
void no_core_files() {
    rlimit core{};
    if (::getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur == 0) return;
    core.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &core);
}

}  // namespace

void platform_begin() {
    no_core_files();
    sigset_t handled, stops, before;
    sigemptyset(&handled);
    add_all(handled, OUTSIDE_ENDINGS);
    add_all(handled, FAULT_SIGNALS);
    add_all(handled, STOP_SIGNALS);
    sigaddset(&handled, SIGCONT);
    ::sigprocmask(SIG_BLOCK, &handled, &before);
    catch_signals(handled);
    // A start in the background stops at the first change of modes, as a shell expects.
    sigemptyset(&stops);
    add_all(stops, STOP_SIGNALS);
    ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);

    const bool keys_tty = ::tcgetattr(0, &modes.input) == 0;
    const bool screen_tty = ::tcgetattr(1, &modes.output) == 0;
    const bool shared = keys_tty && screen_tty && same_terminal(0, 1);
    console_start(screen_tty);
    modes.input_set = keys_tty;
    modes.output_set = screen_tty && !shared;
    modes.raw_input = raw_from(modes.input, true, shared);
    modes.raw_output = raw_from(modes.output, false, true);
    set_visit_modes();
    visit_modes_on = 1;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void platform_end() {
    console_flush();
    visit_modes_on = 0;
    restore_modes();
}
