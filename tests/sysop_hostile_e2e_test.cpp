// `ploven-sysop try` against doors and terminals that push it: doors that leave processes behind
// or whose helpers write on after they end, terminals that stop reading, grow to 65535x65535,
// answer the console's questions late or in 8-bit form, or start it in the background; and
// check's own question to the terminal. Time and memory are measured on the console from here.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "sysop/try_relay_processes.h"
#include "sysop/try_terminal_probe.h"
#include "tests/support/sysop_support.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

long ms_since(steady_clock::time_point start) {
    return long(
        std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - start).count());
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A copy of the console with `script` (sh) as the door beside it; the copy's name.
std::string console_with_door(const temp_dir& bin, const std::string& script) {
    fs::copy_file(SYSOP, bin.path + "ploven-sysop");
    fs::permissions(bin.path + "ploven-sysop", fs::perms::owner_all);
    bin.write("ploven", "#!/bin/sh\n" + script);
    fs::permissions(bin.path + "ploven", fs::perms::owner_all);
    return bin.path + "ploven-sysop";
}

bool start_console(pty_session& s, const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {}, unsigned short rows = 24,
                   unsigned short columns = 80) {
    pty_options options;
    options.env_extra = {"LC_ALL=C.UTF-8", "TZ=UTC", "COLORTERM=truecolor", "TMUX"};
    options.env_extra.insert(options.env_extra.end(), env.begin(), env.end());
    options.rows = rows;
    options.columns = columns;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return pty_start(s, argv, options);
}

bool ended(int pid) { return process_state(pid) == '?' || process_state(pid) == 'Z'; }

// The living processes of process group `pgrp`, from /proc.
std::vector<int> group_members(int pgrp) {
    std::vector<int> pids;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(e.path() / "stat");
        std::string stat;
        std::getline(file, stat);
        const std::size_t after = stat.rfind(')');
        if (after == std::string::npos) continue;
        std::istringstream fields(stat.substr(after + 1));
        char state = 0;
        int ppid = 0, group = 0;
        if (fields >> state >> ppid >> group && group == pgrp && state != 'Z')
            pids.push_back(std::stoi(name));
    }
    return pids;
}

// Its resident memory in KiB, from /proc; -1 when it is gone.
long rss_kib(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The pid a door's helper wrote to `path`, once it has; 0 when none came in time.
int pid_written(const std::string& path, pty_session& s) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream file(path);
        int pid = 0;
        if (file >> pid && pid > 0) return pid;
        pty_read_for(s, 10);
    }
    return 0;
}

bool modes_as_before(const pty_session& s) {
    termios modes{};
    return pty_get_termios(s, modes) && termios_diff(s.termios_before, modes).empty();
}

void resize(const pty_session& s, int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(s.master, TIOCSWINSZ, &size);  // the console gets SIGWINCH
}

}  // namespace

