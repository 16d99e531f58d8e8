// The template reaches the caller byte for byte (LF as CR LF), but for a trailing SAUCE record;
// a file that cannot be opened or a buffer that cannot be had fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "screen/screen_file.h"
#include "tests/support/fake_platform.h"
#include "tests/support/sauce_record.h"
#include "tests/support/test_files.h"

namespace {

// The block is the five bytes COMNT and then 64 bytes a line, so two lines make 133 bytes. The
// fourth argument of sauce_record is the number of lines it claims; one row has them disagree, and
// there everything is sent as art.
std::string comment_block(int lines) { return "COMNT" + std::string(64 * lines, 'c'); }

}  // namespace

TEST(ScreenFile, SendsTheArtAsItStands) {
    std::string large, large_sent;  // lines across the edges of the pieces
    for (int i = 0; i < 700; ++i) {
        large += "line " + std::to_string(i) + "\n";
        large_sent += "line " + std::to_string(i) + "\r\n";
    }
    struct row {
        const char* name;
        std::string file;
        std::string sent;
    } const rows[] = {
        {"empty", "", ""},
        {"bare LF", "a\nb\n", "a\r\nb\r\n"},
        {"CR LF", "a\r\nb", "a\r\r\nb"},
        {"Ctrl-Z and what follows",
         "art\x1a"
         "after",
         "art\x1a"
         "after"},
        {"ends in its own colour", "x\x1b[44m", "x\x1b[44m"},
        {"SAUCE record", "art\x1a" + sauce_record(0, 0), "art"},
        {"SAUCE with comments", "art\x1a" + comment_block(2) + sauce_record(0, 0, 0, 2), "art"},
        {"SAUCE alone after Ctrl-Z", "\x1a" + sauce_record(0, 0), ""},
        {"SAUCE without Ctrl-Z is art", "art" + sauce_record(0, 0), "art" + sauce_record(0, 0)},
        {"comment count that does not match",
         "art\x1a" + comment_block(1) + sauce_record(0, 0, 0, 2),
         "art\x1a" + comment_block(1) + sauce_record(0, 0, 0, 2)},
        {"comment block without its Ctrl-Z", "art" + comment_block(1) + sauce_record(0, 0, 0, 1),
         "art" + comment_block(1) + sauce_record(0, 0, 0, 1)},
        {"SAUCE id not at the very end", "art\x1a" + sauce_record(0, 0) + "x",
         "art\x1a" + sauce_record(0, 0) + "x"},
        {"larger than a piece, with SAUCE",
         large + "\x1a" + comment_block(1) + sauce_record(0, 0, 0, 1), large_sent},
    };
    temp_dir dir;
    working_dir inside(dir.path);
    // In one buffer, and in pieces where the buffer is refused (as on DOS beyond 64 KiB).
    for (const bool in_pieces : {false, true}) {
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (in_pieces ? ", in pieces" : ", in one buffer"));
            // The output is compared whole, so each row has to start from an empty one. The limit
            // is set after the reset, so that the reset cannot undo it.
            fake_reset();
            if (in_pieces) fake.buffer_limit = 0;
            dir.write(SCREEN_FILE, r.file);
            EXPECT_TRUE(show_screen_file(SCREEN_FILE));
            EXPECT_EQ(fake.output, r.sent);
            EXPECT_EQ(fake.buffers_held, 0);
            // Shows which path ran: a full piece of 2048 bytes is copied only when the buffer is
            // refused and the file is longer than that. Only the last row is; the others stay
            // below 300 bytes.
            EXPECT_EQ(count_events("pieces_copy 2048") > 0, in_pieces && r.file.size() > 2048);
        }
    }
}

TEST(ScreenFile, FoundWhateverTheCaseOfItsName) {
    temp_dir dir;
    working_dir inside(dir.path);
    dir.write("ploven.ans", "lower");
    fake_reset();
    EXPECT_TRUE(show_screen_file(SCREEN_FILE));
    EXPECT_EQ(fake.output, "lower");
}

TEST(ScreenFile, FailsWhenItCannotBeOpened) {
    temp_dir dir;
    working_dir inside(dir.path);
    fake_reset();
    EXPECT_FALSE(show_screen_file(SCREEN_FILE));
    // A directory under the same name is a second way to fail, as some systems let it be opened
    // and refuse only the read. The output is checked once, after both calls.
    std::filesystem::create_directory(dir.path + SCREEN_FILE);
    EXPECT_FALSE(show_screen_file(SCREEN_FILE));
    EXPECT_EQ(fake.output, "");
}

TEST(ScreenFile, ARefusedBufferSaysSoAndFails) {
    temp_dir dir;
    working_dir inside(dir.path);
    dir.write(SCREEN_FILE, "art");
    fake_reset();
    // Unlike a buffer_limit of 0, which still lets the art through in pieces, this leaves no way
    // to send it: the caller gets the message and none of the art.
    fake.refuse_memory = true;
    EXPECT_FALSE(show_screen_file(SCREEN_FILE));
    EXPECT_EQ(fake.output, "\r\ncannot allocate memory\r\n");
    EXPECT_EQ(fake.buffers_held, 0);
}
