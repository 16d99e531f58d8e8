// Whole visits against the fake platform: each stage's ending, its message and its status.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "flow/flow.h"
#include "tests/support/expected_bytes.h"
#include "tests/support/fake_platform.h"
#include "tests/support/test_files.h"

namespace {

std::string drop_lines(const std::string& data_dir, const std::string& line14 = "1") {
    std::string bytes;
    for (int n = 1; n <= 24; ++n) {
        const std::string line = n == 1    ? "2"
                                 : n == 14 ? line14
                                 : n == 18 ? data_dir
                                 : n == 22 ? "Head"
                                           : "x";
        bytes += line + "\r\n";
    }
    return bytes;
}

// A host directory, and a visit run in it against a fresh fake with the given keys and
// arguments; `set_up` changes the fake after its reset, before the visit starts.
struct visit_fixture {
    temp_dir dir;
    std::string drop;
    // Kept from one run to the next; left empty, the fake stays as the reset made it.
    std::function<void()> set_up;
    visit_records records{};
    visit_fixture() {
        drop = dir.write("DROP.TXT", drop_lines(dir.path));
        dir.write("USER.LST", std::string(3 * 1024, '\0'));
        dir.write("PLOVEN.ANS", "ART");
    }
    int run(std::deque<fake_key> keys, std::vector<std::string> args = {}) {
        // The reset has to come first, or it would wipe the keys and whatever set_up changes.
        fake_reset();
        fake.keys = std::move(keys);
        if (set_up) set_up();
        // No argument names the screen file, so the visit has to run from the directory that holds
        // it.
        working_dir inside(dir.path);
        std::vector<const char*> argv = {"ploven", drop.c_str()};
        // These pointers borrow from drop and args, which both outlive the call below.
        for (const std::string& a : args) argv.push_back(a.c_str());
        records = visit_records{};
        return run_program(int(argv.size()), argv.data(), scripted_dos(), records);
    }
};

}  // namespace

TEST(Flow, NoArgumentShowsTheUsage) {
    fake_reset();
    const char* argv[] = {"ploven"};
    visit_records records{};
    EXPECT_EQ(run_program(1, argv, scripted_dos(), records), STATUS_NOT_RUN);
    EXPECT_EQ(fake.output, USAGE);
    EXPECT_TRUE(fake.events.empty());  // not even a multitasker check
}

TEST(Flow, ADropFileThatCannotBeOpenedFailsBeforeTheQuestion) {
    temp_dir dir;
    // The first path does not exist and holds a per-cent sign, which must come out as written and
    // not act as a format; the second is a directory, refused with the same message.
    for (const std::string& path : {dir.path + "100%s.SYS", dir.path}) {
        SCOPED_TRACE(path);
        fake_reset();
        const char* argv[] = {"ploven", path.c_str()};
        visit_records records{};
        EXPECT_EQ(run_program(2, argv, scripted_dos(), records), STATUS_FAILED);
        EXPECT_EQ(fake.output, "\r\n## Error:  unable to read data from " + path + ". \r\n");
    }
}

TEST(Flow, NoAnsiLeavesSilently) {
    visit_fixture v;
    v.dir.write("DROP.TXT", drop_lines(v.dir.path, "0"));
    EXPECT_EQ(v.run({{0, 'y'}}), STATUS_NOT_RUN);
    EXPECT_EQ(fake.output, "");
    // The y is still queued, so the visit ended before any key was read.
    EXPECT_EQ(fake.keys.size(), 1u);
}

