// Checks the end-to-end helpers themselves, with /bin/sh and coreutils as the child program,
// so a fault in the harness is not mistaken for one in the door.
#include "pty_session.h"
#include "tests/support/test_env.h"
#include "vterm_screen.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// The script travels as one argv element, so quotes, semicolons and redirections in it reach the
// shell untouched. The slash in the program name also keeps the child's PATH out of the lookup.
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
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a string cannot do.
    EXPECT_TRUE(pty_start(s, sh(script), opt)) << s.failure;
    EXPECT_TRUE(pty_wait_exit(s, 5000, status)) << s.failure;
    return s.output;
}

long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 since)
        .count();
}

// WEXITSTATUS means something only for a normal exit, so WIFEXITED has to be asked first;
// killed_by pairs its macros the same way.
bool exited_with(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

bool killed_by(int status, int sig) { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }

// Gone, or a zombie waiting for init to reap it.
bool process_gone(const std::string& pid) {
    // Starts as "R" only to enter the loop, which polls for about a second (100 passes, 10 ms
    // apart), since a killed process may take a moment to go.
    std::string state = "R";
    for (int i = 0; i < 100 && !state.empty() && state != "Z"; ++i, usleep(10000)) {
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string pid_field, comm;
        // Cleared on each pass so that a stat file which no longer opens leaves the state empty,
        // and that is what counts as gone.
        state.clear();
        // Splitting on blanks works only while the command name holds none: "(sleep)" is one word,
        // and the state letter follows it.
        stat >> pid_field >> comm >> state;
    }
    return state.empty() || state == "Z";
}

}  // namespace

