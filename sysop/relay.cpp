// One ppoll loop between the sysop's terminal and the door's pty master, with the console's
// signals let in only there (sysop/endings.h), so each is acted on by the loop itself; each
// readiness gets one read. The door's bytes go to the BBS screen, never to the sysop's terminal;
// the screen is drawn through a non-blocking descriptor of the console's own, a frame at a time:
// while a frame is still being written, later changes (a resize's whole redraw too) wait and go
// out as one, so a slow terminal holds neither the door nor an ending up, and at most one frame
// is ever queued. The terminal's replies to the console's own questions are taken out of the
// keys. A hang-up on either side closes the door's line, and every process of the door's session
// is ended and waited for.
#include "sysop/relay.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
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

#include "sysop/endings.h"
#include "sysop/shown_name.h"
#include "sysop/terminal_probe.h"

namespace {

constexpr int GRACE_MS = 2000;       // after SIGHUP, and again after SIGTERM
constexpr int LAST_BYTES_MS = 250;   // for the last bytes, to a terminal that takes none
constexpr int DRAIN_MS = 1000;       // for what the door's line still gives after the door ended
constexpr int SESSION_LOOK_MS = 20;  // between looks at what is left of the door's session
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
    bool whole_due = false;  // the terminal's size changed, or its screen was given back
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
    // The console's questions to the terminal and its replies, taken out of the keys.
    bool asks = false;  // replies can be read: the terminal drawn on is the one keys come from
    reply_filter replies;
    std::chrono::steady_clock::time_point held_until{};
    bool utf8_asked = false, utf8_answered = false;
    int utf8_column = 0;
    bool reverse_asked = false, reverse_known = false;
    bool reverse_was_on = false;  // drawn with it off, and given back at the end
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
        if (ending_signal() && !bounded) return drop_screen_queue(r);
        pollfd p{r.term.out, POLLOUT, 0};
        if (wait_with_signals(&p, 1, bounded ? ms_left(until) : -1) > 0) write_screen(r);
    }
    if (screen_queued(r) > 0) terminal_stuck = true;
}

// The screen's changes since the last frame, or the whole screen at the terminal's size, once
// the terminal has taken the frame before: so one frame at most waits in the queue.
void draw_when_free(relay& r) {
    if (screen_queued(r) > 0) return;
    if (r.whole_due) {
        r.whole_due = r.frame_due = false;
        int rows = r.look.rows, columns = r.look.columns;
        terminal_size(rows, columns);
        r.look.latest = bbs_cells(r.screen);
        r.look.cursor = bbs_cursor(r.screen);
        r.to_screen += draw_resize(r.look, rows, columns);
    } else if (r.frame_due) {
        r.frame_due = false;
        r.to_screen += draw_frame(r.look, bbs_cells(r.screen), bbs_cursor(r.screen));
    }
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

// The bytes that give the terminal back as it was before the visit.
std::string leave_bytes(relay& r) {
    std::string out = draw_leave(r.look);
    if (r.reverse_was_on) out += REVERSE_VIDEO_ON;
    return out;
}

void leave_screen(relay& r) {
    r.to_screen += leave_bytes(r);
    flush_screen(r, true, ms_from_now(LAST_BYTES_MS));
}

// The alternate screen, then the caller's screen drawn whole at the terminal's size; the
// terminal's reverse video asked about once, where its reply can be read.
void enter_screen(relay& r) {
    if (r.asks && !r.reverse_asked) {
        r.reverse_asked = true;
        r.to_screen += REVERSE_VIDEO_QUESTION;
    }
    r.to_screen += ENTER_MODES;
    if (r.reverse_was_on) r.to_screen += REVERSE_VIDEO_OFF;
    write_screen(r);
    r.whole_due = true;
    draw_when_free(r);
}

void arm_rescue(relay& r) {
    drawer left = r.look;  // the bytes only: the visit's drawer goes on showing
    std::string leave = draw_leave(left);
    if (r.reverse_was_on) leave += REVERSE_VIDEO_ON;
    arm_fault_rescue(r.term.out, leave, r.term.modes_saved ? &r.term.before : nullptr, r.pid);
}

// The sysop's terminal gives the modes back for a stop and takes the visit's again after it.
void stop_visit(relay& r, int sig) {
    leave_screen(r);
    modes_back(r.term);
    stop_now(sig);
    wait_for_foreground();
    modes_raw(r.term);
    enter_screen(r);
}

// A reply to one of the console's questions; any other is dropped all the same.
void act_on_reply(relay& r, const terminal_reply& reply) {
    if (reply.what == terminal_reply::cursor_position) {
        if (r.utf8_asked && !r.utf8_answered) r.utf8_column = reply.second;
        r.utf8_answered = r.utf8_asked;
        return;
    }
    if (reply.first != REVERSE_VIDEO_MODE || !r.reverse_asked || r.reverse_known) return;
    r.reverse_known = true;
    if (reply.second != MODE_SET) return;
    r.reverse_was_on = true;
    r.to_screen += REVERSE_VIDEO_OFF;  // after the frame queued, if any: frames are whole
    write_screen(r);
    arm_rescue(r);
}

void read_keys(relay& r) {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
        std::vector<terminal_reply> replies;
        filter_replies(r.replies, std::string_view(buffer, static_cast<size_t>(n)), r.to_door,
                       replies);
        // Held bytes wait afresh for the rest with each read that adds to them.
        if (!r.replies.held.empty()) r.held_until = ms_from_now(held_wait_ms(r.replies));
        for (const terminal_reply& reply : replies) act_on_reply(r, reply);
        write_keys(r);
    } else if (n < 0 && errno == EIO && in_background()) {
        stop_visit(r, SIGTTIN);  // a read from the background, as a shell's job would stop
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        r.keys_open = false;  // the sysop's terminal hung up
    }
}

