// The animated prompt on the fake clock: what one pass writes and waits, and when the key ends it.
#include <gtest/gtest.h>

#include "multitask/multitask.h"
#include "screen/key_wait.h"
#include "screen/terminal.h"
#include "tests/support/expected_bytes.h"
#include "tests/support/fake_platform.h"

namespace {

constexpr unsigned PASS_MS = 11 * WAITS_PER_CHARACTER * FRAME_MS;

}  // namespace

TEST(KeyWait, AKeyWaitingOnEntryPaintsNoPrompt) {
    fake_reset();
    fake.keys = {{0, 'x'}};
    wait_for_key({&scripted_dos(), 0});
    EXPECT_EQ(fake.output, TO_PROMPT + GREY);
    EXPECT_TRUE(fake.keys.empty());
}

TEST(KeyWait, OnePassThenTheKey) {
    fake_reset();
    fake.keys = {{1, 'x'}};
    wait_for_key({&scripted_dos(), 0});
    EXPECT_EQ(fake.output, TO_PROMPT + one_pass() + GREY);
    EXPECT_EQ(count_events("wait 18"), 77);
    EXPECT_EQ(fake.now_ms, PASS_MS);
}

TEST(KeyWait, AKeyMidPassLetsThePassFinish) {
    for (unsigned passes : {1u, 2u, 3u}) {
        SCOPED_TRACE(passes);
        fake_reset();
        fake.keys = {{PASS_MS * (passes - 1) + PASS_MS / 2, 'x'}};
        wait_for_key({&scripted_dos(), 0});
        EXPECT_EQ(fake.now_ms, PASS_MS * passes);
        EXPECT_EQ(count_events("wait 18"), int(77 * passes));
        EXPECT_EQ(count_events("read_key"), 1);
        // Whole passes only, and the prompt left grey after the key.
        std::string passes_shown;
        for (unsigned i = 0; i < passes; ++i) passes_shown += one_pass();
        EXPECT_EQ(fake.output, TO_PROMPT + passes_shown + GREY);
    }
}

TEST(KeyWait, GivesUpTimeOncePerCharacter) {
    fake_reset();
    fake.keys = {{1, 'x'}};
    wait_for_key({&scripted_dos(), MT_WINDOWS});
    EXPECT_EQ(count_events("int2f 1680"), 11);
    EXPECT_EQ(fake.events[1], "int2f 1680");  // before the first frame's wait
    EXPECT_EQ(fake.events[2], "wait 18");
}

TEST(KeyWait, KeysPressedDuringThePassAreDroppedWithTheOneThatEndsIt) {
    fake_reset();
    fake.keys = {{PASS_MS / 3, 0x1b}, {PASS_MS / 3, '['}, {PASS_MS / 2, 'x'}, {PASS_MS * 3, 'y'}};
    wait_for_key({&scripted_dos(), 0});
    EXPECT_EQ(fake.now_ms, PASS_MS);
    ASSERT_EQ(fake.keys.size(), 1u);  // a key pressed after the exit is the host's
    EXPECT_EQ(fake.keys.front().key, 'y');
    EXPECT_EQ(fake.events.back(), "discard_waiting_keys");
}

// A frame is its text and then the cursor back over it; a text too long to be gathered with its
// sequence goes out the same.
TEST(KeyWait, AFrameIsItsTextThenTheCursorBackOverIt) {
    const std::string long_text(40, '*');
    const struct {
        std::string text, sent;
    } cases[] = {
        {"|", "|\x1b[1D"},
        {"press a key", "press a key\x1b[11D"},
        {long_text, long_text + "\x1b[40D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fake_reset();
        write_then_back(c.text);
        EXPECT_EQ(fake.output, c.sent);
    }
}
