// One ppoll loop between the sysop's terminal and the door's pty master. Signals are blocked but
// in that wait, where their handlers only note them, so each is acted on by the loop itself; each
// readiness gets one read. The door's bytes go to the BBS screen, never to the sysop's terminal;
// the screen is drawn through a non-blocking descriptor of the console's own, a frame at a time:
// while a frame is still being written, later changes wait and go out as one, so a slow terminal
// holds neither the door nor an ending up. A hang-up on either side closes the door's line, and
// the door is waited for.
#include "sysop/relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "sysop/shown_name.h"

namespace {

// Every signal whose default action ends the program and which comes from outside: the door's
// own set but for the faults, which only the console's own code raises and which stay a crash.
// The real-time signals, from SIGRTMIN to SIGRTMAX, are known at run time only.
constexpr int OUTSIDE_ENDINGS[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM,   SIGALRM,
                                   SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,   SIGXCPU,
                                   SIGXFSZ, SIGIO,   SIGPWR,    SIGSTKFLT, SIGABRT};
// Job control's stops, as in the door: the terminal's modes go back for the stop.
constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};
// What the loop is told of: the door's end, a continue after a stop, a new size of the terminal.
constexpr int LOOP_SIGNALS[] = {SIGCHLD, SIGCONT, SIGWINCH};
// Faults of the console's own code (or sent as if they were): nothing the loop would do can be
// trusted then, so a handler only gives the terminal its modes and main screen back and hangs
// up the door, then lets the fault take its course (a sanitizer's report included).
constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

constexpr int GRACE_MS = 2000;      // after SIGHUP, and again after SIGTERM
constexpr int LAST_BYTES_MS = 250;  // for the last bytes, to a terminal that takes none
constexpr size_t READ_SIZE = 16384;
constexpr size_t KEY_QUEUE_LIMIT = 4096;  // keys and the screen's answers the door has not read

volatile sig_atomic_t ending = 0;  // the first ending signal
volatile sig_atomic_t stop = 0;
volatile sig_atomic_t child_changed = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;

sigset_t start_mask;  // as the console started: the door gets it back
sigset_t wait_mask;   // in the loop's wait: everything handled is let in
bool signals_taken = false;
bool terminal_stuck = false;  // the last bytes found the terminal taking none

