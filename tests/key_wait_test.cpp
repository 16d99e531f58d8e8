// The animated prompt on the fake clock: what one pass writes and waits, and when the key ends it.
#include <gtest/gtest.h>

#include "multitask/multitask.h"
#include "screen/key_wait.h"
#include "tests/fake_platform.h"

namespace {

constexpr unsigned PASS_MS = 11 * 7 * 18;

// The bytes of one pass: red prompt, back, grey, then each character spun and written.
std::string one_pass() {
    std::string bytes = "\x1b[0m\x1b[31mpress a key\x1b[11D\x1b[0m\x1b[1;30m";
    for (char c : std::string("press a key")) {
        for (const char* glyph : {"|", "/", "-", "/", "|"}) bytes += std::string(glyph) + "\x1b[1D";
        bytes += c;
    }
    return bytes + "\x1b[11D";
}

}  // namespace

TEST(KeyWait, AKeyWaitingOnEntryPaintsNoPrompt) {
    fake_reset();
    fake.keys = {{0, 'x'}};
    wait_for_key(scripted_dos(), 0);
    EXPECT_EQ(fake.output, "\x1b[24;37H\x1b[0m\x1b[1;30m");
    EXPECT_TRUE(fake.keys.empty());
}

TEST(KeyWait, OnePassThenTheKey) {
    fake_reset();
    fake.keys = {{1, 'x'}};
    wait_for_key(scripted_dos(), 0);
    EXPECT_EQ(fake.output, "\x1b[24;37H" + one_pass() + "\x1b[0m\x1b[1;30m");
    EXPECT_EQ(count_events("wait 18"), 77);
    EXPECT_EQ(fake.now_ms, PASS_MS);
}

TEST(KeyWait, AKeyMidPassLetsThePassFinish) {
    for (unsigned passes : {1u, 2u, 3u}) {
        SCOPED_TRACE(passes);
        fake_reset();
        fake.keys = {{PASS_MS * (passes - 1) + PASS_MS / 2, 'x'}};
        wait_for_key(scripted_dos(), 0);
        EXPECT_EQ(fake.now_ms, PASS_MS * passes);
        EXPECT_EQ(count_events("wait 18"), int(77 * passes));
        EXPECT_EQ(count_events("read_key"), 1);
        // The prompt stands grey: the last thing written is the grey colour after the key.
        EXPECT_EQ(fake.output.substr(fake.output.size() - 11), "\x1b[0m\x1b[1;30m");
    }
}

TEST(KeyWait, GivesUpTimeOncePerCharacter) {
    fake_reset();
    fake.keys = {{1, 'x'}};
    wait_for_key(scripted_dos(), MT_WINDOWS);
    EXPECT_EQ(count_events("int2f 1680"), 11);
    EXPECT_EQ(fake.events[1], "int2f 1680");  // before the first frame's wait
    EXPECT_EQ(fake.events[2], "wait 18");
}

TEST(KeyWait, AHangUpEndsTheWaitLikeAKey) {
    fake_reset();  // no keys at all: input has ended
    wait_for_key(scripted_dos(), 0);
    EXPECT_EQ(fake.output, "\x1b[24;37H\x1b[0m\x1b[1;30m");
}