TEST(PtySession, ModesAfterExitShowWhetherTheProgramChangedThem) {
    struct {
        const char* script;
        // The last case expects a difference although sane undoes raw: it sets its own idea of
        // good modes, not those the pty started with.
        bool changes;
    } cases[] = {{"true", false}, {"stty raw -echo", true}, {"stty raw -echo; stty sane", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        pty_session s;
        ASSERT_TRUE(pty_start(s, sh(c.script))) << s.failure;
        int status = -1;
        ASSERT_TRUE(pty_wait_exit(s, 5000, status)) << s.failure;
        termios after{};
        // Can be read after the exit because the session keeps its own slave descriptor open until
        // it is closed.
        ASSERT_TRUE(pty_get_termios(s, after));
        std::string diff = termios_diff(s.termios_before, after);
        EXPECT_EQ(!diff.empty(), c.changes) << diff;
    }
}

TEST(PtySession, ChildLeadsItsOwnSessionWithTheTerminalOnlyWhenAsked) {
    // Field 6 of the stat file is the session id, so printing the same number twice proves the
    // shell leads its session. Opening /dev/tty works only with a controlling terminal; it is
    // tried in a subshell because a failed exec redirection may end the shell that runs it. The
    // test on descriptor 0 is separate, since stdin can be a terminal without being the
    // controlling one, as the second case shows.
    const char* script =
        "echo $$; cut -d' ' -f6 /proc/$$/stat;"
        "if (exec 3</dev/tty) 2>/dev/null; then echo ctty; else echo none; fi;"
        "[ -t 0 ] && echo tty || echo notty";
    struct {
        const char* name;
        bool pipes;
        bool controlling;
        const char* terminal;
    } cases[] = {{"pty", false, true, "ctty\ntty\n"},
                 {"pty, not the controlling terminal", false, false, "none\ntty\n"},
                 {"pipes", true, true, "none\nnotty\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pty_session s;
        pty_options opt = with_pipes(c.pipes);
        opt.controlling_terminal = c.controlling;
        ASSERT_TRUE(pty_start(s, sh(script), opt)) << s.failure;
        int status = -1;
        ASSERT_TRUE(pty_wait_exit(s, 5000, status)) << s.failure;
        std::string out = s.output;
        // A pty turns each newline into CR LF and a pipe does not; without the CRs one expected
        // text serves both.
        std::erase(out, '\r');
        std::string pid = std::to_string(s.pid);
        EXPECT_EQ(out, pid + "\n" + pid + "\n" + c.terminal);
    }
}

TEST(PtySession, HangUpKillsWithSighupEvenIfTheTestIgnoresIt) {
    // An ignored signal stays ignored across exec, so the SIG_IGN round passes only because the
    // child resets its signals before it starts the program.
    for (auto disposition : {SIG_DFL, SIG_IGN}) {
        SCOPED_TRACE(disposition == SIG_IGN ? "test ignores SIGHUP" : "default SIGHUP");
        auto old = signal(SIGHUP, disposition);
        pty_session s;
        bool started = pty_start(s, {"sleep", "30"});
        // Put back before the assertion, which may leave the test early. The disposition matters
        // only while pty_start forks.
        signal(SIGHUP, old);
        ASSERT_TRUE(started) << s.failure;
        ASSERT_TRUE(pty_hangup(s));
        int status = -1;
        ASSERT_TRUE(pty_wait_exit(s, 3000, status)) << s.failure;
        EXPECT_TRUE(killed_by(status, SIGHUP)) << "status " << status;
    }
}

// On pipes the hang-up is the session's own doing: both ends closed, as a dropped socket would.
TEST(PtySession, HangUpOnPipesEndsTheProgramsInput) {
    pty_session s;
    // The result goes to stderr because the hang-up closes the read end of stdout. Waiting for
    // "ready" first makes sure that echo is over before the pipe goes away.
    ASSERT_TRUE(pty_start(s, sh("echo ready; read x; echo read=$? >&2"), with_pipes(true)))
        << s.failure;
    ASSERT_TRUE(pty_read_until(s, "ready", 3000)) << s.failure;
    ASSERT_TRUE(pty_hangup(s));
    int status = -1;
    ASSERT_TRUE(pty_wait_exit(s, 3000, status)) << s.failure;
    EXPECT_EQ(s.errors, "read=1\n");
}

TEST(PtySession, ReadUntilConsumesEachMatch) {
    pty_session s;
    // The read holds back the second X until a newline is sent, and the sleep keeps the program
    // alive, so the failing wait in between ends by its timeout and not by an exit. Pipes are used
    // because a terminal would echo the newline into the output.
    ASSERT_TRUE(pty_start(s, sh("printf X; read a; printf X; sleep 30"), with_pipes(true)))
        << s.failure;
    ASSERT_TRUE(pty_read_until(s, "X", 3000)) << s.failure;
    // The first match moved scan_from to 1, the end of the output so far. This failed wait leaves
    // it there, so the next one finds the second X at index 1.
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
    // Waits the full 500 ms, as pty_read_for does not stop at the first byte; the sleep keeps the
    // streams open meanwhile.
    EXPECT_TRUE(pty_read_for(s, 500));
    EXPECT_EQ(s.output, "x");
}

// Under a pty the kernel's hang-up at the leader's exit would also end the background sleep,
// so only the pipe case shows whether the kill reaches the whole group.
TEST(PtySession, WaitingStopsAtTheDeadlineAndKillsTheWholeGroup) {
    for (bool pipes : {false, true}) {
        SCOPED_TRACE(mode_name(pipes));
        pty_session s;
        // A shell without job control leaves background jobs in its own process group, which is
        // why one kill on the group reaches this sleep too.
        ASSERT_TRUE(pty_start(s, sh("sleep 30 & echo $!; wait"), with_pipes(pipes))) << s.failure;
        ASSERT_TRUE(pty_read_until(s, "\n", 3000)) << s.failure;
        // Cuts at CR or LF, whichever comes first, so the pid is bare in both modes. The wait for
        // the newline guarantees that all its digits have arrived.
        std::string background = s.output.substr(0, s.output.find_first_of("\r\n"));

        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(pty_read_until(s, "never", 200));
        int status = -1;
        EXPECT_FALSE(pty_wait_exit(s, 200, status));
        // The two waits take about 400 ms together; the wide margin allows for a slow machine yet
        // stays far below the 30 s sleep.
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
        // Far less than the 10 s allowed above, so passing shows that the exit ended the wait and
        // not the deadline.
        EXPECT_LT(elapsed_ms(start), 3000);
        EXPECT_EQ(s.output, "done");
    }
}

TEST(PtySession, RunsInTheGivenDirectory) {
    // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the X's.
    char tmpl[] = "/tmp/pty_session_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char real[PATH_MAX];
    // /tmp may itself be a symbolic link, while the comparison needs the resolved path.
    ASSERT_NE(realpath(tmpl, real), nullptr);
    pty_options opt;
    opt.cwd = real;
    int status = -1;
    EXPECT_EQ(run_to_end("pwd", opt, status), std::string(real) + "\r\n");
    rmdir(real);
}

// The child's environment is the tests' own with the test's changes, whatever the test process
// itself has: a locale, a terminal and a PATH of the caller's do not reach it.
namespace {

// Variables set in the test process itself, as a caller's would be, and put back afterwards.
struct caller_environment {
    // An empty optional means the variable was not set, which must be undone with unsetenv; an
    // empty string is a value to restore.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    void set(const char* name, const char* value) {
        const char* before = std::getenv(name);
        // Copied before setenv, which may invalidate the pointer getenv returned. Set each name
        // only once per object: the entries are restored in order, so the last one for a name
        // decides.
        saved.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
        setenv(name, value, 1);
    }
    ~caller_environment() {
        for (const auto& [name, before] : saved)
            before ? setenv(name.c_str(), before->c_str(), 1) : unsetenv(name.c_str());
    }
};

}  // namespace

TEST(PtySession, TheChildGetsTheTestsEnvironmentNotTheCallers) {
    const char* callers[][2] = {{"LANG", "C.UTF-8"},        {"LC_ALL", "C.UTF-8"},
                                {"LANGUAGE", "en"},         {"TERM", "xterm-256color"},
                                {"COLORTERM", "truecolor"}, {"PATH", "/nowhere"},
                                {"PLOVEN_CALLER", "set"}};
    caller_environment caller;
    for (const auto& [name, value] : callers) caller.set(name, value);
    // Taken after the caller's variables are in place, so one that leaked through would show up
    // here.
    const std::vector<std::string> base = test_environment();
    auto has = [&](const char* name) {
        return std::any_of(base.begin(), base.end(), [&](const std::string& e) {
            // The "=" belongs to the prefix; without it "LANG" would also match an entry starting
            // "LANGUAGE=".
            return e.rfind(name + std::string("="), 0) == 0;
        });
    };
    for (const char* name : {"PATH", "HOME", "TMPDIR", "TZ"}) EXPECT_TRUE(has(name)) << name;
    // PATH is exempt because the tests' environment has one of its own.
    for (const auto& [name, value] : callers)
        EXPECT_TRUE(std::string(name) == "PATH" || !has(name)) << name;

    struct {
        const char* name;
        std::vector<std::string> changes;
    } const cases[] = {
        {"the tests' own", {}},
        {"set, overridden and removed", {"LC_ALL=C", "TZ=UTC0", "HOME", "PATH=/usr/bin:/bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pty_options opt = with_pipes(true);
        opt.env_extra = c.changes;
        pty_session s;
        // Found on the child's PATH: the test's own leads nowhere.
        ASSERT_TRUE(pty_start(s, {"env"}, opt)) << s.failure;
        int status = -1;
        ASSERT_TRUE(pty_wait_exit(s, 5000, status)) << s.failure;
        std::vector<std::string> got, want = test_environment(c.changes);
        std::istringstream lines(s.output);
        for (std::string line; std::getline(lines, line);) got.push_back(line);
        // Only the set of variables is compared, not the order they are passed in.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
    // What the changes mean, in the child's own words.
    pty_options opt;
    opt.env_extra = cases[1].changes;
    int status = -1;
    // ${HOME-unset} falls back only when HOME is absent, not when it is empty, so it proves the
    // bare name removed it.
    EXPECT_EQ(run_to_end("echo $LC_ALL $TZ $PATH ${HOME-unset}", opt, status),
              "C UTC0 /usr/bin:/bin unset\r\n");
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
        // 100000 bytes on pipes and 150000 on the pty, more than a pipe holds by default, so the
        // writer finishes only if output is read while it runs.
        std::string out = run_to_end("yes | head -n 50000", with_pipes(c.pipes), status);
        std::string expected;
        for (int i = 0; i < 50000; ++i) expected += c.line;
        // Compared inside EXPECT_TRUE so that a failure prints two sizes and not both texts.
        EXPECT_TRUE(out == expected) << "got " << out.size() << " bytes, want " << expected.size();
    }
}

TEST(PtySession, StderrIsKeptApart) {
    for (bool pipes : {false, true}) {
        SCOPED_TRACE(mode_name(pipes));
        pty_session s;
        ASSERT_TRUE(pty_start(s, sh("echo out; echo err >&2"), with_pipes(pipes))) << s.failure;
        int status = -1;
        ASSERT_TRUE(pty_wait_exit(s, 5000, status)) << s.failure;
        EXPECT_TRUE(exited_with(status, 0));
        EXPECT_EQ(s.output, pipes ? "out\n" : "out\r\n");
        // No CR even under a pty, since stderr has a pipe of its own in both modes.
        EXPECT_EQ(s.errors, "err\n");
    }
}

TEST(PtySession, SendingToAProgramThatLeftFailsQuietly) {
    pty_session s;
    ASSERT_TRUE(pty_start(s, {"true"}, with_pipes(true))) << s.failure;
    int status = -1;
    ASSERT_TRUE(pty_wait_exit(s, 5000, status)) << s.failure;
    // Waiting for the exit does not close the input, so this is a real write to a pipe without a
    // reader.
    EXPECT_FALSE(pty_send(s, "x"));  // EPIPE, and the test process is still alive to see it
}

// The screen's own mapping: each byte from 0x80 up is one cell and reads back as that byte.
TEST(VtermScreen, EachHighByteIsOneCellAndNoControl) {
    // Includes both ends of the range and 0x9B, which an 8-bit terminal would take as the start of
    // a control sequence. The z right after the byte shows that it filled exactly one cell.
    for (int b : {0x80, 0x9B, 0xB0, 0xC9, 0xCD, 0xDB, 0xFF}) {
        SCOPED_TRACE(b);
        vterm_screen scr;
        screen_feed(scr, std::string("a") + static_cast<char>(b) + "z");
        EXPECT_EQ(screen_text_at(scr, 1, 1, 4), std::string("a") + static_cast<char>(b) + "z ");
    }
}

TEST(VtermScreen, RedIsPlainOrBright) {
    vterm_screen scr;
    // Bold 31 and 91 both count as red, the reset and 32 do not, which gives the four answers
    // below.
    screen_feed(scr, "\x1b[1;31mR\x1b[0mN\x1b[91mB\x1b[32mG\x1b[0m");
    const bool red[] = {true, false, true, false};
    for (int col = 1; col <= 4; ++col) {
        SCOPED_TRACE(col);
        EXPECT_EQ(cell_is_red(scr, 1, col), red[col - 1]);
    }
}

TEST(VtermScreen, NothingIsReadOffTheScreen) {
    vterm_screen scr;
    // Writing at column 79 puts x and y in the last two cells of the last row, so reads beyond
    // them leave the screen.
    screen_feed(scr, "\x1b[31m\x1b[24;79Hxy");
    EXPECT_TRUE(cell_is_red(scr, 24, 80));
    EXPECT_FALSE(cell_is_red(scr, 24, 81));
    EXPECT_FALSE(cell_is_red(scr, 25, 80));
    // Five cells are asked for from column 78 but only three exist, so the text is cut at the edge
    // and not padded.
    EXPECT_EQ(screen_text_at(scr, 24, 78, 5), " xy");
    EXPECT_EQ(screen_text_at(scr, 0, 1, 3), "");
    EXPECT_EQ(screen_row_text(scr, 24), std::string(78, ' ') + "xy");
}