// What the fault handler needs, set while the visit runs.
struct fault_rescue {
    volatile sig_atomic_t armed = 0;
    int out = -1;
    pid_t door = -1;
    bool modes_saved = false;
    termios before{};
    char leave[64] = {};
    size_t leave_size = 0;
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

long ms_left(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    return left.count() > 0 ? left.count() : 0;
}

// The loop's one wait: `ms` < 0 waits for a descriptor or a signal only.
int wait_for(pollfd* fds, nfds_t count, long ms) {
    timespec limit{ms / 1000, (ms % 1000) * 1000000};
    return ::ppoll(fds, count, ms < 0 ? nullptr : &limit, &wait_mask);
}

// Another process group holds the terminal (a terminal that hung up is held by none).
bool in_background() {
    const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
    return foreground > 0 && foreground != ::getpgrp();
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

// Stops this program by `sig` as its default action would, here and now; returns on continue.
// A process group that nobody could continue has its stops dropped by the kernel: then it
// simply returns.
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

// The sysop's terminal: its modes before the visit, and output through a descriptor of its own,
// non-blocking without changing the one the shell shares.
struct terminal {
    int out = STDOUT_FILENO;
    bool own_out = false;
    int flags_before = -1;
    bool modes_saved = false;
    bool raw_on = false;
    termios before{};
    termios raw{};
};

int open_output() {
    return ::open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

void open_terminal(terminal& t) {
    t.out = open_output();
    t.own_out = t.out >= 0;
    if (!t.own_out) {
        t.out = STDOUT_FILENO;
        t.flags_before = ::fcntl(t.out, F_GETFL);
        ::fcntl(t.out, F_SETFL, t.flags_before | O_NONBLOCK);
    }
    t.modes_saved = ::tcgetattr(STDIN_FILENO, &t.before) == 0;
    t.raw = t.before;
    ::cfmakeraw(&t.raw);
}

void close_terminal(terminal& t) {
    if (t.own_out)
        ::close(t.out);
    else if (t.flags_before >= 0)
        ::fcntl(t.out, F_SETFL, t.flags_before);
}

// As a job of the shell does: from the background the kernel stops the console with SIGTTOU
// (default for the call's length) until the shell brings it to the foreground, so that the
// modes are never taken from the foreground job.
void modes_raw(terminal& t) {
    if (!t.modes_saved) return;
    struct sigaction ours {};
    ::sigaction(SIGTTOU, nullptr, &ours);
    const bool stops = ours.sa_handler != SIG_IGN;  // unless it was ignored from the start
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGTTOU);
    if (stops) {
        ::signal(SIGTTOU, SIG_DFL);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    }
    int done;
    do done = ::tcsetattr(STDIN_FILENO, TCSANOW, &t.raw);
    while (done != 0 && errno == EINTR);
    if (stops) {
        ::sigprocmask(SIG_BLOCK, &only, nullptr);
        ::sigaction(SIGTTOU, &ours, nullptr);
    }
    t.raw_on = done == 0;
}

void modes_back(terminal& t) {
    if (!t.raw_on) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &t.before);
    t.raw_on = false;
}

// Everything the child does after fork is async-signal-safe; `report` stays silent when the
// exec succeeds (it is closed on exec) and carries errno when it does not. The door starts with
// the signals as the console found them.
[[noreturn]] void start_child(const door_run& run, char* const* argv, int report) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for_each_taken([&](int sig) { ::sigaction(sig, &dfl, nullptr); });
    ::sigaction(SIGPIPE, &dfl, nullptr);
    ::sigprocmask(SIG_SETMASK, &start_mask, nullptr);
    int err = 0;
    if (::chdir(run.dir.c_str()) == 0) ::execv(run.door.c_str(), argv);
    err = errno;
    ssize_t ignored = ::write(report, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
}

struct relay {
    explicit relay(const door_run& r) : run(r), screen(r.wrap, r.ice) {
        look.depth = r.depth;
        look.charset = r.charset;
    }
    const door_run& run;
    terminal term;
    bbs_screen screen;  // the caller's
    host_code_state codes;
    drawer look;  // what the sysop's terminal shows of it
    bool frame_due = false;
    pid_t pid = -1;
    int master = -1;
    bool keys_open = true;    // the sysop's terminal still gives keys
    bool screen_open = true;  // and still takes output
    bool door_line_open = true;
    bool reaped = false;
    int status_raw = 0;
    std::string to_door;
    std::string to_screen;  // from `screen_sent` on, not yet written
    size_t screen_sent = 0;
};

bool start(relay& r, std::string& error) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    std::vector<char*> argv;
    std::string name = "ploven";
    argv.push_back(name.data());
    std::vector<std::string> args = r.run.args;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    winsize size{};
    size.ws_row = SCREEN_HEIGHT;
    size.ws_col = SCREEN_WIDTH;
    r.pid = ::forkpty(&r.master, nullptr, nullptr, &size);
    if (r.pid == 0) start_child(r.run, argv.data(), report[1]);
    ::close(report[1]);
    if (r.pid < 0) {
        ::close(report[0]);
        error = std::string("cannot make a pseudo-terminal for the door: ") + std::strerror(errno);
        return false;
    }
    int err = 0;
    ssize_t got;
    do got = ::read(report[0], &err, sizeof err);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof err)) {
        ::waitpid(r.pid, nullptr, 0);
        ::close(r.master);
        error = "cannot run " + shown_name(r.run.door) + " in " + shown_name(r.run.dir) + ": " +
                std::strerror(err);
        return false;
    }
    ::fcntl(r.master, F_SETFL, ::fcntl(r.master, F_GETFL) | O_NONBLOCK);
    ::fcntl(r.master, F_SETFD, FD_CLOEXEC);
    return true;
}

void reap(relay& r) {
    if (!r.reaped && ::waitpid(r.pid, &r.status_raw, WNOHANG) == r.pid) r.reaped = true;
}

size_t screen_queued(const relay& r) { return r.to_screen.size() - r.screen_sent; }

void drop_screen_queue(relay& r) {
    r.to_screen.clear();
    r.screen_sent = 0;
}

// One write of what is queued, as much as the terminal takes now.
void write_screen(relay& r) {
    if (!r.screen_open || screen_queued(r) == 0) return;
    const ssize_t n = ::write(r.term.out, r.to_screen.data() + r.screen_sent, screen_queued(r));
    if (n > 0) {
        r.screen_sent += static_cast<size_t>(n);
        if (r.screen_sent == r.to_screen.size()) drop_screen_queue(r);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        r.screen_open = false;
    }
}

// Until the queue is written, an ending signal came (which drops the rest) or `until` passed.
void flush_screen(relay& r, bool bounded, std::chrono::steady_clock::time_point until) {
    while (r.screen_open && screen_queued(r) > 0 && !(bounded && ms_left(until) == 0)) {
        if (ending && !bounded) return drop_screen_queue(r);
        pollfd p{r.term.out, POLLOUT, 0};
        if (wait_for(&p, 1, bounded ? ms_left(until) : -1) > 0) write_screen(r);
    }
    if (screen_queued(r) > 0) terminal_stuck = true;
}