TEST(Flow, TheAnswerToTheQuestion) {
    struct row {
        const char* name;
        std::deque<fake_key> keys;
        bool shows;
        // Keys after the deciding one stay queued: in the first row n is read and y remains. After
        // a yes the k is used up too, as it ends the wait at the statistics screen.
        std::size_t keys_left;
    } const rows[] = {
        {"n", {{0, 'n'}, {0, 'y'}}, false, 1},
        {"N", {{0, 'N'}}, false, 0},
        {"Enter", {{0, '\r'}}, false, 0},
        {"hang-up", {}, false, 0},
        {"other keys ignored, then no",
         {{0, 'x'}, {0, 3}, {0, '\n'}, {0, ' '}, {0, 'n'}},
         false,
         0},
        {"y", {{0, 'y'}, {0, 'k'}}, true, 0},
        {"Y after others", {{0, 'q'}, {0, 'Y'}, {0, 'k'}}, true, 0},
    };
    visit_fixture v;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(v.run(r.keys), STATUS_DONE);
        // Fatal on a mismatch, because the substr below throws if the output is shorter than the
        // question.
        ASSERT_EQ(fake.output.substr(0, QUESTION.size()), QUESTION);
        const std::string after = fake.output.substr(QUESTION.size());
        if (r.shows) {
            // Seven bytes: four of the clear sequence and three of ART.
            EXPECT_EQ(after.substr(0, 7), "\x1b[2JART");
            EXPECT_EQ(after.substr(after.size() - 4), "\x1b[2J");
        } else {
            EXPECT_EQ(after, "\r\n\r\n");  // exactly two line feeds
        }
        EXPECT_EQ(fake.keys.size(), r.keys_left);
    }
}

TEST(Flow, ArgumentsAfterTheFirstAreIgnored) {
    visit_fixture v;
    EXPECT_EQ(v.run({{0, 'n'}}, {"--help", "/nowhere"}), STATUS_DONE);
    EXPECT_EQ(fake.output, QUESTION + "\r\n\r\n");
}

TEST(Flow, GivesUpTimeBeforeEachKeyOfTheQuestion) {
    visit_fixture v;
    v.set_up = [] { fake.dos.major = 20; };  // OS/2 alone: a plain release before each read
    EXPECT_EQ(v.run({{0, 'x'}, {0, 'n'}}), STATUS_DONE);
    // Detection logs events of its own first, so the last four are compared: a release and a read
    // for x, then the same for n.
    const std::vector<std::string> tail(fake.events.end() - 4, fake.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"int2f 1680", "read_key", "int2f 1680", "read_key"}));
}

TEST(Flow, AMissingUserFileNamesTheDataDirectory) {
    visit_fixture v;
    std::filesystem::remove(v.dir.path + "USER.LST");
    EXPECT_EQ(v.run({{0, 'y'}}), STATUS_FAILED);
    // The error follows the question with no clear between them, so the user list is read before
    // the screen is touched.
    EXPECT_EQ(fake.output, QUESTION + "\r\n## Error:  unable to read data from " + v.dir.path +
                               "USER.LST. \r\n");
}

TEST(Flow, AMissingScreenFileIsReportedAfterTheClear) {
    visit_fixture v;
    std::filesystem::remove(v.dir.path + "PLOVEN.ANS");
    EXPECT_EQ(v.run({{0, 'y'}}), STATUS_FAILED);
    EXPECT_EQ(fake.output, QUESTION + "\x1b[2J\r\n## Error:  unable to display PLOVEN.ANS. \r\n");
}

TEST(Flow, ARefusedScreenBufferIsTheScreenFilesFailure) {
    visit_fixture v;
    v.set_up = [] { fake.refuse_memory = true; };
    EXPECT_EQ(v.run({{0, 'y'}}), STATUS_FAILED);
    EXPECT_EQ(fake.output, QUESTION +
                               "\x1b[2J\r\ncannot allocate memory\r\n"
                               "\r\n## Error:  unable to display PLOVEN.ANS. \r\n");
}

TEST(Flow, AVisitFillsTheRecords) {
    visit_fixture v;
    std::string users(3 * 1024, '\0');
    // The name sits at the very start of the record, which is why it is read back from offset 0
    // below.
    users.replace(2 * 1024, 4, "Bea");
    v.dir.write("USER.LST", users);
    EXPECT_EQ(v.run({{0, 'y'}, {0, 'k'}}), STATUS_DONE);
    EXPECT_EQ(v.records.caller.user_number, 2);
    EXPECT_EQ(std::string(v.records.caller.header_line), "Head");
    EXPECT_EQ(record_text(v.records.record, 0), "Bea");
    EXPECT_NE(fake.output.find("\x1b[4;57HBea #2"), std::string::npos);
}
