// The console's signal policy: which signals are taken and how, the noting handlers, the one wait
// that lets them in, stops by default action, and the fault handler's rescue of the terminal.
#include "sysop/try_endings.h"

#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "platform/posix/signal_sets.h"

namespace {

// From platform/posix/signal_sets.h, as the door takes them: OUTSIDE_ENDINGS and the real-time
// signals end the visit; STOP_SIGNALS give the terminal's modes back for the stop. The faults
// (FAULT_SIGNALS) come from the console's own code, or are sent as if they did: nothing the loop
// would do can be trusted then, so a handler only gives the terminal its modes and main screen
// back and hangs up the door, then lets the fault take its course (a sanitizer's report too).
// What the loop is told of besides: the door's end, a continue after a stop, a new size of the
// terminal.
constexpr int LOOP_SIGNALS[] = {SIGCHLD, SIGCONT, SIGWINCH};
// A ppoll that lasted this long slept: one that finds a descriptor ready at once returns in a
// few microseconds. One that was held up longer is taken for a sleep, and what it left pending
// is taken by the next wait.
constexpr std::chrono::microseconds SLEPT{200};

volatile sig_atomic_t ending = 0;  // the first ending signal
volatile sig_atomic_t stop = 0;
volatile sig_atomic_t child_changed = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;

sigset_t start_mask;  // as the console started: a child gets it back
sigset_t wait_mask;   // in the wait: everything handled is let in
sigset_t taken_set;   // what is handled
bool signals_taken = false;
struct sigaction found[NSIG];  // the actions the console started with

// What the fault handler needs, set while the visit runs.
struct fault_rescue {
    volatile sig_atomic_t armed = 0;
    int out = -1;
    int door = -1;
    bool modes_saved = false;
    termios before{};
    char leave[96] = {};
    std::size_t leave_size = 0;
};
fault_rescue rescue;
struct sigaction before_fault[NSIG];

void on_fault(int sig, siginfo_t* info, void*) {
    if (rescue.armed) {
        rescue.armed = 0;
        ssize_t ignored = ::write(rescue.out, rescue.leave, rescue.leave_size);
        (void)ignored;
        if (rescue.modes_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &rescue.before);
        ::kill(-rescue.door, SIGHUP);
        ::kill(rescue.door, SIGHUP);
    }
    ::sigaction(sig, &before_fault[sig], nullptr);
    // A real fault comes again when the instruction does; a sent one is sent again.
    if (info->si_code <= 0) ::raise(sig);
}

bool is_ending(int sig) {
    for (int s : OUTSIDE_ENDINGS)
        if (s == sig) return true;
    return sig >= SIGRTMIN && sig <= SIGRTMAX;
}

bool is_stop(int sig) { return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU; }

void on_signal(int sig) {
    if (is_ending(sig)) {
        if (!ending) ending = sig;
    } else if (is_stop(sig)) {
        stop = sig;
    } else if (sig == SIGCHLD) {
        child_changed = 1;
    } else if (sig == SIGCONT) {
        continued = 1;
    } else if (sig == SIGWINCH) {
        resized = 1;
    }
}

template <typename F>
void for_each_taken(F f) {
    for (int sig : OUTSIDE_ENDINGS) f(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
    for (int sig : STOP_SIGNALS) f(sig);
    for (int sig : LOOP_SIGNALS) f(sig);
}

// `sig`'s default action, here and now: raised while blocked, it acts as it is unblocked.
void act_by_default(int sig) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

int take_flag(volatile sig_atomic_t& flag) {
    const int value = flag;
    flag = 0;
    return value;
}

}  // namespace

bool take_signals() {
    if (signals_taken) return false;
    signals_taken = true;
    sigset_t& taken = taken_set;
    sigemptyset(&taken);
    for_each_taken([&](int sig) { sigaddset(&taken, sig); });
    ::sigprocmask(SIG_BLOCK, &taken, &start_mask);
    wait_mask = start_mask;
    for_each_taken([&](int sig) { sigdelset(&wait_mask, sig); });

    struct sigaction noted {};
    noted.sa_handler = on_signal;
    noted.sa_mask = taken;
    for_each_taken([&](int sig) {
        noted.sa_flags = sig == SIGCHLD ? SA_NOCLDSTOP : 0;
        struct sigaction& earlier = found[sig];
        if (::sigaction(sig, &noted, &earlier) != 0) return;
        // One the console was started with ignored (nohup, a shell's background job) stays so.
        if (sig != SIGCHLD && !(earlier.sa_flags & SA_SIGINFO) && earlier.sa_handler == SIG_IGN)
            ::sigaction(sig, &earlier, nullptr);
    });
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    // A sysop's terminal that hung up shows as a failed write.
    ::sigaction(SIGPIPE, &ignored, &found[SIGPIPE]);

    struct sigaction fault {};
    fault.sa_sigaction = on_fault;
    fault.sa_flags = SA_SIGINFO;
    sigfillset(&fault.sa_mask);
    for (int sig : FAULT_SIGNALS) ::sigaction(sig, &fault, &before_fault[sig]);
    return true;
}

void give_signals_back() {
    if (!signals_taken) return;
    signals_taken = false;
    for_each_taken([](int sig) { ::sigaction(sig, &found[sig], nullptr); });
    ::sigaction(SIGPIPE, &found[SIGPIPE], nullptr);
    for (int sig : FAULT_SIGNALS) ::sigaction(sig, &before_fault[sig], nullptr);
    ::sigprocmask(SIG_SETMASK, &start_mask, nullptr);
}

int ending_signal() {
    if (ending) return ending;
    sigset_t pending;
    if (::sigpending(&pending) != 0) return 0;
    for (int sig = 1; sig < NSIG; ++sig)
        if (is_ending(sig) && sigismember(&pending, sig) == 1) return sig;
    return 0;
}

int ending_noted() { return ending; }

void end_by(int sig) {
    // A deliberate end, not a crash: no core file, whatever the signal's default.
    rlimit core{};
    if (::getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &core);
    }
    act_by_default(sig);
    ::_exit(128 + sig);
}

