// Whole visits of the built program under a real pseudo-terminal and on pipes: the exact bytes,
// the exit status, the terminal's modes afterwards, and the screen as a terminal renders it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/e2e_support.h"
#include "tests/support/vterm_screen.h"

TEST(VisitEndToEnd, AWholeVisitSendsExactlyTheseBytes) {
    for (bool pipes : {false, true}) {
        SCOPED_TRACE(pipes ? "pipes" : "pty");
        pty_session s;
        ASSERT_TRUE(start_ploven(s, {"dropfile.txt"}, EXAMPLES, pipes)) << s.failure;
        ASSERT_TRUE(visit_one_pass(s)) << s.failure;
        EXPECT_EQ(wait_status(s), 0);
        // The key goes out during the first pass; a test machine slow enough to miss it sees a
        // second pass, which must be byte for byte the same.
        const int passes = passes_shown(s.output);
        EXPECT_GE(passes, 1);
        EXPECT_EQ(s.output, expected_sample_visit(s.output, passes));
    }
}

TEST(VisitEndToEnd, TheTerminalIsGivenBackAsItWas) {
    for (const char* answer : {"y", "n"}) {
        SCOPED_TRACE(answer);
        pty_session s;
        ASSERT_TRUE(start_ploven(s, {"dropfile.txt"}, EXAMPLES)) << s.failure;
        ASSERT_TRUE(pty_read_until(s, QUESTION, 5000));
        termios during{};
        ASSERT_TRUE(pty_get_termios(s, during));
        EXPECT_FALSE(during.c_lflag & (ECHO | ICANON | ISIG));
        EXPECT_FALSE(during.c_oflag & OPOST);
        EXPECT_FALSE(during.c_iflag & ICRNL);
        ASSERT_TRUE(pty_send(s, answer));
        if (answer[0] == 'y') {
            ASSERT_TRUE(pty_read_until(s, RED_PROMPT, 5000) && pty_send(s, "k"));
        }
        EXPECT_EQ(wait_status(s), 0);
        termios after{};
        ASSERT_TRUE(pty_get_termios(s, after));
        EXPECT_EQ(termios_diff(s.termios_before, after), "");
    }
}

TEST(VisitEndToEnd, TheQuestionReachesACallerOnPipesBeforeAnyKey) {
    pty_session s;
    ASSERT_TRUE(start_ploven(s, {"dropfile.txt"}, EXAMPLES, true)) << s.failure;
    EXPECT_TRUE(pty_read_until(s, QUESTION, 5000)) << s.output;
    ASSERT_TRUE(pty_send(s, "\r"));
    EXPECT_EQ(wait_status(s), 0);
    EXPECT_EQ(s.output, QUESTION + "\r\n\r\n");
}

