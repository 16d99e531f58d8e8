// What the caller's line carries, end to end: no key the caller pressed at the statistics screen
// is left for the host, and on a pipe or a socket a large template goes out byte for byte, also
// when the file is rewritten meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/e2e_support.h"

namespace {

// What the host's next program prints before whatever it reads from the line.
const std::string HOST_READS = "[the host reads]";

struct leftover_case {
    const char* name;
    bool pipes;
    std::vector<std::string> keys;  // sent in the same pass, a moment apart
};

const leftover_case LEFTOVER_CASES[] = {
    {"an arrow key on a terminal", false, {"\x1b[A"}},
    {"two keys in one pass on a terminal", false, {"a", "b"}},
    {"an arrow key on a pipe", true, {"\x1b[A"}},
    {"two keys in one pass on a pipe", true, {"a", "b"}},
};

// The program, then a reader on the same line, as the host's next prompt would be: on a terminal
// it takes what is waiting without waiting for more; on a pipe it reads to the end.
bool start_then_read_the_line(pty_session& s, bool pipes) {
    const std::string reader = pipes ? "cat" : "stty -icanon min 0 time 0; cat";
    pty_options options;
    options.cwd = EXAMPLES;
    options.pipes = pipes;
    std::vector<std::string> argv = {
        "sh", "-c", "\"$@\"; status=$?; printf '" + HOST_READS + "'; " + reader + "; exit $status",
        "sh"};
    for (const std::string& word : door_argv({"dropfile.txt"})) argv.push_back(word);
    return pty_start(s, argv, options);
}

}  // namespace

TEST(LineEndToEnd, NoKeyPressedAtTheStatisticsScreenReachesTheHost) {
    for (const leftover_case& c : LEFTOVER_CASES) {
        SCOPED_TRACE(c.name);
        pty_session s;
        ASSERT_TRUE(start_then_read_the_line(s, c.pipes)) << s.failure;
        ASSERT_TRUE(pty_read_until(s, QUESTION, 5000) && pty_send(s, "y")) << s.failure;
        ASSERT_TRUE(pty_read_until(s, RED_PROMPT, 5000)) << s.failure;
        for (const std::string& key : c.keys) {
            ASSERT_TRUE(pty_send(s, key)) << s.failure;
            pty_read_for(s, 150);
        }
        ASSERT_TRUE(pty_read_until(s, HOST_READS, 5000)) << s.failure;
        if (c.pipes) {
            ::close(s.input);  // the end of the line: the reader stops there
            s.input = -1;
        }
        EXPECT_EQ(wait_status(s, 5000), 0);
        EXPECT_TRUE(s.output.ends_with(END_OF_VISIT + HOST_READS))
            << s.output.substr(s.output.size() - std::min<std::size_t>(s.output.size(), 40));
        EXPECT_EQ(passes_shown(s.output), 1);
    }
}

namespace {

// A little over 1 MiB, not a whole number of 512-byte blocks, with line feeds just before, on
// and after block edges, and two runs of them longer than any piece the console writes, one byte
// apart: whatever the size of its pieces, one ends between two CR LF pairs and one between the CR
// and the LF of a pair.
std::string template_with_edges() {
    std::string art;
    const std::size_t size = (1u << 20) + 37;
    art.reserve(size);
    for (std::size_t at = 0; at < size; ++at) {
        const std::size_t in_block = at % 512;
        const bool edge = in_block == 510 || in_block == 511 || in_block == 0 ||
                          at % 16384 == 16383 || (at >= 700000 && at < 701500) ||
                          (at >= 800000 && at < 870000) || (at > 870000 && at < 940001);
        art += edge ? '\n' : static_cast<char>('!' + at % 90);
    }
    return art;
}

}  // namespace

TEST(LineEndToEnd, ALargeTemplateOnAPipeOrASocketArrivesByteForByte) {
    sample_host host;
    const std::string art = template_with_edges();
    host.dir.write("PLOVEN.ANS", art);
    // The sample visit's bytes, with this template in place of the sample one.
    const std::string sample_art = as_sent(read_file(EXAMPLES + "PLOVEN.ANS"));
    const std::string head = QUESTION + "\x1b[2J";
    for (bool socket : {false, true}) {
        SCOPED_TRACE(socket ? "socket" : "pipe");
        pty_session s;
        ASSERT_TRUE(start_ploven(s, {host.drop()}, host.dir.path, !socket, socket)) << s.failure;
        ASSERT_TRUE(visit_one_pass(s)) << s.failure;
        ASSERT_EQ(wait_status(s, 10000), 0);
        std::string expected = expected_sample_visit(s.output, 1);
        ASSERT_TRUE(expected.starts_with(head + sample_art));
        expected.replace(head.size(), sample_art.size(), as_sent(art));
        EXPECT_TRUE(s.output == expected)
            << "the bytes differ from " << s.output.size() << " vs " << expected.size();
    }
}

// The door holds a large template as the file's own pages; a sysop who rewrites the file while it
// goes out to a caller who reads slowly must neither crash that visit (a shortened file's pages
// fault) nor change what it sends: the caller gets the template as it was when it was opened.
TEST(LineEndToEnd, ATemplateRewrittenWhileItGoesOutIsSentAsItWas) {
    sample_host host;
    const std::string art = template_with_edges() + template_with_edges();
    const std::string path = host.dir.write("PLOVEN.ANS", art);
    pty_session s;
    ASSERT_TRUE(start_ploven(s, {host.drop()}, host.dir.path, true)) << s.failure;
    ASSERT_TRUE(pty_read_until(s, QUESTION, 5000)) << s.failure;
    ASSERT_TRUE(pty_send(s, "y")) << s.failure;
    // Not read further: the door is held in its writes, far from the template's end.
    ASSERT_TRUE(pty_read_until(s, "\x1b[2J", 5000)) << s.failure;
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    ASSERT_TRUE(pty_read_until(s, "press a key", 20000)) << s.failure;
    ASSERT_TRUE(pty_send(s, " ")) << s.failure;
    ASSERT_EQ(wait_status(s, 10000), 0);
    const std::string sent = "\x1b[2J" + as_sent(art) + "\x1b[0m";
    EXPECT_NE(s.output.find(sent), std::string::npos) << "the template went out changed";
}
