// One loop between the sysop's terminal and the door's pty master, waiting on an epoll set with
// the console's signals noted only there (sysop/try_endings.h), so each is acted on by the loop
// itself; each readiness gets one read. The door's bytes go to the BBS screen, never to the
// sysop's terminal; the screen is drawn through a non-blocking descriptor of the console's own,
// a frame at a time: while a frame is still being written, later changes (a resize's whole
// redraw too) wait and go out as one, so a slow terminal holds neither the door nor an ending
// up, and at most one frame is ever queued. The terminal's replies to the console's own
// questions are taken out of the keys. A hang-up on either side closes the door's line, and
// every process the door left (its orphans come back to the console) is ended and waited for.
#include "sysop/try_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sysop/shown_name.h"
#include "sysop/try_endings.h"
#include "sysop/try_relay_processes.h"
#include "sysop/try_relay_state.h"
#include "sysop/try_terminal_probe.h"

namespace {

constexpr int GRACE_MS = 2000;      // after SIGHUP, and again after SIGTERM
constexpr int LAST_BYTES_MS = 250;  // for the last bytes, to a terminal that takes none
constexpr int DRAIN_MS = 1000;  // for what the door's line gives after the door ended, and again
                                // for its last frame to be shown
constexpr int SESSION_LOOK_MS = 20;      // between looks for what is left of the door's processes
constexpr int FOREGROUND_LOOK_MS = 100;  // where the kernel drops a stop from the background
constexpr size_t READ_SIZE = 16384;
constexpr size_t KEY_QUEUE_LIMIT = 4096;  // keys and the screen's answers the door has not read

bool terminal_stuck = false;  // the last bytes found the terminal taking none

long ms_left(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    return left.count() > 0 ? left.count() : 0;
}

std::chrono::steady_clock::time_point ms_from_now(int ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

// Another process group holds the terminal (a terminal that hung up is held by none).
bool in_background() {
    const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
    return foreground > 0 && foreground != ::getpgrp();
}

// Nothing is written to the terminal from the background: the console stops, as a shell's job
// does, until it is brought to the foreground. Where the kernel drops the stop (a process group
// that nobody could continue) it looks again now and then.
void wait_for_foreground() {
    while (in_background() && !ending_signal()) {
        stop_now(SIGTTOU);
        if (in_background()) wait_with_signals(nullptr, 0, FOREGROUND_LOOK_MS);
    }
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
    signals_for_child();
    int err = 0;
    if (::chdir(run.dir.c_str()) == 0) ::execv(run.door.c_str(), argv);
    err = errno;
    ssize_t ignored = ::write(report, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
}

struct relay {
    explicit relay(const door_run& r) : run(r), st(r.wrap, r.ice, r.depth, r.charset) {
        st.look.erases_in_background = r.erases_in_background;
    }
    const door_run& run;
    terminal term;
    relay_state st;
    pid_t pid = -1;
    int master = -1;
    bool keys_open = true;    // the sysop's terminal still gives keys
    bool screen_open = true;  // and still takes output
    bool door_line_open = true;
    bool reaped = false;
    int status_raw = 0;
    bool asks = false;  // replies can be read: the terminal drawn on is the one keys come from
    std::chrono::steady_clock::time_point held_until{};  // for the start of a reply
    // The console's questions are open until their replies come or this passes.
    std::chrono::steady_clock::time_point replies_until{};
    bool rescue_gives_reverse = false;
    door_lineage lineage;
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
    r.lineage = take_back_orphans();
    r.pid = ::forkpty(&r.master, nullptr, nullptr, &size);
    if (r.pid == 0) start_child(r.run, argv.data(), report[1]);
    r.lineage.door = r.pid;
    ::close(report[1]);
    if (r.pid < 0) {
        give_back_orphans();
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
        give_back_orphans();
        ::close(r.master);
        error = "cannot run " + shown_name(r.run.door) + " in " + shown_name(r.run.dir) + ": " +
                std::strerror(err);
        return false;
    }
    ::fcntl(r.master, F_SETFL, ::fcntl(r.master, F_GETFL) | O_NONBLOCK);
    ::fcntl(r.master, F_SETFD, FD_CLOEXEC);
    return true;
}

// The door's end, and the orphans of its processes that come back to the console meanwhile.
void reap(relay& r) { reap_door_processes(r.lineage, r.reaped, r.status_raw); }

// One write of what is queued, as much as the terminal takes now.
void write_screen(relay& r) {
    if (!r.screen_open || screen_queued(r.st) == 0) return;
    const ssize_t n =
        ::write(r.term.out, r.st.to_screen.data() + r.st.screen_sent, screen_queued(r.st));
    if (n > 0)
        screen_taken(r.st, static_cast<size_t>(n));
    else if (n < 0 && errno != EAGAIN && errno != EINTR)
        r.screen_open = false;
}

// The next frame once the terminal has taken the one before, and as much of it as it takes now.
void draw(relay& r) {
    draw_when_free(r.st);
    write_screen(r);
}

// Until the queue is written or `until` passed; `ending_drops`: or an ending signal came, which
// drops the rest.
void flush_screen(relay& r, std::chrono::steady_clock::time_point until, bool ending_drops) {
    while (r.screen_open && screen_queued(r.st) > 0 && ms_left(until) > 0) {
        if (ending_drops && ending_signal()) return drop_screen_queue(r.st);
        pollfd p{r.term.out, POLLOUT, 0};
        if (wait_with_signals(&p, 1, ms_left(until)) > 0) write_screen(r);
    }
    if (screen_queued(r.st) > 0) terminal_stuck = true;
}

void write_keys(relay& r) {
    if (r.st.to_door.empty() || !r.door_line_open) return;
    const ssize_t n = ::write(r.master, r.st.to_door.data(), r.st.to_door.size());
    if (n > 0) door_took(r.st, static_cast<size_t>(n));
}

// One read; false once the door's side of the line is gone.
bool read_door(relay& r) {
    char buffer[READ_SIZE];
    const ssize_t n = ::read(r.master, buffer, sizeof buffer);
    if (n > 0) {
        door_output(r.st, std::string_view(buffer, static_cast<size_t>(n)));
        write_keys(r);
        write_screen(r);
    }
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

void leave_screen(relay& r) {
    r.st.to_screen += leave_bytes(r.st);
    flush_screen(r, ms_from_now(LAST_BYTES_MS), false);
}

void resize_screen(relay& r) {
    int rows = r.st.rows, columns = r.st.columns;
    terminal_size(rows, columns);
    terminal_resized(r.st, rows, columns);
    write_screen(r);
}

// A question just asked keeps the replies open for LATE_REPLY_MS.
void note_question(relay& r, bool was_open) {
    if (!was_open && awaits_reply(r.st.replies)) r.replies_until = ms_from_now(LATE_REPLY_MS);
}

// The alternate screen and the caller's screen drawn whole at the terminal's size.
void enter(relay& r) {
    const bool was_open = awaits_reply(r.st.replies);
    enter_screen(r.st, r.asks);
    note_question(r, was_open);
    resize_screen(r);
}

void arm_rescue(relay& r) {
    r.rescue_gives_reverse = r.st.reverse_was_on;
    arm_fault_rescue(r.term.out, rescue_bytes(r.st), r.term.modes_saved ? &r.term.before : nullptr,
                     r.pid);
}

// The sysop's terminal gives the modes back for a stop and takes the visit's again after it.
void stop_visit(relay& r, int sig) {
    leave_screen(r);
    modes_back(r.term);
    stop_now(sig);
    wait_for_foreground();
    modes_raw(r.term);
    enter(r);
}

void read_keys(relay& r) {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
        terminal_input(r.st, std::string_view(buffer, static_cast<size_t>(n)));
        // Held bytes wait afresh for the rest with each read that adds to them.
        if (!r.st.replies.held.empty()) r.held_until = ms_from_now(held_wait_ms(r.st.replies));
        if (r.st.reverse_was_on != r.rescue_gives_reverse) arm_rescue(r);
        write_keys(r);
        write_screen(r);
    } else if (n < 0 && errno == EIO && in_background()) {
        stop_visit(r, SIGTTIN);  // a read from the background, as a shell's job would stop
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        r.keys_open = false;  // the sysop's terminal hung up
    }
}

// The start of a reply that no more input finished within its while goes to the door as keys,
// and so does everything once the questions' while is over.
void release_held_keys(relay& r) {
    if (awaits_reply(r.st.replies) && ms_left(r.replies_until) == 0) {
        replies_overdue(r.st);
        write_keys(r);
    }
    if (r.st.replies.held.empty() || ms_left(r.held_until) > 0) return;
    release_keys(r.st);
    write_keys(r);
}

// How long the loop may wait for its descriptors alone: -1 when for ever. The questions' while
// bounds it only while something is held: with nothing held, its end changes nothing before the
// next input, which sees to it first, so that the door's frames are waited for with no timer.
long loop_wait_ms(const relay& r) {
    if (r.st.replies.held.empty()) return -1;
    const long ms = ms_left(r.held_until);
    return awaits_reply(r.st.replies) ? std::min(ms, ms_left(r.replies_until)) : ms;
}

// A door that ended at once leaves a question open: its reply is read here, within the
// questions' while, so that it is not left for the shell as a line of its own.
void wait_for_replies(relay& r) {
    while (awaits_reply(r.st.replies) && r.keys_open && !ending_signal() &&
           ms_left(r.replies_until) > 0) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (wait_with_signals(&p, 1, ms_left(r.replies_until)) > 0) read_keys(r);
    }
}

// When only the terminal can say whether it takes UTF-8, it is asked before the first frame and
// waited for a bounded while (keys typed meanwhile go to the door); a later reply is still taken
// out within the questions' while. No reply, or none that can be read: the 8-bit stand-ins.
void ask_terminal(relay& r) {
    if (!r.run.eight_bit) return;
    if (r.asks) {
        ask_utf8(r.st);
        note_question(r, false);
        const auto until = ms_from_now(UTF8_PROBE_MS);
        while (!r.st.utf8_answered && !ending_signal() && r.keys_open && r.screen_open &&
               ms_left(until) > 0) {
            pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0},
                             {screen_queued(r.st) > 0 ? r.term.out : -1, POLLOUT, 0}};
            if (wait_with_signals(fds, 2, ms_left(until)) <= 0) continue;
            if (fds[1].revents) write_screen(r);
            if (fds[0].revents) read_keys(r);
        }
    }
    utf8_asked_done(r.st, r.run.eight_bit);
}

