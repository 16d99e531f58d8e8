// The console's signal policy: which signals are taken and how, the noting handlers, the waits
// that note them, stops by default action, and the fault handler's rescue of the terminal.
#include "sysop/try_endings.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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
volatile sig_atomic_t ending = 0;  // the first ending signal
volatile sig_atomic_t stop = 0;
volatile sig_atomic_t child_changed = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;

sigset_t start_mask;  // as the console started: a child gets it back
sigset_t wait_mask;   // in the wait: everything handled is let in
sigset_t taken_set;   // what is handled
bool signals_taken = false;
// The taken signals, read from here in the waits: they stay blocked throughout, so that no wait
// swaps masks and none misses one that came while a descriptor was ready. Where it cannot be
// made, the waits let them in by mask instead and take what is left pending after each.
int signal_fd = -1;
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
    signal_fd = ::signalfd(-1, &taken, SFD_NONBLOCK | SFD_CLOEXEC);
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
    if (signal_fd >= 0) ::close(signal_fd);
    signal_fd = -1;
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

namespace {

// What is pending is taken and noted.
void note_pending() {
    const int err = errno;  // the wait's, for its caller
    if (signal_fd >= 0) {
        signalfd_siginfo got[8];
        for (ssize_t n; (n = ::read(signal_fd, got, sizeof got)) > 0;)
            for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof got[0]); ++i)
                on_signal(static_cast<int>(got[i].ssi_signo));
    } else {
        const timespec now{0, 0};
        for (int sig; (sig = ::sigtimedwait(&taken_set, nullptr, &now)) > 0;) on_signal(sig);
    }
    errno = err;
}

// A wait that found only signals returns as one they interrupted.
int interrupted() {
    errno = EINTR;
    return -1;
}

constexpr int MOST_WATCHED = 8;  // descriptors of one ppoll, besides the signals'

}  // namespace

int wait_with_signals(pollfd* fds, unsigned long count, long ms) {
    timespec limit{ms / 1000, (ms % 1000) * 1000000};
    const timespec* until = ms < 0 ? nullptr : &limit;
    if (!signals_taken) return ::ppoll(fds, count, until, nullptr);
    if (signal_fd < 0 || count >= MOST_WATCHED) {
        const int ready = ::ppoll(fds, count, until, &wait_mask);
        note_pending();
        return ready;
    }
    pollfd all[MOST_WATCHED + 1];
    std::copy(fds, fds + count, all);
    all[count] = {signal_fd, POLLIN, 0};
    int ready = ::ppoll(all, count + 1, until, nullptr);
    std::copy(all, all + count, fds);
    if (ready <= 0 || !all[count].revents) return ready;
    note_pending();
    return --ready > 0 ? ready : interrupted();
}

int wait_set() {
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0 || signal_fd < 0) return epoll;
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = SIGNALS_READY;
    if (::epoll_ctl(epoll, EPOLL_CTL_ADD, signal_fd, &e) == 0) return epoll;
    ::close(epoll);
    return -1;
}

int wait_with_signals(int epoll, epoll_event* events, int count, long ms) {
    const int limit = ms < 0 ? -1 : static_cast<int>(std::min<long>(ms, INT_MAX));
    if (!signals_taken || signal_fd >= 0) {
        const int ready = ::epoll_pwait(epoll, events, count, limit, nullptr);
        const auto signals =
            std::find_if(events, events + std::max(ready, 0),
                         [](const epoll_event& e) { return e.data.u64 == SIGNALS_READY; });
        if (signals == events + std::max(ready, 0)) return ready;
        note_pending();
        *signals = events[ready - 1];
        return ready > 1 ? ready - 1 : interrupted();
    }
    const int ready = ::epoll_pwait(epoll, events, count, limit, &wait_mask);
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
