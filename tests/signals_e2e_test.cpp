// Signals and hang-ups from the host, end to end on a pty: each signal that ends the program
// gives the terminal back, ends it by that signal within a pass and leaves no core file; a stop
// gives the modes back and a continue takes them again; a signal the host ignored stays ignored.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/support/e2e_support.h"

namespace fs = std::filesystem;
using std::chrono::steady_clock;

namespace {

struct named_signal {
    int number;
    const char* name;
    const char* not_emulated = nullptr;  // why the row cannot run under an emulator, if it cannot
};

// A signal whose default action writes a core file is caught by the user-mode emulator, which
// prints its own "qemu: uncaught target signal" line and core file before it ends by it.
constexpr const char* EMULATOR_DUMPS = "the emulator reports a core-dumping signal itself";

// Every signal whose default action ends a program, as the host may send it.
// number, name, why not under an emulator
const named_signal ENDING_SIGNALS[] = {
    {SIGHUP, "HUP"},
    {SIGINT, "INT"},
    {SIGQUIT, "QUIT", EMULATOR_DUMPS},
    {SIGTERM, "TERM"},
    {SIGALRM, "ALRM"},
    {SIGUSR1, "USR1"},
    {SIGUSR2, "USR2"},
    {SIGVTALRM, "VTALRM"},
    {SIGPROF, "PROF"},
    {SIGXCPU, "XCPU"},
    {SIGXFSZ, "XFSZ"},
    {SIGIO, "IO"},
    {SIGPWR, "PWR"},
    {SIGSTKFLT, "STKFLT"},
    {SIGSEGV, "SEGV", EMULATOR_DUMPS},
    {SIGBUS, "BUS", EMULATOR_DUMPS},
    {SIGFPE, "FPE", EMULATOR_DUMPS},
    {SIGILL, "ILL", EMULATOR_DUMPS},
    {SIGABRT, "ABRT", EMULATOR_DUMPS},
    {SIGTRAP, "TRAP", EMULATOR_DUMPS},
    {SIGSYS, "SYS"},
};
const named_signal STOP_SIGNALS[] = {{SIGTSTP, "TSTP"}, {SIGTTIN, "TTIN"}, {SIGTTOU, "TTOU"}};
const named_signal IGNORED_SIGNALS[] = {{SIGALRM, "ALRM"}, {SIGTERM, "TERM"}, {SIGTSTP, "TSTP"}};

// The signals the sanitizer runtime handles itself: in that build its report comes first, and
// the run ends as the sanitizer ends it.
bool sanitizer_handles(int sig) {
    return PLOVEN_SANITIZED && (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE);
}

enum class moment { question, key_wait };

void PrintTo(const named_signal& sig, std::ostream* out) { *out << "SIG" << sig.name; }
void PrintTo(moment when, std::ostream* out) {
    *out << (when == moment::question ? "at the question" : "in the key wait");
}

long ms_since(steady_clock::time_point start) {
    return long(
        std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - start).count());
}

// Brings a started visit to the moment: the question on screen, or mid-pass in the key wait.
bool reach(pty_session& s, moment when) {
    if (!pty_read_until(s, QUESTION, 5000)) return false;
    if (when == moment::question) return true;
    return pty_send(s, "y") && pty_read_until(s, RED_PROMPT, 5000) && pty_read_for(s, 300);
}