// True when the door and every process it left have ended, all of them reaped.
bool door_gone(relay& r) { return !reap_door_processes(r.lineage, r.reaped, r.status_raw); }

// The door's line hangs up as a caller's would: the door and every process it left get SIGHUP,
// then, for what is still there after a grace, SIGTERM and SIGKILL; through each grace the door's
// processes are looked for again, so that one that forks anew and ends is signalled too. What
// the door wrote and was not yet shown is dropped.
void end_session(relay& r) {
    if (!r.reaped) drop_screen_queue(r.st);
    if (r.master >= 0) ::close(r.master);
    r.master = -1;
    r.door_line_open = false;
    for (int sig : {SIGHUP, SIGTERM, SIGKILL}) {
        if (door_gone(r)) break;
        std::vector<pid_t> sent;
        const auto until = ms_from_now(GRACE_MS);
        do {
            signal_door_processes(r.lineage, sig, sent);
            wait_with_signals(nullptr, 0, std::min<long>(SESSION_LOOK_MS, ms_left(until)));
        } while (!door_gone(r) && ms_left(until) > 0);
    }
    if (!r.reaped && ::waitpid(r.pid, &r.status_raw, 0) == r.pid) r.reaped = true;
    give_back_orphans();
}

// What is waiting for the loop, acted on before the next wait. True when the visit must end.
bool must_end(relay& r) {
    if (ending_noted() || !r.keys_open || !r.screen_open) return true;
    if (const int sig = noted_stop()) stop_visit(r, sig);
    // After a stop the shell may have put its own modes and text on the terminal meanwhile.
    const bool continued = noted_continue();
    if (continued) {
        wait_for_foreground();
        modes_raw(r.term);
    }
    if (noted_resize() || continued) resize_screen(r);
    if (noted_child()) reap(r);
    release_held_keys(r);
    return false;
}

