// Runs a program for end-to-end tests under a fresh pseudo-terminal (or on two pipes, as a host
// that connects it through a socket would), feeds it input and collects its raw output.
// Every wait has a deadline, and a child still running when the session ends is killed.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <string>
#include <string_view>
#include <vector>

struct pty_options {
    std::string cwd;  // empty: the test's own working directory
    // Changes to the tests' own environment (test_env.h), not the caller's: "NAME=value" sets
    // or overrides, a bare "NAME" removes.
    std::vector<std::string> env_extra;
    bool pipes = false;                // stdin and stdout on two pipes instead of a terminal
    bool socket = false;               // or both on one end of a Unix stream socket pair
    bool controlling_terminal = true;  // under a pty, the slave becomes the child's own
    unsigned short rows = 24;          // the pty's size
    unsigned short columns = 80;
};

struct pty_session {
    pid_t pid = -1;
    int master = -1;             // pty master, or the read end of the child's stdout pipe
    int input = -1;              // where pty_send writes: the master, or the child's stdin pipe
    int err = -1;                // read end of the child's stderr pipe
    int slave_for_termios = -1;  // the parent's copy of the slave, so modes outlive the child
    bool pipes = false;
    bool output_eof = false;
    termios termios_before{};  // slave modes just before the program started (pty only)
    std::string output;        // raw bytes, not text: CP437 and escape sequences as sent
    std::string errors;        // the child's stderr, kept apart from its output
    size_t scan_from = 0;      // pty_read_until looks at output from here on
    bool exited = false;
    int status_raw = 0;   // as from waitpid, valid once exited
    std::string failure;  // why the last operation failed, for test messages

    pty_session() = default;
    pty_session(const pty_session&) = delete;
    pty_session& operator=(const pty_session&) = delete;
    ~pty_session();  // kills a child still running, reaps it and closes every descriptor
};

// Starts argv[0] (searched in PATH) with the given arguments. The child is a session leader;
// under a pty (80x24, a caller's screen) the slave is its controlling terminal unless the options
// say otherwise, left in the modes a fresh pty has.
bool pty_start(pty_session& s, const std::vector<std::string>& argv, const pty_options& opt = {});

// A pseudo-terminal of the options' size with no program on it, for a test that plays both of
// its ends: the far terminal on `master`, the program's side on `slave_for_termios`.
bool pty_open(pty_session& s, const pty_options& opt = {});

// Writes all bytes to the child's input, collecting its output meanwhile so neither side stalls.
bool pty_send(pty_session& s, std::string_view bytes, int timeout_ms = 2000);

// Collects output until needle appears after the previous match; true when found.
// The match is consumed, so waiting twice for the same prompt waits for it to come again.
bool pty_read_until(pty_session& s, std::string_view needle, int timeout_ms);

// Collects output for ms milliseconds; true when any new byte arrived.
bool pty_read_for(pty_session& s, int ms);

// Waits for the child to exit and collects what it wrote before. On timeout the child's
// process group is killed with SIGKILL and false is returned (status_raw still set then).
bool pty_wait_exit(pty_session& s, int timeout_ms, int& status_raw);

// Takes the terminal away: closes the pty master (the child gets SIGHUP and EOF on stdin),
// or, on pipes, both pipe ends as a dropped socket would.
bool pty_hangup(pty_session& s);

// Reads the slave's current modes through the parent's copy of it (pty only).
bool pty_get_termios(const pty_session& s, termios& out);

// Empty when both mode sets are the same, else a short account of what differs.
std::string termios_diff(const termios& a, const termios& b);

// The state letter of /proc/PID/stat ('T' stopped, 'Z' ended but not yet reaped); '?' when the
// process is gone or its state cannot be read.
char process_state(int pid);
