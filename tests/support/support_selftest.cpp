// Checks the end-to-end helpers themselves, with /bin/sh and coreutils as the child program,
// so a fault in the harness is not mistaken for one in the door.
#include "pty_session.h"
#include "vterm_screen.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>

namespace {

std::vector<std::string> sh(const std::string& script) { return {"/bin/sh", "-c", script}; }

pty_options with_pipes(bool pipes) {
    pty_options opt;
    opt.pipes = pipes;
    return opt;
}

const char* mode_name(bool pipes) { return pipes ? "pipes" : "pty"; }

// Runs a script to its end and returns what it wrote; fails the test if it does not end.
std::string run_to_end(const std::string& script, const pty_options& opt, int& status) {
    pty_session s;
    EXPECT_TRUE(pty_start(s, sh(script), opt)) << s.failure;
    EXPECT_TRUE(pty_wait_exit(s, 5000, status)) << s.failure;
    return s.output;
}

long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 since)
        .count();
}

bool exited_with(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

bool killed_by(int status, int sig) { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }

// Gone, or a zombie waiting for init to reap it.
bool process_gone(const std::string& pid) {
    std::string state = "R";
    for (int i = 0; i < 100 && !state.empty() && state != "Z"; ++i, usleep(10000)) {
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string pid_field, comm;
        state.clear();
        stat >> pid_field >> comm >> state;
    }
    return state.empty() || state == "Z";
}

}  // namespace

