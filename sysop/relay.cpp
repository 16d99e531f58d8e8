// One poll loop between the sysop's terminal and the door's pty master. Signals reach it
// through a pipe; a hang-up on either side closes the door's line, and the door is waited for,
// with SIGTERM and then SIGKILL after it when it does not end.
#include "sysop/relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "sysop/shown_name.h"

namespace {

constexpr int STOP_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int GRACE_MS = 2000;  // after SIGHUP, and again after SIGTERM
constexpr size_t READ_SIZE = 16384;

int signal_pipe[2] = {-1, -1};
volatile sig_atomic_t stop_signal = 0;

void on_signal(int sig) {
    if (sig != SIGCHLD) stop_signal = sig;
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    ssize_t ignored = ::write(signal_pipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

void drain_signal_pipe() {
    unsigned char bytes[64];
    while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

bool write_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Everything the child does after fork is async-signal-safe; `report` stays silent when the
// exec succeeds (it is closed on exec) and carries errno when it does not.
[[noreturn]] void start_child(const door_run& run, char* const* argv, int report) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : STOP_SIGNALS) ::sigaction(sig, &dfl, nullptr);
    ::sigaction(SIGCHLD, &dfl, nullptr);
    ::sigaction(SIGPIPE, &dfl, nullptr);
    int err = 0;
    if (::chdir(run.dir.c_str()) == 0) ::execv(run.door.c_str(), argv);
    err = errno;
    ssize_t ignored = ::write(report, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
}

struct relay {
    explicit relay(const door_run& r) : run(r) {}
    const door_run& run;
    pid_t pid = -1;
    int master = -1;
    bool keys_open = true;    // the sysop's terminal still gives keys
    bool screen_open = true;  // and still takes output
    bool door_line_open = true;
    bool reaped = false;
    int status_raw = 0;
    door_output output;
    std::string to_door;
    std::string to_screen;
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
    size.ws_row = DOOR_ROWS;
    size.ws_col = DOOR_COLUMNS;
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

void flush_screen(relay& r) {
    if (r.screen_open && !r.to_screen.empty() &&
        !write_all(STDOUT_FILENO, r.to_screen.data(), r.to_screen.size()))
        r.screen_open = false;
    r.to_screen.clear();
}

// False once the door's side of the line is gone.
bool read_door(relay& r) {
    char buffer[READ_SIZE];
    for (;;) {
        const ssize_t n = ::read(r.master, buffer, sizeof buffer);
        if (n > 0) {
            translate_door_output(r.output, std::string_view(buffer, static_cast<size_t>(n)),
                                  r.to_screen);
            flush_screen(r);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        return false;  // EIO: no process holds the door's terminal any more
    }
}

void read_keys(relay& r) {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0)
        r.to_door.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR)
        r.keys_open = false;  // the sysop's terminal hung up
}

void write_keys(relay& r) {
    const ssize_t n = ::write(r.master, r.to_door.data(), r.to_door.size());
    if (n > 0) r.to_door.erase(0, static_cast<size_t>(n));
}

// The door's line hangs up as a caller's would: the door gets SIGHUP, then, if it is still
// there after a grace, SIGTERM and SIGKILL.
void hang_up(relay& r) {
    if (r.door_line_open) {
        read_door(r);
        ::close(r.master);
        r.master = -1;
        r.door_line_open = false;
    }
    const int escalation[] = {SIGHUP, SIGTERM, SIGKILL};
    for (int sig : escalation) {
        reap(r);
        if (r.reaped) return;
        ::kill(-r.pid, sig);
        ::kill(r.pid, sig);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(GRACE_MS);
        while (!r.reaped && std::chrono::steady_clock::now() < until) {
            pollfd p{signal_pipe[0], POLLIN, 0};
            ::poll(&p, 1, 50);
            drain_signal_pipe();
            reap(r);
        }
    }
    if (!r.reaped && ::waitpid(r.pid, &r.status_raw, 0) == r.pid) r.reaped = true;
}

void loop(relay& r) {
    while (!r.reaped) {
        if (stop_signal || !r.keys_open || !r.screen_open) return hang_up(r);
        pollfd fds[3];
        int count = 0;
        fds[count++] = {signal_pipe[0], POLLIN, 0};
        const int master_at = r.door_line_open ? count++ : -1;
        if (master_at >= 0)
            fds[master_at] = {r.master,
                              static_cast<short>(POLLIN | (r.to_door.empty() ? 0 : POLLOUT)), 0};
        const int keys_at = count++;
        fds[keys_at] = {STDIN_FILENO, POLLIN, 0};
        if (::poll(fds, static_cast<nfds_t>(count), -1) < 0) {
            if (errno != EINTR) return hang_up(r);
            continue;
        }
        if (fds[0].revents) drain_signal_pipe();
        reap(r);
        if (master_at >= 0 && fds[master_at].revents) {
            if (fds[master_at].revents & POLLOUT) write_keys(r);
            if (!read_door(r)) r.door_line_open = false;  // the door has closed its terminal
        }
        if (fds[keys_at].revents) read_keys(r);
        if (!r.to_door.empty() && r.door_line_open) write_keys(r);
    }
    // Output the door wrote just before it ended is still in the line.
    if (r.door_line_open) read_door(r);
}

}  // namespace

void catch_stop_signals() {
    if (signal_pipe[0] < 0) {
        if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    }
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : STOP_SIGNALS) ::sigaction(sig, &action, nullptr);
    action.sa_flags = SA_NOCLDSTOP;
    ::sigaction(SIGCHLD, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);  // a sysop's terminal that hung up shows as a failed write
}

int stop_requested() { return stop_signal; }

bool relay_door(const door_run& run, door_end& end, std::string& error) {
    relay r(run);
    r.output.charset = run.charset;
    if (!start(r, error)) return false;

    termios before{};
    const bool modes_saved = ::tcgetattr(STDIN_FILENO, &before) == 0;
    if (modes_saved) {
        termios raw = before;
        ::cfmakeraw(&raw);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    loop(r);
    finish_door_output(r.output, r.to_screen);
    // The screen is left clean: colours reset, the cursor on the line below the door's 24 rows.
    r.to_screen += "\x1b[0m\x1b[" + std::to_string(DOOR_ROWS) + ";1H\r\n";
    flush_screen(r);
    if (r.master >= 0) ::close(r.master);
    if (modes_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &before);

    end.signalled = WIFSIGNALED(r.status_raw);
    end.number = end.signalled ? WTERMSIG(r.status_raw) : WEXITSTATUS(r.status_raw);
    return true;
}

int exit_status(const door_end& end) { return end.signalled ? 128 + end.number : end.number; }