// The screen's changes since the last frame, when the terminal has taken that frame.
void draw_when_free(relay& r) {
    if (!r.frame_due || screen_queued(r) > 0) return;
    r.frame_due = false;
    r.to_screen += draw_frame(r.look, bbs_cells(r.screen), bbs_cursor(r.screen));
    write_screen(r);
}

void write_keys(relay& r);

// The door's bytes, played on the caller's screen; its answers go back to the door.
void door_bytes(relay& r, std::string_view bytes) {
    std::string played;
    host_codes_to_sgr(r.codes, bytes, played);
    bbs_feed(r.screen, played);
    r.to_door += bbs_take_replies(r.screen);
    write_keys(r);
    r.frame_due = true;
    draw_when_free(r);
}

// One read; false once the door's side of the line is gone.
bool read_door(relay& r) {
    char buffer[READ_SIZE];
    const ssize_t n = ::read(r.master, buffer, sizeof buffer);
    if (n > 0) door_bytes(r, std::string_view(buffer, static_cast<size_t>(n)));
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

void write_keys(relay& r) {
    if (r.to_door.empty() || !r.door_line_open) return;
    const ssize_t n = ::write(r.master, r.to_door.data(), r.to_door.size());
    if (n > 0) r.to_door.erase(0, static_cast<size_t>(n));
}

void leave_screen(relay& r) {
    r.to_screen += draw_leave(r.look);
    flush_screen(r, true,
                 std::chrono::steady_clock::now() + std::chrono::milliseconds(LAST_BYTES_MS));
}

// The alternate screen, and the caller's screen drawn whole at the terminal's size.
void enter_screen(relay& r) {
    if (!terminal_size(r.look.rows, r.look.columns)) {
        r.look.rows = BBS_ROWS;
        r.look.columns = BBS_COLUMNS;
    }
    r.look.latest = bbs_cells(r.screen);
    r.look.cursor = bbs_cursor(r.screen);
    r.to_screen += draw_enter(r.look);
    write_screen(r);
}

void resize_screen(relay& r) {
    int rows = 0, columns = 0;
    if (!terminal_size(rows, columns)) return;
    r.frame_due = true;  // draw_resize draws the screen as last drawn: the rest follows
    r.to_screen += draw_resize(r.look, rows, columns);
    write_screen(r);
}

void arm_rescue(const relay& r) {
    drawer left = r.look;  // the bytes only: the visit's drawer goes on showing
    std::string leave = draw_leave(left);
    leave.resize(std::min(leave.size(), sizeof rescue.leave));
    std::memcpy(rescue.leave, leave.data(), leave.size());
    rescue.leave_size = leave.size();
    rescue.out = r.term.out;
    rescue.door = r.pid;
    rescue.modes_saved = r.term.modes_saved;
    rescue.before = r.term.before;
    rescue.armed = 1;
}

// The sysop's terminal gives the modes back for a stop and takes the visit's again after it.
void stop_visit(relay& r, int sig) {
    leave_screen(r);
    modes_back(r.term);
    stop_now(sig);
    modes_raw(r.term);
    enter_screen(r);
}

void read_keys(relay& r) {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
        r.to_door.append(buffer, static_cast<size_t>(n));
        write_keys(r);
    } else if (n < 0 && errno == EIO && in_background()) {
        stop_visit(r, SIGTTIN);  // a read from the background, as a shell's job would stop
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        r.keys_open = false;  // the sysop's terminal hung up
    }
}

// Waits up to `ms` for the door to end.
void wait_for_door(relay& r, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (reap(r); !r.reaped && ms_left(until) > 0; reap(r)) wait_for(nullptr, 0, ms_left(until));
}

// The door's line hangs up as a caller's would: the door gets SIGHUP, then, if it is still
// there after a grace, SIGTERM and SIGKILL. What it wrote and was not yet shown is dropped.
void hang_up(relay& r) {
    drop_screen_queue(r);
    if (r.master >= 0) ::close(r.master);
    r.master = -1;
    r.door_line_open = false;
    for (int sig : {SIGHUP, SIGTERM, SIGKILL}) {
        reap(r);
        if (r.reaped) return;
        ::kill(-r.pid, sig);
        ::kill(r.pid, sig);
        wait_for_door(r, GRACE_MS);
    }
    if (!r.reaped && ::waitpid(r.pid, &r.status_raw, 0) == r.pid) r.reaped = true;
}

// What is waiting for the loop, acted on before the next wait. True when the visit must end.
bool must_end(relay& r) {
    if (ending || !r.keys_open || !r.screen_open) return true;
    if (const int sig = stop) {
        stop = 0;
        stop_visit(r, sig);
    }
    // After a stop the shell may have put its own modes and text on the terminal meanwhile.
    if (continued || resized) {
        if (continued) modes_raw(r.term);
        continued = 0;
        resized = 0;
        resize_screen(r);
    }
    if (child_changed) {
        child_changed = 0;
        reap(r);
    }
    return false;
}

