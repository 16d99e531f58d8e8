// Child process plumbing behind pty_session: fork/exec under a pty or on pipes, a poll loop
// that gathers stdout and stderr with deadlines, hang-up, reaping and termios comparison.
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>

#include "tests/support/test_env.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Once the child is gone, output still in flight is waited for this long without news.
constexpr int quiet_after_exit_ms = 50;
constexpr int drain_after_exit_cap_ms = 1000;
constexpr int start_report_timeout_ms = 5000;
constexpr int reap_after_kill_ms = 5000;

int ms_left(clock_type::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

clock_type::time_point after_ms(int ms) {
    return clock_type::now() + std::chrono::milliseconds(ms);
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Keeps our descriptors off 0-2 (the test may run with stdin closed) and out of every child.
bool move_high(int& fd) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    fd = moved;
    return fd >= 0;
}

bool set_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool make_pipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    return move_high(fds[0]) && move_high(fds[1]);
}

// As a pipe's two ends: the child's end first.
bool make_socket(int fds[2]) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    return move_high(fds[0]) && move_high(fds[1]);
}

std::string errno_text(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err);
}

// Everything the child needs, prepared before fork so the child only makes async-safe calls.
struct child_plan {
    std::vector<std::string> env_store;
    std::vector<std::string> program_tries;  // argv[0], or where the child's own PATH has it
    std::vector<char*> argv;
    std::vector<char*> envp;
    const char* cwd = nullptr;
    int stdin_fd = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;
    bool controlling_tty = false;
    int report_fd = -1;  // CLOEXEC pipe: stays silent when exec succeeds
};

struct start_report {
    int stage;
    int err;
};

const char* stage_names[] = {"setsid", "TIOCSCTTY", "dup2", "chdir", "exec"};

// A name without a slash is looked for on the PATH the child gets, not on the test's own: each
// entry in turn, an empty one standing for the working directory, as execvp does.
std::vector<std::string> program_tries(const std::string& name,
                                       const std::vector<std::string>& env) {
    if (name.find('/') != std::string::npos) return {name};
    std::string path;
    for (const std::string& e : env)
        if (e.rfind("PATH=", 0) == 0) path = e.substr(5);
    std::vector<std::string> tries;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = std::min(path.find(':', at), path.size());
        const std::string dir = path.substr(at, end - at);
        tries.push_back((dir.empty() ? "." : dir) + "/" + name);
        at = end + 1;
    }
    return tries;
}

void fill_plan(child_plan& p, const std::vector<std::string>& argv, const pty_options& opt) {
    p.env_store = test_environment(opt.env_extra);
    p.program_tries = program_tries(argv[0], p.env_store);
    for (const auto& a : argv) p.argv.push_back(const_cast<char*>(a.c_str()));
    p.argv.push_back(nullptr);
    for (auto& e : p.env_store) p.envp.push_back(e.data());
    p.envp.push_back(nullptr);
    p.cwd = opt.cwd.empty() ? nullptr : opt.cwd.c_str();
}

[[noreturn]] void child_fail(const child_plan& p, int stage) {
    start_report r{stage, errno};
    ssize_t ignored = write(p.report_fd, &r, sizeof r);
    (void)ignored;
    _exit(127);
}

// The test process may ignore or block signals (nohup, a runner); the program must not inherit
// that, or a hang-up would go unnoticed.
void reset_signals() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void run_child(const child_plan& p) {
    reset_signals();
    if (setsid() < 0) child_fail(p, 0);
    if (p.controlling_tty && ioctl(p.stdin_fd, TIOCSCTTY, 0) != 0) child_fail(p, 1);
    if (dup2(p.stdin_fd, 0) < 0 || dup2(p.stdout_fd, 1) < 0 || dup2(p.stderr_fd, 2) < 0)
        child_fail(p, 2);
    if (p.cwd && chdir(p.cwd) != 0) child_fail(p, 3);
    // As execvp: the first that runs, else the error of one that exists but would not run.
    int err = ENOENT;
    for (const std::string& program : p.program_tries) {
        execve(program.c_str(), p.argv.data(), p.envp.data());
        if (errno != ENOENT && errno != ENOTDIR) err = errno;
    }
    errno = err;
    child_fail(p, 4);
}