// Milliseconds until the program ends, measured from the call; -1 past the deadline. The child
// is left for wait_status to reap, and its output is collected meanwhile.
long ms_until_exit(pty_session& s, pid_t pid, int timeout_ms) {
    const auto start = steady_clock::now();
    while (ms_since(start) < timeout_ms) {
        siginfo_t info{};
        if (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return ms_since(start);
        if (!pty_read_for(s, 5)) ::usleep(2000);  // the streams may be closed already
    }
    return -1;
}

// Core files allowed without limit for the programs this test starts, as `ulimit -c unlimited`.
struct unlimited_core_files {
    rlimit before{};
    bool set = false;
    unlimited_core_files() {
        ::getrlimit(RLIMIT_CORE, &before);
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        set = ::setrlimit(RLIMIT_CORE, &unlimited) == 0;
    }
    ~unlimited_core_files() { ::setrlimit(RLIMIT_CORE, &before); }
};

std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

const std::set<std::string> SAMPLE_FILES = {"dropfile.txt", "USER.LST", "PLOVEN.ANS"};

void expect_modes_given_back(const pty_session& s) {
    termios after{};
    ASSERT_TRUE(pty_get_termios(s, after));
    EXPECT_EQ(termios_diff(s.termios_before, after), "");
}

// Starts the program through `sh -c`, with `prefix` run first in the shell that then execs it.
bool start_through_shell(pty_session& s, const std::string& prefix, const std::string& cwd) {
    pty_options options;
    options.cwd = cwd;
    std::vector<std::string> argv = {"sh", "-c", prefix + "; exec \"$@\"", "sh"};
    for (const std::string& word : door_argv({"dropfile.txt"})) argv.push_back(word);
    return pty_start(s, argv, options);
}

std::string signal_row_name(const named_signal& sig, moment when) {
    return std::string(sig.name) + (when == moment::question ? "_AtTheQuestion" : "_InTheKeyWait");
}

using signal_row = std::tuple<named_signal, moment>;

std::string row_name(const testing::TestParamInfo<signal_row>& row) {
    return signal_row_name(std::get<0>(row.param), std::get<1>(row.param));
}

class EndingSignal : public testing::TestWithParam<signal_row> {};

}  // namespace

TEST_P(EndingSignal, GivesTheModesBackAndEndsByThatSignalWithoutACoreFile) {
    const auto [sig, when] = GetParam();
    if (sig.not_emulated && door_emulated()) GTEST_SKIP() << sig.not_emulated;
    unlimited_core_files cores;
    ASSERT_TRUE(cores.set) << "cannot allow core files here";
    sample_host host;
    pty_session s;
    ASSERT_TRUE(start_ploven(s, {"dropfile.txt"}, host.dir.path)) << s.failure;
    ASSERT_TRUE(reach(s, when)) << s.failure;
    ASSERT_EQ(::kill(s.pid, sig.number), 0);
    const long ms = ms_until_exit(s, s.pid, 5000);
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1500);  // within a pass of the prompt
    const int status = wait_status(s, 5000);
    if (sanitizer_handles(sig.number)) {
        EXPECT_NE(status, 0);
        EXPECT_NE(s.errors.find("Sanitizer"), std::string::npos) << s.errors;
    } else {
        EXPECT_EQ(status, 128 + sig.number);
        EXPECT_EQ(s.errors, "");
    }
    expect_modes_given_back(s);
    EXPECT_EQ(entries(host.dir.path), SAMPLE_FILES);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         testing::Combine(testing::ValuesIn(ENDING_SIGNALS),
                                          testing::Values(moment::question, moment::key_wait)),
                         row_name);

TEST(SignalsEndToEnd, AnAlarmSetBeforeTheHostStartedTheProgramEndsItCleanly) {
    unlimited_core_files cores;
    ASSERT_TRUE(cores.set) << "cannot allow core files here";
    sample_host host;
    pty_session s;
    pty_options options;
    options.cwd = host.dir.path;
    // The alarm survives the exec, as it does for a host that sets a time limit and then execs.
    std::vector<std::string> argv = {"perl", "-e", "alarm 1; exec @ARGV or exit 127"};
    for (const std::string& word : door_argv({"dropfile.txt"})) argv.push_back(word);
    ASSERT_TRUE(pty_start(s, argv, options)) << s.failure;
    ASSERT_TRUE(pty_read_until(s, QUESTION, 5000)) << s.failure;
    EXPECT_EQ(wait_status(s, 5000), 128 + SIGALRM);
    EXPECT_EQ(s.output, QUESTION);
    expect_modes_given_back(s);
    EXPECT_EQ(entries(host.dir.path), SAMPLE_FILES);
}

namespace {

class IgnoredSignal : public testing::TestWithParam<signal_row> {};

}  // namespace

TEST_P(IgnoredSignal, StaysIgnored) {
    const auto [sig, when] = GetParam();
    sample_host host;
    pty_session s;
    ASSERT_TRUE(start_through_shell(s, "trap '' " + std::string(sig.name), host.dir.path))
        << s.failure;
    ASSERT_TRUE(reach(s, when)) << s.failure;
    ASSERT_EQ(::kill(s.pid, sig.number), 0);
    EXPECT_EQ(ms_until_exit(s, s.pid, 500), -1);  // still running
    ASSERT_TRUE(pty_send(s, when == moment::question ? "n" : "k")) << s.failure;
    EXPECT_EQ(wait_status(s, 5000), 0);
    EXPECT_TRUE(s.output.ends_with(when == moment::question ? "\r\n\r\n" : END_OF_VISIT));
    expect_modes_given_back(s);
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignal,
                         testing::Combine(testing::ValuesIn(IGNORED_SIGNALS),
                                          testing::Values(moment::question, moment::key_wait)),
                         row_name);