// Every process of the door's session ends with the visit, however the visit ends and whatever
// the process ignores; a helper that writes on after the door has ended holds the end up for no
// more than a second, and one that never stops holds no ending signal up.
TEST(SysopHostile, NoProcessOfTheDoorsSessionOutlivesTheVisit) {
    // `$0` is the helper's pid file; a door that waits for it has its helper running.
    const std::string wait_for_helper = "while [ ! -s \"$W/helper.pid\" ]; do sleep 0.02; done\n";
    const auto helper = [](const std::string& ignored, const std::string& does) {
        return "sh -c 'trap \"\" " + ignored + "; echo $$ > \"$0\"; exec " + does +
               "' \"$W/helper.pid\" &\n";
    };
    const std::string own_group =
        "python3 -c 'import os, signal, sys, time\n"
        "os.setpgid(0, 0); signal.signal(signal.SIGHUP, signal.SIG_IGN)\n"
        "open(sys.argv[1], \"w\").write(str(os.getpid())); time.sleep(1000)' \"$W/helper.pid\" &\n";
    // In a group of its own in the door's session, a new process every 1 to 5 ms, each parent
    // ending as its child starts: no look at /proc finds the same one twice.
    const std::string hopper =
        "python3 -c 'import os, random, signal, sys, time\n"
        "os.setpgid(0, 0); signal.signal(signal.SIGHUP, signal.SIG_IGN)\n"
        "open(sys.argv[1], \"w\").write(str(os.getpid()))\n"
        "while True:\n"
        "    time.sleep(random.uniform(0.001, 0.005))\n"
        "    if os.fork(): os._exit(0)' \"$W/helper.pid\" &\n";
    struct row {
        const char* name;
        std::string script;    // after W=, the directory for the helper's pid
        int sigterm_after_ms;  // to the console once the helper runs; -1: none
        int status;
        long most_ms;       // from the helper's start, or from the SIGTERM, to the console's end
        bool hops = false;  // the helper's group is looked at, not its first pid
    } const rows[] = {
        {"a helper that ignores SIGHUP, after the door's own end",
         helper("HUP", "sleep 1000") + wait_for_helper + "exit 3\n", -1, 3, 4000},
        {"a helper in a process group of its own", own_group + wait_for_helper + "exit 0\n", -1, 0,
         4000},
        {"a helper that forks anew every few ms, each parent ending",
         hopper + wait_for_helper + "exit 0\n", -1, 0, 4000, true},
        {"a helper that forks anew every few ms, at SIGTERM",
         hopper + wait_for_helper + "exec sleep 1000\n", 300, 128 + SIGTERM, 4000, true},
        {"a helper that ignores SIGHUP and SIGTERM",
         helper("HUP TERM", "sleep 1000") + wait_for_helper + "exit 0\n", -1, 0, 6500},
        {"a door and helper that ignore SIGHUP, at SIGTERM",
         "trap '' HUP\n" + helper("HUP", "sleep 1000") + wait_for_helper + "exec sleep 1000\n", 100,
         128 + SIGTERM, 4000},
        {"a helper that writes on after the door's end",
         helper("HUP", "yes a-helpers-line") + wait_for_helper + "exit 0\n", -1, 0, 2500},
        {"a helper that never stops writing, at SIGTERM",
         helper("HUP", "yes a-helpers-line") + wait_for_helper + "exec sleep 1000\n", 300,
         128 + SIGTERM, 500},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        temp_dir bin, work;
        const std::string console = console_with_door(bin, "W=" + work.path + "\n" + r.script);
        pty_session s;
        ASSERT_TRUE(start_console(s, console, {"try", EXAMPLES}, {"PATH=/usr/bin:/bin"}))
            << s.failure;
        const int helper_pid = pid_written(work.path + "helper.pid", s);
        ASSERT_GT(helper_pid, 0) << s.output << s.errors;
        auto from = steady_clock::now();
        if (r.sigterm_after_ms >= 0) {
            pty_read_for(s, r.sigterm_after_ms);
            ASSERT_EQ(kill(s.pid, SIGTERM), 0);
            from = steady_clock::now();
        }
        const int status = wait_status(s, 15000);
        const long ms = ms_since(from);
        std::printf("%s: the console ended %ld ms later\n", r.name, ms);
        EXPECT_EQ(status, r.status) << s.errors;
        EXPECT_LE(ms, r.most_ms);
        const auto left = [&] {
            if (!r.hops) return !ended(helper_pid);
            // One look at /proc can miss a group that hops: once pids wrap, its newest process
            // may take a pid the look has passed. Looks a little apart see it.
            for (int look = 0; look < 3; ++look) {
                if (!group_members(helper_pid).empty()) return true;
                sleep_ms(2);
            }
            return false;
        };
        for (int i = 0; i < 100 && left(); ++i) sleep_ms(10);
        EXPECT_FALSE(left()) << "the helper is left behind";
        // Whatever the looks saw, a group that hops is ended here: no run leaves one forking.
        if (r.hops)
            kill(-helper_pid, SIGKILL);
        else if (left())
            kill(helper_pid, SIGKILL);
        EXPECT_TRUE(modes_as_before(s));
    }
}