enum { AT_MASTER, AT_KEYS, AT_SCREEN, WATCHED };

// The loop's descriptors, kept in one epoll set from turn to turn: a frame of the door's is one
// wait that finds the master ready, with nothing registered anew. A descriptor epoll cannot
// watch (a regular file, /dev/null) is ready whenever it is watched, as ppoll would find it.
struct watch_set {
    int epoll = -1;
    struct slot {
        int fd = -1;  // as registered, or not watched
        uint32_t events = 0;
        bool always_ready = false;
    };
    slot slots[WATCHED];
};

// What `slot` watches from now on: `fd` < 0 or no `events`, nothing (not even a hang-up).
void watch(watch_set& w, int at, int fd, uint32_t events) {
    watch_set::slot& s = w.slots[at];
    if (fd < 0 || events == 0) fd = -1, events = 0;
    if (s.fd == fd && s.events == events) return;
    epoll_event e{};
    e.events = events;
    e.data.u32 = static_cast<uint32_t>(at);
    if (s.fd >= 0 && !s.always_ready)
        ::epoll_ctl(w.epoll, fd == s.fd ? EPOLL_CTL_MOD : EPOLL_CTL_DEL, s.fd, &e);
    if (fd >= 0 && (fd != s.fd || s.always_ready))
        s.always_ready = ::epoll_ctl(w.epoll, EPOLL_CTL_ADD, fd, &e) != 0;
    s.fd = fd;
    s.events = events;
}

