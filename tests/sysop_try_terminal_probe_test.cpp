// The sysop's terminal's replies picked out of its input, whole or split across reads, in 7-bit
// and 8-bit form, and never a key taken for one; where a reply can be read at all; a late reply
// to check's question consumed rather than left for the shell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sysop/try_terminal_probe.h"
#include "tests/support/pty_session.h"

namespace {

using kind = terminal_reply::kind;

}  // namespace

TEST(SysopTerminalProbe, RepliesAreTakenOutOfTheKeysAndKeysStayKeys) {
    const terminal_reply cursor_1_2{kind::cursor_position, 1, 2};
    struct row {
        const char* name;
        std::vector<std::string> reads;
        std::string keys;
        std::vector<terminal_reply> replies;
        bool released = false;              // what is held at the end is given up as keys
        bool position = true, mode = true;  // the questions open
    } const rows[] = {
        {"keys alone", {"ab\r\x03"}, "ab\r\x03", {}},
        {"a cursor position among keys",
         {"a\x1b[12;345Rb"},
         "ab",
         {{kind::cursor_position, 12, 345}}},
        {"in 8-bit form",
         {"\x9b"
          "1;2R"},
         "",
         {cursor_1_2}},
        {"a mode's state, and one more when its question is closed",
         {"\x1b[?5;1$y\x9b?5;2$y"},
         "\x9b?5;2$y",
         {{kind::mode_state, 5, 1}}},
        // xterm's Shift-F3 and Ctrl-F3 are shaped like cursor positions.
        {"Shift-F3 and Ctrl-F3 with no question open",
         {"a\x1b[1;2Rb\x1b[1;5Rc"},
         "a\x1b[1;2Rb\x1b[1;5Rc",
         {},
         false,
         false,
         false},
        {"Shift-F3 after the reply came",
         {"\x1b[1;2R", "\x1b[1;2R"},
         "\x1b[1;2R",
         {cursor_1_2},
         false,
         true,
         false},
        {"Shift-F3 while only the mode's state is awaited",
         {"\x1b[1;2R\x1b[?5;2$y"},
         "\x1b[1;2R",
         {{kind::mode_state, 5, 2}},
         false,
         false,
         true},
        {"an Escape with no question open is not held", {"\x1b"}, "\x1b", {}, false, false, false},
        {"split across reads, byte by byte",
         {"x\x1b", "[", "1", ";", "2", "Ry"},
         "xy",
         {cursor_1_2}},
        {"a start that turns out a key (Ctrl-Right)", {"\x1b[1;", "5C"}, "\x1b[1;5C", {}},
        {"an arrow key", {"\x1b[A\x1bOB"}, "\x1b[A\x1bOB", {}},
        {"Alt-x, and Escape held until no more comes", {"\x1bx\x1b"}, "\x1bx\x1b", {}, true},
        {"0x9B inside a UTF-8 character is no CSI",
         {"\xc4\x9b"
          "1;2R"},
         "\xc4\x9b"
         "1;2R",
         {}},
        {"and after one, it is",
         {"\xc4\x9b\x9b"
          "1;2R"},
         "\xc4\x9b",
         {cursor_1_2}},
        {"a number longer than any terminal's", {"\x1b[123456;1R"}, "\x1b[123456;1R", {}},
        {"no column", {"\x1b[5R\x1b[;5R"}, "\x1b[5R\x1b[;5R", {}},
        {"a mode's reply without its $", {"\x1b[?5;1y"}, "\x1b[?5;1y", {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        reply_filter f;
        f.awaits_position = r.position;
        f.awaits_mode = r.mode;
        std::string keys;
        std::vector<terminal_reply> replies;
        for (const std::string& read : r.reads) filter_replies(f, read, keys, replies);
        if (r.released) {
            EXPECT_FALSE(f.held.empty());
            release_held(f, keys);
        }
        EXPECT_TRUE(f.held.empty());
        EXPECT_EQ(keys, r.keys);
        EXPECT_TRUE(replies == r.replies) << replies.size() << " replies";
    }
}

TEST(SysopTerminalProbe, ARepliesSourceIsTheTerminalDrawnOnAndReadable) {
    pty_session one_pty, other_pty;  // the terminals, with no program on them
    ASSERT_TRUE(pty_open(one_pty)) << one_pty.failure;
    ASSERT_TRUE(pty_open(other_pty)) << other_pty.failure;
    const struct {
        int master, slave;
    } one{one_pty.master, one_pty.slave_for_termios},
        other{other_pty.master, other_pty.slave_for_termios};
    const int write_only = ::open(::ttyname(one.slave), O_WRONLY | O_NOCTTY);
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    struct row {
        const char* name;
        int in, out;
        bool source;
    } const rows[] = {
        {"the same terminal", one.slave, one.slave, true},
        {"output to it written only", one.slave, write_only, true},
        {"input from it written only", write_only, one.slave, false},
        {"another terminal", other.slave, one.slave, false},
        {"a pipe", pipe_ends[0], one.slave, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(reply_source(r.in, r.out), r.source ? r.in : -1);
    }
    EXPECT_FALSE(terminal_takes_utf8(write_only, one.slave, 10, 10));
    pollfd p{one.master, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "asked where no reply could be read";
    ::close(write_only);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
}

// A terminal that answers after the question's time is still read, so the reply is not left in
// the input for whatever reads it next; the answer came too late to count.
TEST(SysopTerminalProbe, ALateReplyIsConsumedNotLeftBehind) {
    pty_session terminal_pty;
    ASSERT_TRUE(pty_open(terminal_pty)) << terminal_pty.failure;
    const struct { int master, slave; } t{terminal_pty.master, terminal_pty.slave_for_termios};
    termios raw{};
    ASSERT_EQ(::tcgetattr(t.slave, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(t.slave, TCSANOW, &raw), 0);  // so that what is left can be seen
    std::thread terminal([&] {
        char buffer[64];
        if (::read(t.master, buffer, sizeof buffer) <= 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        (void)!::write(t.master, "\x1b[1;2R", 6);
    });
    EXPECT_FALSE(terminal_takes_utf8(t.slave, t.slave, 50, 1000));
    terminal.join();
    pollfd p{t.slave, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 100), 0) << "the late reply was left in the input";
}