// A helper left running in the door's session is still found when the door has ended, whether
// its orphan came back to the console (a subreaper) or went elsewhere, as it does where the
// system makes no subreaper (a user-mode emulator refuses it): there /proc alone finds it.
TEST(SysopHostile, AHelperOfTheDoorsIsFoundWhereverItsOrphanWent) {
    for (const bool taken_back : {false, true}) {
        SCOPED_TRACE(taken_back ? "orphans taken back" : "orphans gone elsewhere");
        door_lineage d = take_back_orphans();
        if (!taken_back) {
            give_back_orphans();
            d.takes_orphans = false;
        } else if (!d.takes_orphans) {
            GTEST_SKIP() << "this system makes no subreaper";
        }
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        const pid_t door = fork();
        ASSERT_GE(door, 0);
        if (door == 0) {  // a door in a session of its own that leaves a helper and ends
            setsid();
            if (fork() == 0) {
                if (write(started[1], "h", 1) != 1) _exit(1);
                pause();
            }
            _exit(3);
        }
        close(started[1]);
        char byte = 0;
        ASSERT_EQ(read(started[0], &byte, 1), 1) << "the helper did not start";
        close(started[0]);
        d.door = door;
        bool reaped = false;
        int status = 0;
        const auto deadline = steady_clock::now() + std::chrono::seconds(5);
        while (!reaped && steady_clock::now() < deadline) {
            reap_door_processes(d, reaped, status);
            sleep_ms(5);
        }
        ASSERT_TRUE(reaped);
        EXPECT_EQ(WEXITSTATUS(status), 3);
        EXPECT_TRUE(reap_door_processes(d, reaped, status)) << "the helper is not seen";
        std::vector<pid_t> sent;
        signal_door_processes(d, SIGKILL, sent);
        bool left = true;
        while (left && steady_clock::now() < deadline) {
            left = reap_door_processes(d, reaped, status);
            if (left) sleep_ms(5);
        }
        EXPECT_FALSE(left) << "the helper outlived its SIGKILL";
        give_back_orphans();
    }
}

// A shell that runs the console in place of itself leaves it its jobs as children: they are not
// the door's, so they are neither signalled nor waited for.
TEST(SysopHostile, ChildrenTheConsoleHadBeforeTheDoorAreNotTheDoors) {
    temp_dir bin;
    const std::string console = console_with_door(bin, "exit 4\n");
    pty_session s;
    pty_options options;
    options.env_extra = {"LC_ALL=C.UTF-8", "TZ=UTC", "TMUX", "PATH=/usr/bin:/bin"};
    // The job outlives the hang-up of the terminal when the console ends, but not a SIGTERM.
    const std::string script = "(trap '' HUP; exec sleep 60) & exec \"$0\" try \"$1\"";
    ASSERT_TRUE(pty_start(s, {"/bin/sh", "-c", script, console, EXAMPLES}, options)) << s.failure;
    ASSERT_TRUE(pty_read_until(s, "\x1b[?5$p", 5000)) << s.output << s.errors;
    // The job's shell may not have become sleep yet when the console asks its question: the
    // console starts in a millisecond or two.
    int job = 0;
    for (int i = 0; i < 200 && job == 0; ++i) {
        for (const int child : children_of(s.pid))
            if (read_file("/proc/" + std::to_string(child) + "/comm") == "sleep\n") job = child;
        if (job == 0) sleep_ms(5);
    }
    ASSERT_GT(job, 0) << "the shell's job is not the console's child";
    const auto from = steady_clock::now();
    EXPECT_EQ(wait_status(s), 4) << s.errors;
    const long ms = ms_since(from);
    std::printf("the console ended %ld ms after its question\n", ms);
    EXPECT_LT(ms, 1800) << "the job was waited for";
    EXPECT_FALSE(ended(job)) << "the job was ended";
    kill(job, SIGKILL);
}