// The start of a reply that no more input finished within its while goes to the door as keys.
void release_held_keys(relay& r) {
    if (r.replies.held.empty() || ms_left(r.held_until) > 0) return;
    release_held(r.replies, r.to_door);
    write_keys(r);
}

// When only the terminal can say whether it takes UTF-8, it is asked before the first frame and
// waited for a bounded while (keys typed meanwhile go to the door); a later reply is dropped
// whenever it comes. No reply, or none that can be read: the 8-bit stand-ins.
void ask_utf8(relay& r) {
    if (!r.run.eight_bit) return;
    if (r.asks) {
        r.utf8_asked = true;
        r.to_screen += UTF8_QUESTION;
        const auto until = ms_from_now(UTF8_PROBE_MS);
        while (!r.utf8_answered && !ending_signal() && r.keys_open && r.screen_open &&
               ms_left(until) > 0) {
            pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0},
                             {screen_queued(r) > 0 ? r.term.out : -1, POLLOUT, 0}};
            if (wait_with_signals(fds, 2, ms_left(until)) <= 0) continue;
            if (fds[1].revents) write_screen(r);
            if (fds[0].revents) read_keys(r);
        }
        r.to_screen += UTF8_QUESTION_ERASED;
    }
    if (r.utf8_column != 2) r.look.charset = r.run.eight_bit;
}