bool open_terminal(pty_session& s, unsigned short rows, unsigned short columns) {
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = columns;
    int m = -1, sl = -1;
    if (openpty(&m, &sl, nullptr, nullptr, &ws) != 0) {
        s.failure = errno_text("openpty", errno);
        return false;
    }
    s.master = m;
    s.slave_for_termios = sl;
    if (!move_high(s.master) || !move_high(s.slave_for_termios) ||
        tcgetattr(s.slave_for_termios, &s.termios_before) != 0) {
        s.failure = errno_text("pty setup", errno);
        return false;
    }
    s.input = s.master;
    return true;
}

// Waits for the child's word on how far it got; EOF means exec succeeded.
bool await_exec(pty_session& s, int report_fd) {
    pollfd pfd{report_fd, POLLIN, 0};
    if (poll(&pfd, 1, start_report_timeout_ms) <= 0) {
        s.failure = "child did not reach exec in time";
        return false;
    }
    start_report r{};
    if (read(report_fd, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) return true;
    s.failure = errno_text(stage_names[r.stage], r.err);
    waitpid(s.pid, &s.status_raw, 0);
    s.exited = true;
    return false;
}

void reap(pty_session& s) {
    if (s.exited || s.pid <= 0) return;
    int st = 0;
    if (waitpid(s.pid, &st, WNOHANG) == s.pid) {
        s.exited = true;
        s.status_raw = st;
    }
}

void kill_child(pty_session& s) {
    if (s.exited || s.pid <= 0) return;
    kill(-s.pid, SIGKILL);  // the whole group: a shell's children too
    kill(s.pid, SIGKILL);   // in case it had not reached setsid yet
    auto deadline = after_ms(reap_after_kill_ms);
    while (!s.exited && ms_left(deadline) > 0) {
        reap(s);
        if (!s.exited) usleep(5000);
    }
}

// Reads what is ready on fd; on EOF or EIO (a pty whose slave side is gone) sets eof.
size_t read_ready(int fd, std::string& into, bool& eof) {
    size_t got = 0;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<size_t>(n));
            got += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) eof = true;
        return got;
    }
}

bool output_open(const pty_session& s) { return s.master >= 0 && !s.output_eof; }

// Waits up to wait_ms for the child's output or stderr and takes all that is ready.
// Returns the number of bytes added to output.
size_t pump(pty_session& s, int wait_ms) {
    pollfd fds[2];
    nfds_t n = 0;
    if (output_open(s)) fds[n++] = {s.master, POLLIN, 0};
    if (s.err >= 0) fds[n++] = {s.err, POLLIN, 0};
    if (poll(fds, n, wait_ms) <= 0) return 0;
    size_t got = 0;
    for (nfds_t i = 0; i < n; ++i) {
        if (!fds[i].revents) continue;
        bool eof = false;
        if (fds[i].fd == s.err) {
            read_ready(s.err, s.errors, eof);
            if (eof) close_fd(s.err);
            continue;
        }
        got += read_ready(s.master, s.output, eof);
        s.output_eof = s.output_eof || eof;
    }
    return got;
}

bool all_streams_closed(const pty_session& s) { return !output_open(s) && s.err < 0; }

// After exit: stop at EOF on every stream, or once nothing has come for a short while.
void drain_after_exit(pty_session& s) {
    auto cap = after_ms(drain_after_exit_cap_ms);
    auto quiet_until = after_ms(quiet_after_exit_ms);
    while (!all_streams_closed(s) && ms_left(cap) > 0 && ms_left(quiet_until) > 0) {
        if (pump(s, std::min(ms_left(quiet_until), ms_left(cap))) > 0)
            quiet_until = after_ms(quiet_after_exit_ms);
    }
}