// A terminal that takes no output, then changes size again and again, and one of 65535x65535
// (from the start or by a resize): the console draws the 80x24 screen and erases the rest, its
// memory stays bounded, and SIGTERM still ends it with the modes given back.
TEST(SysopHostile, HugeAndStuckTerminalsKeepTheConsoleBounded) {
    constexpr long MOST_GROWTH_KIB = 32 << 10;
    constexpr std::size_t MOST_OUTPUT = 1 << 20;  // the 80x24 screen drawn a few times
    enum class how { stuck_resizes, huge_start, huge_resize };
    struct row {
        const char* name;
        how what;
    } const rows[] = {
        {"2,000 resizes of a terminal that reads nothing", how::stuck_resizes},
        {"65535x65535 from the start", how::huge_start},
        {"65535x65535 by a resize", how::huge_resize},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        pty_session s;
        const unsigned short size = r.what == how::huge_start ? 65535 : 0;
        ASSERT_TRUE(start_sysop(s, {"try", EXAMPLES}, {}, size ? size : 24, size ? size : 80))
            << s.failure;
        ASSERT_TRUE(pty_read_until(s, "Check your Stats", 5000)) << s.output << s.errors;
        pty_read_for(s, 100);
        const long rss_before = rss_kib(s.pid);
        const std::size_t output_before = s.output.size();
        if (r.what == how::huge_resize) {
            resize(s, 65535, 65535);
            ASSERT_TRUE(pty_send(s, "y"));
            pty_read_for(s, 1000);
        } else if (r.what == how::stuck_resizes) {
            ASSERT_TRUE(pty_send(s, "y"));  // the prompt's passes keep it drawing
            sleep_ms(300);                  // and nothing read from here on
            for (int i = 0; i < 2000; ++i) {
                resize(s, 200 + i % 2, 400);
                sleep_ms(1);  // each its own SIGWINCH, not one for them all
            }
            sleep_ms(300);
        } else {
            ASSERT_TRUE(pty_send(s, "y"));
            pty_read_for(s, 1000);
        }
        const long growth = rss_kib(s.pid) - rss_before;
        std::printf("%s: memory grew %ld KiB, %zu bytes drawn\n", r.name, growth,
                    s.output.size() - output_before);
        EXPECT_LT(growth, MOST_GROWTH_KIB);
        EXPECT_LT(s.output.size() - output_before, MOST_OUTPUT);
        ASSERT_EQ(kill(s.pid, SIGTERM), 0);
        const auto sent = steady_clock::now();
        EXPECT_EQ(wait_status(s, 5000), 128 + SIGTERM) << s.errors;
        EXPECT_LT(ms_since(sent), 3000);
        EXPECT_TRUE(modes_as_before(s));
    }
}

// A terminal that has stopped reading holds the end of a door that floods it up for no longer
// than the door's last frame may take: the console ends, and says how the door did, on its own.
TEST(SysopHostile, ATerminalThatReadsNothingHoldsNoEndUp) {
    // Its bounds are times, which a sanitized console under the emulator does not keep.
    if (PLOVEN_SANITIZED && machine_emulated())
        GTEST_SKIP() << "a sanitized console under the emulator is too slow for its bounds";
    temp_dir bin;
    const std::string console =
        console_with_door(bin,
                          "stty raw -echo\nyes the-same-row-over-and-over | head -c 4000000\n"
                          "head -c 1 >/dev/null\nexit 5\n");
    pty_session s;
    ASSERT_TRUE(start_console(s, console, {"try", EXAMPLES}, {"PATH=/usr/bin:/bin"})) << s.failure;
    ASSERT_TRUE(pty_read_until(s, "the-same-row", 5000)) << s.output << s.errors;
    const std::vector<int> doors = children_of(s.pid);
    ASSERT_EQ(doors.size(), 1u);
    sleep_ms(500);  // nothing read from here on
    ASSERT_EQ(::write(s.input, "k", 1), 1);
    int raw = 0;
    const auto gone = [&] { return waitpid(s.pid, &raw, WNOHANG) != 0; };
    for (int i = 0; i < 3000 && !ended(doors[0]); ++i) sleep_ms(5);
    ASSERT_TRUE(ended(doors[0])) << "the door did not end";
    const auto door_end = steady_clock::now();
    while (!gone() && ms_since(door_end) < 8000) sleep_ms(5);
    const long ms = ms_since(door_end);
    std::printf("the console ended %ld ms after the door\n", ms);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 5) << raw;
    EXPECT_LE(ms, 3000);
    if (!WIFEXITED(raw) && !WIFSIGNALED(raw)) return;  // pty_session ends it
    s.exited = true;
    s.status_raw = raw;
}

namespace {

// A door that records every key it gets, as it gets it, in KEYS, and says when it is up.
std::string recording_door(const temp_dir& work) {
    return "stty raw -echo\nprintf 'door up'\nexec cat > '" + work.path + "keys'\n";
}

// What the recording door got once `last` came; false when it did not come in time.
bool keys_until(const temp_dir& work, pty_session& s, char last, std::string& keys) {
    for (int i = 0; i < 300; ++i) {
        keys = read_file(work.path + "keys");
        if (!keys.empty() && keys.back() == last) return true;
        pty_read_for(s, 10);
    }
    return false;
}

}  // namespace