// One wait on the set; `revents` as ppoll would give them, by slot.
int wait_watched(watch_set& w, long ms, short (&revents)[WATCHED]) {
    bool any_ready = false;
    for (int at = 0; at < WATCHED; ++at) {
        const watch_set::slot& s = w.slots[at];
        revents[at] = s.always_ready ? static_cast<short>(s.events) : 0;
        any_ready = any_ready || revents[at];
    }
    epoll_event ready[WATCHED + 1];
    const int n = wait_with_signals(w.epoll, ready, WATCHED + 1, any_ready ? 0 : ms);
    for (int i = 0; i < n; ++i) {
        const uint32_t at = ready[i].data.u32;
        if (at < WATCHED) revents[at] = static_cast<short>(ready[i].events);
    }
    return n < 0 ? n : n + (any_ready ? 1 : 0);
}

bool loop_on(relay& r, watch_set& w) {
    while (!r.reaped) {
        if (must_end(r)) return false;
        if (r.reaped) break;
        const bool door_may_write = r.st.to_door.size() < KEY_QUEUE_LIMIT;
        const uint32_t master_events =
            (door_may_write ? EPOLLIN : 0u) | (r.st.to_door.empty() ? 0u : EPOLLOUT);
        watch(w, AT_MASTER, r.door_line_open ? r.master : -1, master_events);
        watch(w, AT_KEYS, door_may_write ? STDIN_FILENO : -1, EPOLLIN);
        watch(w, AT_SCREEN, screen_queued(r.st) > 0 ? r.term.out : -1, EPOLLOUT);
        short revents[WATCHED];
        if (wait_watched(w, loop_wait_ms(r), revents) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (revents[AT_SCREEN]) write_screen(r);
        draw(r);
        if (revents[AT_MASTER] & POLLOUT) write_keys(r);
        if (revents[AT_MASTER] & ~POLLOUT && !read_door(r)) r.door_line_open = false;
        if (revents[AT_KEYS]) {
            release_held_keys(r);  // what came before the input: a while that ended, held keys
            read_keys(r);
        }
    }
    return true;
}

// True when the door ended; false when the visit must end first.
bool loop(relay& r) {
    watch_set w;
    w.epoll = wait_set();
    if (w.epoll < 0) return false;
    const bool ended = loop_on(r, w);
    ::close(w.epoll);
    return ended;
}

// What the door (or a process it left) wrote before it ended is still in the line: read for a
// bounded while, an ending signal acted on at once.
void drain(relay& r) {
    const auto until = ms_from_now(DRAIN_MS);
    while (r.door_line_open && !ending_signal() && ms_left(until) > 0) {
        pollfd p{r.master, POLLIN, 0};
        if (wait_with_signals(&p, 1, 0) <= 0 || !read_door(r)) break;
    }
}

}  // namespace

bool relay_door(const door_run& run, door_end& end, std::string& error) {
    relay r(run);
    if (!start(r, error)) return false;
    open_terminal(r.term);
    wait_for_foreground();
    modes_raw(r.term);
    r.asks = reply_source(STDIN_FILENO, STDOUT_FILENO) == STDIN_FILENO;
    ask_terminal(r);
    enter(r);
    arm_rescue(r);
    if (loop(r)) drain(r);
    // The door's last frame, for a terminal that takes it within the last bytes' while.
    if (!ending_signal() && r.reaped) {
        const auto until = ms_from_now(DRAIN_MS);
        flush_screen(r, until, true);
        door_ended(r.st);
        write_screen(r);
        flush_screen(r, until, true);
    }
    end_session(r);
    wait_for_replies(r);
    disarm_fault_rescue();
    leave_screen(r);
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