// Looks from `searched` on, and moves it past what cannot hold the needle's start, so that a
// long stream of output is searched once, not again with every chunk that arrives.
bool find_needle(pty_session& s, std::string_view needle, size_t& searched) {
    size_t at = std::string_view(s.output).find(needle, searched);
    if (at == std::string::npos) {
        if (s.output.size() >= needle.size())
            searched = std::max(searched, s.output.size() - needle.size() + 1);
        return false;
    }
    s.scan_from = at + needle.size();
    return true;
}

// A write to a pipe whose reader left must fail with EPIPE, not kill the test with SIGPIPE.
ssize_t write_no_sigpipe(int fd, const char* data, size_t len) {
    sigset_t pipe_set, old_set, pending;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
    sigpending(&pending);
    bool was_pending = sigismember(&pending, SIGPIPE);
    ssize_t n = write(fd, data, len);
    if (n < 0 && errno == EPIPE && !was_pending) {
        int saved = errno;
        timespec zero{};
        sigtimedwait(&pipe_set, nullptr, &zero);
        errno = saved;
    }
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    return n;
}

// Kills a child still running, reaps it and closes every descriptor. Safe to call twice.
void pty_close(pty_session& s) {
    kill_child(s);
    if (s.input != s.master) close_fd(s.input);
    close_fd(s.master);
    s.input = -1;
    close_fd(s.err);
    close_fd(s.slave_for_termios);
}

void append_field_diff(std::string& out, const char* name, unsigned long a, unsigned long b) {
    if (a == b) return;
    char line[128];
    snprintf(line, sizeof line, "%s%s 0x%lx != 0x%lx (bits 0x%lx)", out.empty() ? "" : "; ", name,
             a, b, a ^ b);
    out += line;
}

}  // namespace

pty_session::~pty_session() { pty_close(*this); }

bool pty_open(pty_session& s, const pty_options& opt) {
    if (open_terminal(s, opt.rows, opt.columns)) return true;
    pty_close(s);
    return false;
}

bool pty_start(pty_session& s, const std::vector<std::string>& argv, const pty_options& opt) {
    if (s.pid > 0 || argv.empty()) {
        s.failure = argv.empty() ? "empty argv" : "session already started";
        return false;
    }
    s.pipes = opt.pipes || opt.socket;
    child_plan plan;
    fill_plan(plan, argv, opt);
    int in[2] = {-1, -1}, out[2] = {-1, -1}, errp[2] = {-1, -1}, report[2] = {-1, -1};
    bool ok = opt.socket ? make_socket(in)
              : s.pipes  ? make_pipe(in) && make_pipe(out)
                         : open_terminal(s, opt.rows, opt.columns);
    ok = ok && make_pipe(errp) && make_pipe(report);
    if (!ok) {
        if (s.failure.empty()) s.failure = errno_text("pipe", errno);
        for (int* fd :
             {&in[0], &in[1], &out[0], &out[1], &errp[0], &errp[1], &report[0], &report[1]})
            close_fd(*fd);
        pty_close(s);
        return false;
    }
    plan.controlling_tty = !s.pipes && opt.controlling_terminal;
    plan.stdin_fd = s.pipes ? in[0] : s.slave_for_termios;
    plan.stdout_fd = opt.socket ? in[0] : s.pipes ? out[1] : s.slave_for_termios;
    plan.stderr_fd = errp[1];
    plan.report_fd = report[1];

    s.pid = fork();
    if (s.pid == 0) run_child(plan);
    int fork_errno = errno;
    for (int* fd : {&in[0], &out[1], &errp[1], &report[1]}) close_fd(*fd);
    if (s.pipes) {
        s.input = in[1];
        s.master = opt.socket ? in[1] : out[0];
    }
    s.err = errp[0];
    if (s.pid < 0) {
        s.failure = errno_text("fork", fork_errno);
        close_fd(report[0]);
        pty_close(s);
        return false;
    }
    ok = await_exec(s, report[0]);
    close_fd(report[0]);
    if (!ok) {
        pty_close(s);
        return false;
    }
    for (int fd : {s.master, s.input, s.err})
        if (fd >= 0) set_nonblocking(fd);
    return true;
}