TEST(PtySession, OnlyThePtyTurnsLfIntoCrLf) {
    struct {
        bool pipes;
        std::string expected;
    } cases[] = {{false, "a\r\nb"}, {true, "a\nb"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(mode_name(c.pipes));
        int status = -1;
        EXPECT_EQ(run_to_end("printf 'a\\nb'", with_pipes(c.pipes), status), c.expected);
        EXPECT_TRUE(exited_with(status, 0));
    }
}

TEST(PtySession, HighBytesAndNulPassUntouched) {
    int status = -1;
    std::string out = run_to_end("printf 'x\\311\\000\\233y'", with_pipes(true), status);
    EXPECT_EQ(out, std::string("x\xC9\0\x9By", 5));
}

TEST(PtySession, FreshPtyIsCookedAt80x24) {
    pty_session s;
    ASSERT_TRUE(pty_start(s, sh("stty size"))) << s.failure;
    const termios& t = s.termios_before;
    EXPECT_TRUE(t.c_lflag & ECHO);
    EXPECT_TRUE(t.c_lflag & ICANON);
    EXPECT_TRUE(t.c_lflag & ISIG);
    EXPECT_TRUE(t.c_iflag & ICRNL);
    EXPECT_TRUE(t.c_oflag & OPOST);
    EXPECT_TRUE(t.c_oflag & ONLCR);
    int status = -1;
    ASSERT_TRUE(pty_wait_exit(s, 5000, status)) << s.failure;
    EXPECT_EQ(s.output, "24 80\r\n");
}

TEST(PtySession, ModesAfterExitShowWhetherTheProgramChangedThem) {
    struct {
        const char* script;
        bool changes;
    } cases[] = {{"true", false}, {"stty raw -echo", true}, {"stty raw -echo; stty sane", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        pty_session s;
        ASSERT_TRUE(pty_start(s, sh(c.script))) << s.failure;
        int status = -1;
        ASSERT_TRUE(pty_wait_exit(s, 5000, status)) << s.failure;
        termios after{};
        ASSERT_TRUE(pty_get_termios(s, after));
        std::string diff = termios_diff(s.termios_before, after);
        EXPECT_EQ(!diff.empty(), c.changes) << diff;
    }
}

TEST(PtySession, RawModeIsReadBackAsRaw) {
    pty_session s;
    ASSERT_TRUE(pty_start(s, sh("stty raw -echo"))) << s.failure;
    int status = -1;
    ASSERT_TRUE(pty_wait_exit(s, 5000, status)) << s.failure;
    termios after{};
    ASSERT_TRUE(pty_get_termios(s, after));
    EXPECT_FALSE(after.c_lflag & ECHO);
    EXPECT_FALSE(after.c_lflag & ICANON);
    EXPECT_NE(termios_diff(s.termios_before, after).find("c_lflag"), std::string::npos);
}

TEST(PtySession, ChildLeadsItsOwnSessionWithTheTerminalOnlyUnderPty) {
    const char* script =
        "echo $$; cut -d' ' -f6 /proc/$$/stat;"
        "if (exec 3</dev/tty) 2>/dev/null; then echo ctty; else echo none; fi;"
        "[ -t 0 ] && echo tty || echo notty";
    struct {
        bool pipes;
        const char* terminal;
    } cases[] = {{false, "ctty\ntty\n"}, {true, "none\nnotty\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(mode_name(c.pipes));
        pty_session s;
        ASSERT_TRUE(pty_start(s, sh(script), with_pipes(c.pipes))) << s.failure;
        int status = -1;
        ASSERT_TRUE(pty_wait_exit(s, 5000, status)) << s.failure;
        std::string out = s.output;
        std::erase(out, '\r');
        std::string pid = std::to_string(s.pid);
        EXPECT_EQ(out, pid + "\n" + pid + "\n" + c.terminal);
    }
}

TEST(PtySession, HangUpKillsWithSighupEvenIfTheTestIgnoresIt) {
    for (auto disposition : {SIG_DFL, SIG_IGN}) {
        SCOPED_TRACE(disposition == SIG_IGN ? "test ignores SIGHUP" : "default SIGHUP");
        auto old = signal(SIGHUP, disposition);
        pty_session s;
        bool started = pty_start(s, {"sleep", "30"});
        signal(SIGHUP, old);
        ASSERT_TRUE(started) << s.failure;
        ASSERT_TRUE(pty_hangup(s));
        int status = -1;
        ASSERT_TRUE(pty_wait_exit(s, 3000, status)) << s.failure;
        EXPECT_TRUE(killed_by(status, SIGHUP)) << "status " << status;
    }
}

TEST(PtySession, HangUpGivesEndOfInputToAProgramThatSurvivesIt) {
    for (bool pipes : {false, true}) {
        SCOPED_TRACE(mode_name(pipes));
        pty_session s;
        ASSERT_TRUE(pty_start(s, sh("trap '' HUP; echo ready; read x; echo read=$? >&2"),
                              with_pipes(pipes)))
            << s.failure;
        ASSERT_TRUE(pty_read_until(s, "ready", 3000)) << s.failure;
        ASSERT_TRUE(pty_hangup(s));
        int status = -1;
        ASSERT_TRUE(pty_wait_exit(s, 3000, status)) << s.failure;
        EXPECT_EQ(s.errors, "read=1\n");
    }
}

TEST(PtySession, CookedInputIsEchoedAndCrEndsTheLine) {
    pty_session s;
    ASSERT_TRUE(pty_start(s, sh("echo ready; read line; echo \"got:$line\""))) << s.failure;
    ASSERT_TRUE(pty_read_until(s, "ready\r\n", 3000)) << s.failure;
    ASSERT_TRUE(pty_send(s, "hello\r")) << s.failure;
    ASSERT_TRUE(pty_read_until(s, "got:hello\r\n", 3000)) << s.failure;
    EXPECT_EQ(s.output, "ready\r\nhello\r\ngot:hello\r\n");
}

TEST(PtySession, ReadUntilConsumesEachMatch) {
    pty_session s;
    ASSERT_TRUE(pty_start(s, sh("printf X; read a; printf X; sleep 30"), with_pipes(true)))
        << s.failure;
    ASSERT_TRUE(pty_read_until(s, "X", 3000)) << s.failure;
    EXPECT_FALSE(pty_read_until(s, "X", 200));
    ASSERT_TRUE(pty_send(s, "\n"));
    EXPECT_TRUE(pty_read_until(s, "X", 3000)) << s.failure;
    EXPECT_EQ(s.output, "XX");
}

TEST(PtySession, ReadForTellsWhetherAnythingCame) {
    pty_session s;
    ASSERT_TRUE(pty_start(s, sh("read a; printf x; sleep 30"), with_pipes(true))) << s.failure;
    EXPECT_FALSE(pty_read_for(s, 100));
    ASSERT_TRUE(pty_send(s, "\n"));
    EXPECT_TRUE(pty_read_for(s, 500));
    EXPECT_EQ(s.output, "x");
}

// Under a pty the kernel's hang-up at the leader's exit would also end the background sleep,
// so only the pipe case shows whether the kill reaches the whole group.
TEST(PtySession, WaitingStopsAtTheDeadlineAndKillsTheWholeGroup) {
    for (bool pipes : {false, true}) {
        SCOPED_TRACE(mode_name(pipes));
        pty_session s;
        ASSERT_TRUE(pty_start(s, sh("sleep 30 & echo $!; wait"), with_pipes(pipes))) << s.failure;
        ASSERT_TRUE(pty_read_until(s, "\n", 3000)) << s.failure;
        std::string background = s.output.substr(0, s.output.find_first_of("\r\n"));

        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(pty_read_until(s, "never", 200));
        int status = -1;
        EXPECT_FALSE(pty_wait_exit(s, 200, status));
        EXPECT_LT(elapsed_ms(start), 3000);
        EXPECT_TRUE(killed_by(status, SIGKILL)) << "status " << status;
        EXPECT_TRUE(process_gone(background)) << "background sleep " << background;
    }
}

TEST(PtySession, ReadUntilGivesUpSoonAfterTheProgramEnds) {
    for (bool pipes : {false, true}) {
        SCOPED_TRACE(mode_name(pipes));
        pty_session s;
        ASSERT_TRUE(pty_start(s, sh("printf done"), with_pipes(pipes))) << s.failure;
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(pty_read_until(s, "never", 10000));
        EXPECT_LT(elapsed_ms(start), 3000);
        EXPECT_EQ(s.output, "done");
    }
}

TEST(PtySession, RunsInTheGivenDirectoryWithTheGivenEnvironment) {
    char tmpl[] = "/tmp/pty_session_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char real[PATH_MAX];
    ASSERT_NE(realpath(tmpl, real), nullptr);
    pty_options opt;
    opt.cwd = real;
    opt.env_extra = {"TZ=UTC0", "HOME", "PATH=/usr/bin:/bin"};
    int status = -1;
    std::string out = run_to_end("pwd; echo tz=$TZ; echo home=${HOME-unset}", opt, status);
    EXPECT_EQ(out, std::string(real) + "\r\ntz=UTC0\r\nhome=unset\r\n");
    rmdir(real);
}

TEST(PtySession, StartFailuresAreReported) {
    struct {
        std::vector<std::string> argv;
        std::string cwd;
        const char* reason;
    } cases[] = {{{"/nonexistent/program"}, "", "exec"},
                 {{"true"}, "/nonexistent/dir", "chdir"},
                 {{}, "", "empty argv"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        pty_session s;
        pty_options opt;
        opt.cwd = c.cwd;
        EXPECT_FALSE(pty_start(s, c.argv, opt));
        EXPECT_NE(s.failure.find(c.reason), std::string::npos) << s.failure;
    }
}

TEST(PtySession, LargeOutputArrivesWhole) {
    struct {
        bool pipes;
        const char* line;
    } cases[] = {{false, "y\r\n"}, {true, "y\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(mode_name(c.pipes));
        int status = -1;
        std::string out = run_to_end("yes | head -n 50000", with_pipes(c.pipes), status);
        std::string expected;
        for (int i = 0; i < 50000; ++i) expected += c.line;
        EXPECT_TRUE(out == expected) << "got " << out.size() << " bytes, want " << expected.size();
    }
}

TEST(PtySession, StderrIsKeptApartUnlessMerged) {
    struct {
        bool pipes;
        bool merged;
        const char* output;
        const char* errors;
    } cases[] = {{false, false, "out\r\n", "err\n"},
                 {false, true, "out\r\nerr\r\n", ""},
                 {true, false, "out\n", "err\n"},
                 {true, true, "out\nerr\n", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(mode_name(c.pipes)) + (c.merged ? " merged" : " apart"));
        pty_session s;
        pty_options opt = with_pipes(c.pipes);
        opt.stderr_to_output = c.merged;
        ASSERT_TRUE(pty_start(s, sh("echo out; echo err >&2"), opt)) << s.failure;
        int status = -1;
        ASSERT_TRUE(pty_wait_exit(s, 5000, status)) << s.failure;
        EXPECT_EQ(s.output, c.output);
        EXPECT_EQ(s.errors, c.errors);
    }
}

TEST(PtySession, SendingToAProgramThatLeftFailsQuietly) {
    pty_session s;
    ASSERT_TRUE(pty_start(s, {"true"}, with_pipes(true))) << s.failure;
    int status = -1;
    ASSERT_TRUE(pty_wait_exit(s, 5000, status)) << s.failure;
    EXPECT_FALSE(pty_send(s, "x"));  // EPIPE, and the test process is still alive to see it
}

TEST(VtermScreen, CursorAddressingPlacesText) {
    vterm_screen scr;
    screen_feed(scr, "\x1b[2;46Hhello");
    EXPECT_EQ(screen_text_at(scr, 2, 46, 5), "hello");
    EXPECT_EQ(screen_row_text(scr, 1), std::string(80, ' '));
    screen_pos cur = screen_cursor(scr);
    EXPECT_EQ(cur.row, 2);
    EXPECT_EQ(cur.col, 51);
}

TEST(VtermScreen, EachHighByteIsOneCellAndNoControl) {
    for (int b : {0x80, 0x9B, 0xB0, 0xC9, 0xCD, 0xDB, 0xFF}) {
        SCOPED_TRACE(b);
        vterm_screen scr;
        screen_feed(scr, std::string("a") + static_cast<char>(b) + "z");
        EXPECT_EQ(screen_text_at(scr, 1, 1, 4), std::string("a") + static_cast<char>(b) + "z ");
        screen_cell cell;
        ASSERT_TRUE(screen_cell_at(scr, 1, 2, cell));
        EXPECT_EQ(cell.ch, static_cast<uint32_t>(b));
        EXPECT_EQ(screen_cursor(scr).col, 4);
    }
}

TEST(VtermScreen, NulTakesNoCell) {
    vterm_screen scr;
    screen_feed(scr, std::string("a\0b", 3));
    EXPECT_EQ(screen_text_at(scr, 1, 1, 3), "ab ");
    EXPECT_EQ(screen_cursor(scr).col, 3);
}

TEST(VtermScreen, CrReturnsAndBareLfKeepsTheColumn) {
    vterm_screen scr;
    screen_feed(scr, "ab\rX\x1b[3;1Ha\nb");
    EXPECT_EQ(screen_text_at(scr, 1, 1, 2), "Xb");
    EXPECT_EQ(screen_text_at(scr, 4, 1, 3), " b ");
}

TEST(VtermScreen, WrapAtColumn80IsDeferred) {
    vterm_screen scr;
    screen_feed(scr, std::string(80, 'x'));
    screen_pos cur = screen_cursor(scr);
    EXPECT_EQ(cur.row, 1);
    EXPECT_EQ(cur.col, 80);
    screen_feed(scr, "\r\ny");
    EXPECT_EQ(screen_text_at(scr, 2, 1, 2), "y ") << screen_dump(scr);
    screen_feed(scr, "\x1b[5;1H" + std::string(80, 'w') + "v");
    EXPECT_EQ(screen_text_at(scr, 6, 1, 2), "v ") << screen_dump(scr);
}

TEST(VtermScreen, ColoursAndBoldAreReported) {
    vterm_screen scr;
    screen_feed(scr, "\x1b[1;31mR\x1b[0mN\x1b[91mB\x1b[32mG\x1b[0m");
    struct {
        int col;
        bool red;
        bool bold;
        int fg;
    } cases[] = {{1, true, true, 1},
                 {2, false, false, colour_default},
                 {3, true, false, 9},
                 {4, false, false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.col);
        screen_cell cell;
        ASSERT_TRUE(screen_cell_at(scr, 1, c.col, cell));
        EXPECT_EQ(cell_is_red(scr, 1, c.col), c.red);
        EXPECT_EQ(cell.bold, c.bold);
        EXPECT_EQ(cell.fg, c.fg);
    }
}

TEST(VtermScreen, SequencesSplitAcrossFeedsStillWork) {
    vterm_screen scr;
    screen_feed(scr, "\x1b[3;");
    screen_feed(scr, "7Hok");
    EXPECT_EQ(screen_text_at(scr, 3, 7, 2), "ok");
}

TEST(VtermScreen, CursorQueryIsAnswered) {
    vterm_screen scr;
    screen_feed(scr, "\x1b[5;10H\x1b[6n");
    EXPECT_EQ(screen_take_replies(scr), "\x1b[5;10R");
    EXPECT_EQ(screen_take_replies(scr), "");
}

TEST(VtermScreen, ClearScreenBlanksEveryCell) {
    vterm_screen scr;
    screen_feed(scr, "\x1b[10;10Hjunk\xDB\x1b[2J\x1b[H");
    EXPECT_EQ(screen_dump(scr), std::string(24, '\n'));
}

TEST(VtermScreen, FindLocatesTextOnScreen) {
    vterm_screen scr;
    screen_feed(scr, "\x1b[7;20HTotal: 42");
    screen_pos at{0, 0};
    ASSERT_TRUE(screen_find(scr, "Total", at));
    EXPECT_EQ(at.row, 7);
    EXPECT_EQ(at.col, 20);
    EXPECT_FALSE(screen_find(scr, "missing", at));
}

TEST(VtermScreen, CellsOffTheScreenAreRefused) {
    vterm_screen scr;
    screen_cell cell;
    for (screen_pos p : {screen_pos{0, 1}, screen_pos{25, 1}, screen_pos{1, 0}, screen_pos{1, 81}})
        EXPECT_FALSE(screen_cell_at(scr, p.row, p.col, cell)) << p.row << "," << p.col;
    EXPECT_TRUE(screen_cell_at(scr, 24, 80, cell));
    EXPECT_EQ(screen_text_at(scr, 1, 78, 5), "   ");
}

TEST(Together, PtyOutputRendersOnTheScreen) {
    int status = -1;
    std::string out = run_to_end("printf '\\033[3;5H\\311\\315\\273\\n'", {}, status);
    vterm_screen scr;
    screen_feed(scr, out);
    EXPECT_EQ(screen_text_at(scr, 3, 5, 3), "\xC9\xCD\xBB");
    screen_pos cur = screen_cursor(scr);
    EXPECT_EQ(cur.row, 4);
    EXPECT_EQ(cur.col, 1);
}