TEST(VisitEndToEnd, ShortEndings) {
    temp_dir dir;
    dir.write("noansi.txt", "1\r\n" + std::string(12, '\n') + "0\r\n");  // line 14 is "0"
    struct row {
        const char* name;
        std::vector<std::string> args;
        std::string keys;
        std::string output;
        int status;
    } const rows[] = {
        {"no argument", {}, "", USAGE, 1},
        {"no ANSI", {dir.path + "noansi.txt"}, "", "", 1},
        {"no such drop file",
         {dir.path + "none.txt"},
         "",
         "\r\n## Error:  unable to read data from " + dir.path + "none.txt. \r\n",
         2},
        {"keys ignored, then no", {"dropfile.txt"}, "x\x03 \nq\r", QUESTION + "\r\n\r\n", 0},
        {"n, and later arguments ignored",
         {"dropfile.txt", "extra"},
         "n",
         QUESTION + "\r\n\r\n",
         0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        pty_session s;
        ASSERT_TRUE(start_ploven(s, r.args, EXAMPLES)) << s.failure;
        if (!r.keys.empty()) {
            ASSERT_TRUE(pty_read_until(s, QUESTION, 5000));
            ASSERT_TRUE(pty_send(s, r.keys));
        }
        EXPECT_EQ(wait_status(s), r.status);
        EXPECT_EQ(s.output, r.output);
    }
}

TEST(VisitEndToEnd, TheFiguresLandRightBehindTheirLabels) {
    pty_session s;
    ASSERT_TRUE(start_ploven(s, {"dropfile.txt"}, EXAMPLES)) << s.failure;
    ASSERT_TRUE(visit_one_pass(s)) << s.failure;
    ASSERT_EQ(wait_status(s), 0);
    const std::size_t shown = s.output.rfind("\x1b[2J");
    ASSERT_NE(shown, std::string::npos);

    vterm_screen art, visit;
    screen_feed(art, "\x1b[2J" + as_sent(read_file(EXAMPLES + "PLOVEN.ANS")));
    screen_feed(visit, s.output.substr(QUESTION.size(), shown - QUESTION.size()));

    std::vector<shown_figure> figures = sample_figures(date_shown(s.output));
    figures.push_back({37, 24, "press a key"});
    std::vector<std::string> expected_rows;
    for (int row = 1; row <= 24; ++row) expected_rows.push_back(screen_row_text(art, row));
    for (const shown_figure& f : figures) {
        SCOPED_TRACE(f.text);
        const std::string under = screen_text_at(art, f.row, f.column, int(f.text.size()));
        EXPECT_EQ(under, std::string(f.text.size(), ' ')) << "the template has art in the cell";
        if (f.row != 24) {
            EXPECT_NE(screen_text_at(art, f.row, f.column - 1, 1), " ") << "no label before it";
            EXPECT_TRUE(cell_is_red(visit, f.row, f.column));
        }
        expected_rows[f.row - 1].replace(f.column - 1, f.text.size(), f.text);
    }
    // Everything else on the screen is the template's, untouched.
    for (int row = 1; row <= 24; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(screen_row_text(visit, row), expected_rows[row - 1]);
    }
}

TEST(VisitEndToEnd, ATemplateTooLargeForMemoryIsReported) {
    // The user-mode emulator ignores the address-space limit: the door would send the whole
    // template, and the test would hold it.
    if (door_emulated()) GTEST_SKIP() << "the emulator ignores ulimit -v";
    // Sparse templates against a 256 MiB limit: neither their mapping nor a buffer can be had,
    // for real. The sanitizers reserve more address space than that, so there their allocator
    // sets the limit, which binds the buffer only: the file is held open for writing meanwhile,
    // so the door gets no lease to map it under and takes the buffer. Past 2 GiB and past 4 GiB
    // the file is sized by 64-bit offsets, and past 4 GiB it is more than a 32-bit program's
    // memory holds.
    const std::string limit =
        PLOVEN_SANITIZED
            ? "export ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=256"
            : "ulimit -v 262144";
    for (const std::uintmax_t gib : {1, 3, 5}) {
        SCOPED_TRACE(std::to_string(gib) + " GiB");
        sample_host host;
        const std::string path = host.dir.write("PLOVEN.ANS", "");
        std::filesystem::resize_file(path, gib << 30);
        const int writer = PLOVEN_SANITIZED ? ::open(path.c_str(), O_WRONLY) : -1;
        pty_session s;
        pty_options options;
        options.cwd = host.dir.path;
        std::vector<std::string> argv = {"/bin/sh", "-c", limit + " && exec \"$@\"", "sh"};
        for (const std::string& word : door_argv({"dropfile.txt"})) argv.push_back(word);
        ASSERT_TRUE(pty_start(s, argv, options)) << s.failure;
        ASSERT_TRUE(pty_read_until(s, QUESTION, 5000));
        ASSERT_TRUE(pty_send(s, "y"));
        EXPECT_EQ(wait_status(s), 2);
        EXPECT_EQ(s.output, QUESTION +
                                "\x1b[2J\r\ncannot allocate memory\r\n"
                                "\r\n## Error:  unable to display PLOVEN.ANS. \r\n");
        if (writer >= 0) ::close(writer);
    }
}

// A host that hands the door a terminal which is not the door's controlling terminal: the hang-up
// is the end of input and output, and the visit ends as on a key or a no.
TEST(VisitEndToEnd, AHangUpOfATerminalThatIsNotItsOwnEndsTheVisitWithStatus0) {
    for (bool in_key_wait : {false, true}) {
        SCOPED_TRACE(in_key_wait ? "during the key wait" : "during the question");
        pty_session s;
        pty_options options;
        options.cwd = EXAMPLES;
        options.controlling_terminal = false;
        ASSERT_TRUE(pty_start(s, door_argv({"dropfile.txt"}), options)) << s.failure;
        ASSERT_TRUE(pty_read_until(s, QUESTION, 5000));
        if (in_key_wait) {
            ASSERT_TRUE(pty_send(s, "y") && pty_read_until(s, RED_PROMPT, 5000));
        }
        ASSERT_TRUE(pty_hangup(s));
        EXPECT_EQ(wait_status(s, 5000), 0);
    }
}

// Each frame of the prompt goes out before the wait that follows it, on a terminal as on a pipe
// (where it is flushed then), so the caller sees the prompt move: a pass arrives in many pieces,
// not in blocks.
TEST(VisitEndToEnd, TheFramesReachACallerOneByOne) {
    for (bool pipes : {false, true}) {
        SCOPED_TRACE(pipes ? "pipes" : "terminal");
        pty_session s;
        ASSERT_TRUE(start_ploven(s, {"dropfile.txt"}, EXAMPLES, pipes)) << s.failure;
        ASSERT_TRUE(pty_read_until(s, QUESTION, 5000) && pty_send(s, "y"));
        ASSERT_TRUE(pty_read_until(s, RED_PROMPT, 5000));
        int pieces = 0;
        for (int i = 0; i < 40; ++i) pieces += pty_read_for(s, 30) ? 1 : 0;  // about one pass
        EXPECT_GE(pieces, 20);
        ASSERT_TRUE(pty_send(s, "k"));
        EXPECT_EQ(wait_status(s), 0);
    }
}