// A ppoll that finds a descriptor ready at once gives the old mask back before any handler
// runs, so a loop kept busy by a door that never stops writing would never be told: what is
// pending is taken and noted here instead. A ppoll that slept first let in whatever was pending,
// as it looks for signals before it sleeps: after such a wait nothing is left to take but what
// came as it woke, which the next wait takes. The key wait's frames each end such a wait, and
// are spared the call.
void note_pending() {
    const int err = errno;  // the wait's, for its caller
    const timespec now{0, 0};
    for (int sig; (sig = ::sigtimedwait(&taken_set, nullptr, &now)) > 0;) on_signal(sig);
    errno = err;
}

int wait_with_signals(pollfd* fds, unsigned long count, long ms) {
    timespec limit{ms / 1000, (ms % 1000) * 1000000};
    const auto began = std::chrono::steady_clock::now();
    const int ready =
        ::ppoll(fds, count, ms < 0 ? nullptr : &limit, signals_taken ? &wait_mask : nullptr);
    if (signals_taken && (ready <= 0 || std::chrono::steady_clock::now() - began < SLEPT))
        note_pending();
    return ready;
}

int noted_stop() { return take_flag(stop); }
bool noted_continue() { return take_flag(continued) != 0; }
bool noted_resize() { return take_flag(resized) != 0; }
bool noted_child() { return take_flag(child_changed) != 0; }

void stop_now(int sig) {
    struct sigaction ours {};
    ::sigaction(sig, nullptr, &ours);
    act_by_default(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_BLOCK, &only, nullptr);
    ::sigaction(sig, &ours, nullptr);
}

void signals_for_child() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for_each_taken([&](int sig) { ::sigaction(sig, &dfl, nullptr); });
    ::sigaction(SIGPIPE, &dfl, nullptr);
    ::sigprocmask(SIG_SETMASK, &start_mask, nullptr);
}

void arm_fault_rescue(int out, std::string_view leave, const termios* modes, int door) {
    rescue.armed = 0;
    const std::size_t size = std::min(leave.size(), sizeof rescue.leave);
    std::memcpy(rescue.leave, leave.data(), size);
    rescue.leave_size = size;
    rescue.out = out;
    rescue.door = door;
    rescue.modes_saved = modes != nullptr;
    if (modes) rescue.before = *modes;
    rescue.armed = 1;
}

void disarm_fault_rescue() { rescue.armed = 0; }