namespace {

// A job-control host in miniature: it starts the program as a job of its own in the foreground
// of the terminal, waits for it, and exits as the program did. A process group with a parent in
// the same session can be stopped; the session leader's own group could not.
constexpr const char* JOB_HOST = R"(
import os, signal, sys
job = os.fork()
if job == 0:
    os.setpgid(0, 0)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(0, os.getpid())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execvp(sys.argv[1], sys.argv[1:])
code = os.waitstatus_to_exitcode(os.waitpid(job, 0)[1])
sys.exit(code if code >= 0 else 128 - code)
)";

pid_t job_of(pid_t host) {
    std::ifstream children("/proc/" + std::to_string(host) + "/task/" + std::to_string(host) +
                           "/children");
    pid_t job = -1;
    children >> job;
    return job;
}

// Polls until `holds` is true for the terminal's modes, or the deadline passes.
template <class Test>
bool modes_become(const pty_session& s, Test holds, int timeout_ms = 5000) {
    const auto start = steady_clock::now();
    for (;;) {
        termios now{};
        if (pty_get_termios(s, now) && holds(now)) return true;
        if (ms_since(start) > timeout_ms) return false;
        ::usleep(5000);
    }
}

bool raw_keys(const termios& t) { return !(t.c_lflag & (ICANON | ECHO)); }

class StopSignal : public testing::TestWithParam<signal_row> {};

}  // namespace

TEST_P(StopSignal, StopsWithTheModesGivenBackAndTakesThemAgainOnContinue) {
    const auto [sig, when] = GetParam();
    sample_host host;
    pty_session s;
    pty_options options;
    options.cwd = host.dir.path;
    std::vector<std::string> argv = {"python3", "-c", JOB_HOST};
    for (const std::string& word : door_argv({"dropfile.txt"})) argv.push_back(word);
    ASSERT_TRUE(pty_start(s, argv, options)) << s.failure;
    ASSERT_TRUE(reach(s, when)) << s.failure;
    const pid_t job = job_of(s.pid);
    ASSERT_GT(job, 0);
    ASSERT_TRUE(modes_become(s, raw_keys));

    ASSERT_EQ(::kill(job, sig.number), 0);
    const auto start = steady_clock::now();
    while (process_state(job) != 'T' && ms_since(start) < 5000) pty_read_for(s, 5);
    EXPECT_EQ(process_state(job), 'T');
    expect_modes_given_back(s);

    ASSERT_EQ(::kill(job, SIGCONT), 0);
    EXPECT_TRUE(modes_become(s, raw_keys));
    // One key without Enter is taken again, and no line feed reaches the screen.
    if (when == moment::question) {
        ASSERT_TRUE(pty_send(s, "y") && pty_read_until(s, RED_PROMPT, 5000)) << s.failure;
    }
    ASSERT_TRUE(pty_send(s, "k")) << s.failure;
    EXPECT_EQ(wait_status(s, 5000), 0);
    EXPECT_TRUE(s.output.ends_with(END_OF_VISIT));
    EXPECT_GE(passes_shown(s.output), 1);
    expect_modes_given_back(s);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         testing::Combine(testing::ValuesIn(STOP_SIGNALS),
                                          testing::Values(moment::question, moment::key_wait)),
                         row_name);

TEST(SignalsEndToEnd, AHungUpTerminalEndsTheProgramAtOnce) {
    for (moment when : {moment::question, moment::key_wait}) {
        SCOPED_TRACE(when == moment::key_wait ? "during the key wait" : "during the question");
        pty_session s;
        ASSERT_TRUE(start_ploven(s, {"dropfile.txt"}, EXAMPLES)) << s.failure;
        ASSERT_TRUE(reach(s, when)) << s.failure;
        ASSERT_TRUE(pty_hangup(s));
        const long ms = ms_until_exit(s, s.pid, 5000);
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, 1500);  // within a pass
        EXPECT_EQ(wait_status(s, 5000), 128 + SIGHUP);
    }
}
