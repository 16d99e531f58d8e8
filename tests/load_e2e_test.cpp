// A busy host: a hundred visits at once, each under its own terminal with its own host files.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/e2e_support.h"

namespace {

// Starts all the visits before answering any, then takes them through the question, the prompt and
// the key in step, so that they overlap, and compares each one's full output.
constexpr int VISITS = 100;
constexpr int PASSES_BEFORE_KEY = 3;

struct visit {
    sample_host host;
    pty_session session;
};

}  // namespace

TEST(LoadEndToEnd, AHundredVisitsAtOnceAreEachExactlyRight) {
    // Under the emulator a sanitized door holds about 460 MB: a hundred of them are more than a
    // machine has.
    if (PLOVEN_SANITIZED && door_emulated())
        GTEST_SKIP() << "a hundred sanitized doors do not fit in the emulator's memory";
    std::vector<std::unique_ptr<visit>> visits;
    for (int i = 0; i < VISITS; ++i) {
        auto& v = *visits.emplace_back(std::make_unique<visit>());
        ASSERT_TRUE(start_ploven(v.session, {v.host.drop()}, v.host.dir.path)) << v.session.failure;
    }
    for (auto& v : visits) {
        ASSERT_TRUE(pty_read_until(v->session, QUESTION, 20000)) << v->session.failure;
        ASSERT_TRUE(pty_send(v->session, "y"));
    }
    for (auto& v : visits)
        for (int pass = 0; pass < PASSES_BEFORE_KEY; ++pass)
            ASSERT_TRUE(pty_read_until(v->session, RED_PROMPT, 30000));
    for (auto& v : visits) ASSERT_TRUE(pty_send(v->session, "k"));
    for (int i = 0; i < VISITS; ++i) {
        SCOPED_TRACE(i);
        pty_session& s = visits[i]->session;
        EXPECT_EQ(wait_status(s, 30000), 0);
        const int passes = passes_shown(s.output);
        EXPECT_GE(passes, PASSES_BEFORE_KEY);
        EXPECT_EQ(s.output, expected_sample_visit(s.output, passes));
    }
}