enum { AT_MASTER, AT_KEYS, AT_SCREEN, WATCHED };

void loop(relay& r) {
    while (!r.reaped) {
        if (must_end(r)) return hang_up(r);
        if (r.reaped) break;
        pollfd fds[WATCHED];
        const bool door_may_write = r.to_door.size() < KEY_QUEUE_LIMIT;
        const short master_events =
            static_cast<short>((door_may_write ? POLLIN : 0) | (r.to_door.empty() ? 0 : POLLOUT));
        fds[AT_MASTER] = {r.door_line_open && master_events ? r.master : -1, master_events, 0};
        fds[AT_KEYS] = {r.to_door.size() < KEY_QUEUE_LIMIT ? STDIN_FILENO : -1, POLLIN, 0};
        fds[AT_SCREEN] = {screen_queued(r) > 0 ? r.term.out : -1, POLLOUT, 0};
        if (wait_for(fds, WATCHED, -1) < 0) {
            if (errno == EINTR) continue;
            return hang_up(r);
        }
        if (fds[AT_SCREEN].revents) write_screen(r);
        draw_when_free(r);
        if (fds[AT_MASTER].revents & POLLOUT) write_keys(r);
        if (fds[AT_MASTER].revents & ~POLLOUT && !read_door(r)) r.door_line_open = false;
        if (fds[AT_KEYS].revents) read_keys(r);
    }
    // What the door wrote just before it ended is still in the line: a bounded amount.
    while (r.door_line_open && !ending && read_door(r)) {
        pollfd p{r.master, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) break;
    }
}

}  // namespace

void take_signals() {
    if (signals_taken) return;
    signals_taken = true;
    sigset_t taken;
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
        struct sigaction earlier {};
        if (::sigaction(sig, &noted, &earlier) != 0) return;
        // One the console was started with ignored (nohup, a shell's background job) stays so.
        if (sig != SIGCHLD && !(earlier.sa_flags & SA_SIGINFO) && earlier.sa_handler == SIG_IGN)
            ::sigaction(sig, &earlier, nullptr);
    });
    ::signal(SIGPIPE, SIG_IGN);  // a sysop's terminal that hung up shows as a failed write

    struct sigaction fault {};
    fault.sa_sigaction = on_fault;
    fault.sa_flags = SA_SIGINFO;
    sigfillset(&fault.sa_mask);
    for (int sig : FAULT_SIGNALS) ::sigaction(sig, &fault, &before_fault[sig]);
}

int ending_signal() {
    if (ending) return ending;
    sigset_t pending;
    if (::sigpending(&pending) != 0) return 0;
    for (int sig = 1; sig < NSIG; ++sig)
        if (is_ending(sig) && sigismember(&pending, sig) == 1) return sig;
    return 0;
}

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

bool relay_door(const door_run& run, door_end& end, std::string& error) {
    relay r(run);
    if (!start(r, error)) return false;
    open_terminal(r.term);
    modes_raw(r.term);
    enter_screen(r);
    arm_rescue(r);
    loop(r);
    rescue.armed = 0;
    if (!ending) {
        std::string rest;
        finish_host_codes(r.codes, rest);
        bbs_feed(r.screen, rest);
        r.frame_due = true;
        flush_screen(r, false, {});
        draw_when_free(r);
        flush_screen(r, false, {});
    }
    leave_screen(r);
    if (r.master >= 0) ::close(r.master);
    modes_back(r.term);
    close_terminal(r.term);

    end.signalled = WIFSIGNALED(r.status_raw);
    end.number = end.signalled ? WTERMSIG(r.status_raw) : WEXITSTATUS(r.status_raw);
    return true;
}

bool terminal_size(int& rows, int& columns) {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
        return false;
    rows = size.ws_row;
    columns = size.ws_col;
    return true;
}

void report_line(std::string_view line) {
    const std::string text = std::string(line) + "\n";  // the terminal's modes are back: ONLCR
    int fd = open_output();
    if (fd < 0) {
        ssize_t ignored = ::write(STDOUT_FILENO, text.data(), text.size());
        (void)ignored;
        return;
    }
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(terminal_stuck ? 0 : LAST_BYTES_MS);
    for (size_t sent = 0; sent < text.size();) {
        const ssize_t n = ::write(fd, text.data() + sent, text.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        pollfd p{fd, POLLOUT, 0};
        if (ms_left(until) == 0 || ::poll(&p, 1, static_cast<int>(ms_left(until))) <= 0) break;
    }
    ::close(fd);
}

int exit_status(const door_end& end) { return end.signalled ? 128 + end.number : end.number; }