bool pty_send(pty_session& s, std::string_view bytes, int timeout_ms) {
    auto deadline = after_ms(timeout_ms);
    while (!bytes.empty()) {
        if (s.input < 0) {
            s.failure = "send: input is closed";
            return false;
        }
        if (ms_left(deadline) == 0) {
            s.failure = "send: timed out";
            return false;
        }
        ssize_t n = write_no_sigpipe(s.input, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            s.failure = errno_text("send", errno);
            return false;
        }
        pump(s, std::min(ms_left(deadline), 10));  // the child may be stuck writing to us
    }
    return true;
}

bool pty_read_until(pty_session& s, std::string_view needle, int timeout_ms) {
    auto deadline = after_ms(timeout_ms);
    size_t searched = s.scan_from;
    for (;;) {
        if (find_needle(s, needle, searched)) return true;
        reap(s);
        if (s.exited || all_streams_closed(s)) {
            drain_after_exit(s);
            if (find_needle(s, needle, searched)) return true;
            s.failure = "program ended before \"" + std::string(needle) + "\" arrived";
            return false;
        }
        if (ms_left(deadline) == 0) {
            s.failure = "timed out waiting for \"" + std::string(needle) + "\"";
            return false;
        }
        pump(s, std::min(ms_left(deadline), 50));
    }
}

bool pty_read_for(pty_session& s, int ms) {
    auto deadline = after_ms(ms);
    size_t before = s.output.size();
    while (ms_left(deadline) > 0 && !all_streams_closed(s)) pump(s, ms_left(deadline));
    return s.output.size() > before;
}

bool pty_wait_exit(pty_session& s, int timeout_ms, int& status_raw) {
    auto deadline = after_ms(timeout_ms);
    reap(s);
    while (!s.exited && ms_left(deadline) > 0) {
        pump(s, std::min(ms_left(deadline), 20));
        reap(s);
    }
    bool in_time = s.exited;
    if (in_time)
        drain_after_exit(s);
    else
        kill_child(s);
    status_raw = s.status_raw;
    if (!in_time) s.failure = "program still running at the deadline; killed";
    return in_time;
}

bool pty_hangup(pty_session& s) {
    if (s.input < 0 && s.master < 0) return false;
    if (s.input != s.master) close_fd(s.input);
    close_fd(s.master);
    s.input = -1;
    s.output_eof = true;
    return true;
}

bool pty_get_termios(const pty_session& s, termios& out) {
    return s.slave_for_termios >= 0 && tcgetattr(s.slave_for_termios, &out) == 0;
}

std::string termios_diff(const termios& a, const termios& b) {
    std::string out;
    append_field_diff(out, "c_iflag", a.c_iflag, b.c_iflag);
    append_field_diff(out, "c_oflag", a.c_oflag, b.c_oflag);
    append_field_diff(out, "c_cflag", a.c_cflag, b.c_cflag);
    append_field_diff(out, "c_lflag", a.c_lflag, b.c_lflag);
    append_field_diff(out, "c_line", a.c_line, b.c_line);
    append_field_diff(out, "ispeed", cfgetispeed(&a), cfgetispeed(&b));
    append_field_diff(out, "ospeed", cfgetospeed(&a), cfgetospeed(&b));
    for (int i = 0; i < NCCS; ++i) {
        std::string name = "c_cc[" + std::to_string(i) + "]";
        append_field_diff(out, name.c_str(), a.c_cc[i], b.c_cc[i]);
    }
    return out;
}

char process_state(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() ? '?' : line[paren + 2];
}