// The console's question whether the terminal takes UTF-8 (the C locale) is answered late, in
// 8-bit form or in pieces: the reply is taken out of the keys within the question's while, and
// only the sysop's keys reach the door, an Escape and an arrow key among them, and keys shaped
// like a reply (xterm's Shift-F3 and Ctrl-F3) where no question is open, or no longer.
TEST(SysopHostile, ALateReplyToTheConsolesQuestionIsNeverAKey) {
    struct row {
        const char* name;
        int after_ms;  // from the question to the first write
        std::vector<std::string> writes;
        std::string keys;          // what the door must get, "k" last
        const char* locale = "C";  // a UTF-8 locale asks only about reverse video
    } const rows[] = {
        {"a reply 400 ms late", 400, {"\x1b[1;2R", "k"}, "k"},
        {"in 8-bit form, 400 ms late",
         400,
         {"\x9b"
          "1;2R",
          "k"},
         "k"},
        {"late and in two pieces", 400, {"\x1b[1;", "2R", "k"}, "k"},
        {"in time, then keys", 10, {"\x1b[1;2R", "a\x1b", "\x1b[A", "k"}, "a\x1b\x1b[Ak"},
        {"Shift-F3 and Ctrl-F3 after the reply",
         10,
         {"\x1b[1;2R", "a\x1b[1;2Rb\x1b[1;5Rck"},
         "a\x1b[1;2Rb\x1b[1;5Rck"},
        {"Shift-F3 once the question's while is over",
         LATE_REPLY_MS + 300,
         {"\x1b[1;2Rk"},
         "\x1b[1;2Rk"},
        {"Shift-F3 and Ctrl-F3 where nothing asks the cursor's place",
         10,
         {"a\x1b[1;2Rb\x1b[1;5Rck"},
         "a\x1b[1;2Rb\x1b[1;5Rck",
         "C.UTF-8"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        temp_dir bin, work;
        const std::string console = console_with_door(bin, recording_door(work));
        pty_session s;
        ASSERT_TRUE(start_console(s, console, {"try", EXAMPLES},
                                  {std::string("LC_ALL=") + r.locale, "PATH=/usr/bin:/bin"}))
            << s.failure;
        const std::string asked = r.locale == std::string("C") ? "\x1b[6n" : "\x1b[?5$p";
        ASSERT_TRUE(pty_read_until(s, asked, 5000)) << s.output << s.errors;
        sleep_ms(r.after_ms);
        for (const std::string& w : r.writes) {
            ASSERT_TRUE(pty_send(s, w));
            pty_read_for(s, 100);  // the pieces come apart, as over a slow line
        }
        std::string keys;
        EXPECT_TRUE(keys_until(work, s, 'k', keys)) << keys;
        EXPECT_EQ(keys, r.keys);
        ASSERT_EQ(kill(s.pid, SIGTERM), 0);
        EXPECT_EQ(wait_status(s), 128 + SIGTERM);
    }
}

// Where a terminal says its reverse video is on (DECRQM), the visit is drawn with it off and it
// is given back at the end; a terminal that says it is off, or says nothing, is not touched.
TEST(SysopHostile, ReverseVideoIsOffForTheVisitAndGivenBack) {
    struct row {
        const char* name;
        std::string reply;  // to the console's question
        bool on;
    } const rows[] = {
        {"on", "\x1b[?5;1$y", true},
        {"on, in 8-bit form", "\x9b?5;1$y", true},
        {"off", "\x1b[?5;2$y", false},
        {"no answer", "", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        pty_session s;
        ASSERT_TRUE(start_sysop(s, {"try", EXAMPLES})) << s.failure;
        ASSERT_TRUE(pty_read_until(s, "\x1b[?5$p", 5000)) << s.output << s.errors;
        if (!r.reply.empty()) {
            ASSERT_TRUE(pty_send(s, r.reply));
        }
        ASSERT_TRUE(pty_read_until(s, "Check your Stats", 5000)) << s.output;
        pty_read_for(s, 200);
        const std::size_t answered = s.output.size();
        ASSERT_TRUE(pty_send(s, "n"));
        EXPECT_EQ(wait_status(s), 0) << s.errors;
        const std::size_t left = s.output.rfind("\x1b[?1049l");
        ASSERT_NE(left, std::string::npos);
        EXPECT_EQ(
            s.output.find("\x1b[?5l") != std::string::npos && s.output.find("\x1b[?5l") < answered,
            r.on);
        EXPECT_EQ(s.output.find("\x1b[?5h", left) != std::string::npos, r.on);
    }
}

// Started in the background of an interactive shell, the console writes nothing to the terminal
// (not even its question) until the shell brings it to the foreground.
TEST(SysopHostile, NothingIsWrittenFromTheBackground) {
    pty_session s;
    pty_options options;
    options.env_extra = {"LC_ALL=C", "TZ=UTC", "TMUX"};
    const std::string script =
        "exec 2>/dev/tty; set -m; \"$0\" try \"$1\" & sleep 1; fg >/dev/null";
    ASSERT_TRUE(pty_start(s, {"/bin/bash", "-c", script, SYSOP, EXAMPLES}, options)) << s.failure;
    pty_read_for(s, 800);
    EXPECT_EQ(s.output.find('\x1b'), std::string::npos) << "written from the background";
    ASSERT_TRUE(pty_read_until(s, "\x1b[6n", 5000)) << s.output << s.errors;
    ASSERT_TRUE(pty_send(s, "\x1b[1;2R"));
    ASSERT_TRUE(pty_read_until(s, "Check your Stats", 5000)) << s.output;
    ASSERT_TRUE(pty_send(s, "n"));
    EXPECT_EQ(wait_status(s), 0) << s.output << s.errors;
    EXPECT_TRUE(modes_as_before(s));
}

// check asks the terminal in the C locale too: an ending signal during the question gives the
// modes back before it ends the console, a reply that comes late is read rather than left for
// the shell (by try too, whose door ended before it came), and where no reply can be read
// (standard output written only) nothing is asked.
TEST(SysopHostile, ChecksQuestionLeavesTheTerminalAsItWas) {
    const std::string sample = EXAMPLES + "PLOVEN.ANS";
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(sig));
        pty_session s;
        ASSERT_TRUE(start_sysop(s, {"check", sample}, {"LC_ALL=C"})) << s.failure;
        ASSERT_TRUE(pty_read_until(s, "\x1b[6n", 5000)) << s.output << s.errors;
        ASSERT_EQ(kill(s.pid, sig), 0);
        EXPECT_EQ(wait_status(s, 3000), 128 + sig);
        EXPECT_TRUE(modes_as_before(s));
    }
    {
        SCOPED_TRACE("a reply 500 ms late");
        pty_session s;
        ASSERT_TRUE(start_sysop(s, {"check", sample}, {"LC_ALL=C"})) << s.failure;
        ASSERT_TRUE(pty_read_until(s, "\x1b[6n", 5000)) << s.output << s.errors;
        sleep_ms(500);
        ASSERT_TRUE(pty_send(s, "\x1b[1;2R\r"));  // a line, so the shell would read it
        EXPECT_EQ(wait_status(s), 0) << s.errors;
        int left = -1;
        ASSERT_EQ(ioctl(s.slave_for_termios, FIONREAD, &left), 0);
        EXPECT_EQ(left, 0) << "the reply is left for the shell";
        EXPECT_TRUE(modes_as_before(s));
    }
    {
        // As over ssh: the door is gone before the reverse video's reply comes.
        SCOPED_TRACE("try whose door ends at once, a reply 50 ms later");
        temp_dir bin;
        const std::string console = console_with_door(bin, "exit 0\n");
        pty_session s;
        ASSERT_TRUE(start_console(s, console, {"try", EXAMPLES}, {"PATH=/usr/bin:/bin"}))
            << s.failure;
        ASSERT_TRUE(pty_read_until(s, "\x1b[?5$p", 5000)) << s.output << s.errors;
        sleep_ms(50);
        ASSERT_TRUE(pty_send(s, "\x1b[?5;2$y\r"));
        EXPECT_EQ(wait_status(s), 0) << s.errors;
        int left = -1;
        ASSERT_EQ(ioctl(s.slave_for_termios, FIONREAD, &left), 0);
        EXPECT_EQ(left, 0) << "the reply is left for the shell";
        EXPECT_TRUE(modes_as_before(s));
    }
    {
        SCOPED_TRACE("standard output written only");
        pty_session s;
        pty_options options;
        options.env_extra = {"LC_ALL=C"};
        ASSERT_TRUE(pty_start(
            s, {"/bin/sh", "-c", "exec \"$0\" check \"$1\" >/dev/tty", SYSOP, sample}, options))
            << s.failure;
        EXPECT_EQ(wait_status(s), 0) << s.errors;
        EXPECT_EQ(s.output.find("\x1b[6n"), std::string::npos);
        EXPECT_NE(s.output.find(": holds on a caller's screen"), std::string::npos) << s.output;
    }
}
