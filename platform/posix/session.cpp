// The terminal's modes for a visit: keys raw and unechoed, output unprocessed so that the only
// CRs are the program's own; the saved modes come back at every exit, a fatal signal included.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/posix/line.h"
#include "platform/session.h"

namespace {

struct saved_modes {
    bool input_set = false;
    bool output_set = false;  // fd 1 is a terminal other than fd 0's
    termios input{};
    termios output{};
};
saved_modes saved;

constexpr int FATAL_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

bool same_terminal(int a, int b) {
    struct stat sa, sb;
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev &&
           sa.st_ino == sb.st_ino;
}

// At once, not after a drain: a host that stopped reading must not hold the exit up.
void restore_modes() {
    if (saved.input_set) ::tcsetattr(0, TCSANOW, &saved.input);
    if (saved.output_set) ::tcsetattr(1, TCSANOW, &saved.output);
}

// Only async-signal-safe calls; the signal is then taken again with its default action, so the
// host sees the program end by that signal, but without a core file left in the host's directory.
void on_fatal_signal(int sig) {
    restore_modes();
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void set_raw(int fd, termios& keep, bool keys, bool screen) {
    termios t = keep;
    if (keys) {
        // Ctrl-C, Ctrl-S and the like are keys like any other; Enter arrives as CR.
        t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    }
    if (screen) t.c_oflag &= ~OPOST;
    ::tcsetattr(fd, TCSANOW, &t);
}

void catch_fatal_signals() {
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : FATAL_SIGNALS) sigaddset(&action.sa_mask, sig);
    for (int sig : FATAL_SIGNALS) {
        // A signal the host chose to ignore stays ignored.
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &action, nullptr);
    }
    // A caller who hangs up breaks the pipe; the write's error says so without killing us.
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

void platform_begin() {
    console_start();
    catch_fatal_signals();
    const bool keys_tty = ::isatty(0) && ::tcgetattr(0, &saved.input) == 0;
    const bool screen_tty = ::isatty(1) == 1;
    const bool shared = keys_tty && screen_tty && same_terminal(0, 1);
    if (screen_tty && !shared) saved.output_set = ::tcgetattr(1, &saved.output) == 0;
    saved.input_set = keys_tty;
    // Block the signals while the modes change, so that a handler never restores half a change.
    sigset_t fatal, before;
    sigemptyset(&fatal);
    for (int sig : FATAL_SIGNALS) sigaddset(&fatal, sig);
    ::sigprocmask(SIG_BLOCK, &fatal, &before);
    if (keys_tty) set_raw(0, saved.input, true, shared);
    if (saved.output_set) set_raw(1, saved.output, false, true);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void platform_end() {
    console_flush();
    restore_modes();
}