// The processes of session `sid` that have not ended, from /proc (one ended but not yet reaped
// is no longer one).
std::vector<pid_t> session_members(pid_t sid) {
    std::vector<pid_t> pids;
    DIR* proc = ::opendir("/proc");
    if (!proc) return pids;
    while (const dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char stat[512];
        const ssize_t n = ::read(fd, stat, sizeof stat - 1);
        ::close(fd);
        if (n <= 0) continue;
        stat[n] = '\0';
        // pid (name) state ppid pgrp session: the name may hold anything, up to its last ')'.
        const char* after = std::strrchr(stat, ')');
        char state = 0;
        int ppid = 0, pgrp = 0, session = 0;
        if (after && std::sscanf(after + 1, " %c %d %d %d", &state, &ppid, &pgrp, &session) == 4 &&
            session == sid && state != 'Z' && state != 'X')
            pids.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return pids;
}

bool session_gone(relay& r) {
    reap(r);
    return r.reaped && session_members(r.pid).empty();
}

// `sig` to the door, its process group and every other process left in its session. Once the
// door is reaped its number is still held by its group and session while any member is left.
void signal_session(relay& r, int sig) {
    const std::vector<pid_t> members = session_members(r.pid);
    if (r.reaped && members.empty()) return;
    ::kill(-r.pid, sig);
    if (!r.reaped) ::kill(r.pid, sig);
    for (pid_t p : members) ::kill(p, sig);
}

// Waits up to `ms` for the door and its session to end, an ending signal noted meanwhile.
void wait_for_session(relay& r, int ms) {
    const auto until = ms_from_now(ms);
    while (!session_gone(r) && ms_left(until) > 0)
        wait_with_signals(nullptr, 0, std::min<long>(SESSION_LOOK_MS, ms_left(until)));
}

// The door's line hangs up as a caller's would: the door and what is left of its session get
// SIGHUP, then, for what is still there after a grace, SIGTERM and SIGKILL. What the door wrote
// and was not yet shown is dropped.
void end_session(relay& r) {
    if (!r.reaped) drop_screen_queue(r);
    if (r.master >= 0) ::close(r.master);
    r.master = -1;
    r.door_line_open = false;
    for (int sig : {SIGHUP, SIGTERM, SIGKILL}) {
        if (session_gone(r)) return;
        signal_session(r, sig);
        wait_for_session(r, GRACE_MS);
    }
    if (!r.reaped && ::waitpid(r.pid, &r.status_raw, 0) == r.pid) r.reaped = true;
}

// What is waiting for the loop, acted on before the next wait. True when the visit must end.
bool must_end(relay& r) {
    if (ending_signal() || !r.keys_open || !r.screen_open) return true;
    if (const int sig = noted_stop()) stop_visit(r, sig);
    // After a stop the shell may have put its own modes and text on the terminal meanwhile.
    const bool continued = noted_continue();
    if (continued) {
        wait_for_foreground();
        modes_raw(r.term);
    }
    if (noted_resize() || continued) {
        r.whole_due = true;
        draw_when_free(r);
    }
    if (noted_child()) reap(r);
    release_held_keys(r);
    return false;
}

enum { AT_MASTER, AT_KEYS, AT_SCREEN, WATCHED };

// True when the door ended; false when the visit must end first.
bool loop(relay& r) {
    while (!r.reaped) {
        if (must_end(r)) return false;
        if (r.reaped) break;
        pollfd fds[WATCHED];
        const bool door_may_write = r.to_door.size() < KEY_QUEUE_LIMIT;
        const short master_events =
            static_cast<short>((door_may_write ? POLLIN : 0) | (r.to_door.empty() ? 0 : POLLOUT));
        fds[AT_MASTER] = {r.door_line_open && master_events ? r.master : -1, master_events, 0};
        fds[AT_KEYS] = {r.to_door.size() < KEY_QUEUE_LIMIT ? STDIN_FILENO : -1, POLLIN, 0};
        fds[AT_SCREEN] = {screen_queued(r) > 0 ? r.term.out : -1, POLLOUT, 0};
        const long wait_ms = r.replies.held.empty() ? -1 : ms_left(r.held_until);
        if (wait_with_signals(fds, WATCHED, wait_ms) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[AT_SCREEN].revents) write_screen(r);
        draw_when_free(r);
        if (fds[AT_MASTER].revents & POLLOUT) write_keys(r);
        if (fds[AT_MASTER].revents & ~POLLOUT && !read_door(r)) r.door_line_open = false;
        if (fds[AT_KEYS].revents) read_keys(r);
    }
    return true;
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
    ask_utf8(r);
    enter_screen(r);
    arm_rescue(r);
    if (loop(r)) drain(r);
    if (!ending_signal() && r.reaped) {
        std::string rest;
        finish_host_codes(r.codes, rest);
        bbs_feed(r.screen, rest);
        r.frame_due = true;
        flush_screen(r, false, {});
        draw_when_free(r);
        flush_screen(r, false, {});
    }
    end_session(r);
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
