// `ploven-sysop check`: small templates, each with the finding it must bring, the sample
// template clean, and the command's output and exit status.
#include <gtest/gtest.h>

#include "sysop/check.h"
#include "tests/sysop_support.h"

namespace {

std::string sample() { return read_file(EXAMPLES + "PLOVEN.ANS"); }

std::string rows_of(int count, const std::string& row) {
    std::string art = "\x1b[H";
    for (int i = 0; i < count; ++i) art += row + (i + 1 < count ? "\r\n" : "");
    return art;
}

// A SAUCE record: 128 bytes, the art's width at 96 and height at 98.
std::string sauce(int width, int height) {
    std::string record = "SAUCE00" + std::string(121, ' ');
    record[96] = char(width), record[97] = char(width >> 8);
    record[98] = char(height), record[99] = char(height >> 8);
    record[104] = 0;  // no comment lines
    return record;
}

std::string describe(const template_check& check) {
    std::string all;
    for (const finding& f : check.findings)
        all += std::to_string(f.row) + ":" + std::to_string(f.column) + ": " +
               severity_name(f.level) + ": " + f.text + "\n";
    return all;
}

}  // namespace

TEST(SysopCheck, EachFaultyTemplateBringsItsFinding) {
    const std::string box = "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97";  // a frame's top in UTF-8
    struct row {
        const char* name;
        std::string art;
        int row, column;
        severity level;
        std::string text;
        bool breaks;
    } const rows[] = {
        {"rows of 80 columns ended by CR LF", rows_of(23, std::string(80, '\xdb')), 1, 80,
         severity::error,
         "column 80, then a line end: terminals that wrap at once go down two rows", true},
        {"the same rows scroll where the wrap comes at once", rows_of(23, std::string(80, 'x')), 12,
         1, severity::error, "scrolls 22 times on terminals that wrap at once", true},
        {"text past column 80", "\x1b[5;79Habc", 5, 80, severity::error,
         "text goes on past column 80", true},
        {"saved as UTF-8", "\x1b[H" + box + box, 1, 1, severity::error,
         "saved as UTF-8: 6 box and block characters", true},
        {"59 rows of art", rows_of(59, "art"), 24, 1, severity::error,
         "scrolls 35 times on every terminal", true},
        {"text in the prompt area", sample() + "\x1b[24;40Hhi", 24, 40, severity::error,
         "the prompt's place (row 24, columns 37 to 47) is not blank", true},
        {"a missing label", sample() + "\x1b[8;1H\x1b[K", 8, 57, severity::warning,
         "no label ends in column 56", false},
        {"a figure with no room", sample() + "\x1b[8;60H|", 8, 57, severity::error,
         "3 columns free; the figure takes up to 5", true},
        {"a date with no room", sample() + "\x1b[3;60H|", 3, 46, severity::error,
         "14 columns free; the figure takes up to 24", true},
        {"a text with no room", sample() + "\x1b[7;57H|", 7, 57, severity::error,
         "no room for a text", true},
        {"a SAUCE record, left off", sample() + "\x1a" + sauce(80, 23), 23, 80, severity::note,
         "a SAUCE record (80 columns, 23 rows) follows; the door leaves it off", false},
        {"a SAUCE record of too many rows", sample() + "\x1a" + sauce(80, 50), 23, 80,
         severity::warning, "the SAUCE record says the art is 50 rows high", false},
        {"a SAUCE record with no byte 26", "\x1b[H" + sauce(80, 1), 2, 45, severity::warning,
         "a SAUCE record without a byte 26 before it is sent as text", true},  // and it wraps
        {"NUL bytes", std::string("\x1b[2;3Hx\0\0", 9), 2, 4, severity::warning, "2 NUL bytes",
         false},
        {"a byte 26 that is sent",
         "\x1b[2;3H\x1a"
         "after",
         2, 3, severity::warning, "a byte 26 is sent", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const template_check check = check_template(r.art);
        bool found = false;
        for (const finding& f : check.findings)
            found |= f.row == r.row && f.column == r.column && f.level == r.level &&
                     f.text.find(r.text) != std::string::npos;
        EXPECT_TRUE(found) << describe(check);
        EXPECT_EQ(breaks(check), r.breaks) << describe(check);
    }
}

TEST(SysopCheck, TheSampleTemplateIsCleanAndItsTextsGetTheirFreeWidth) {
    const template_check check = check_template(sample());
    EXPECT_FALSE(breaks(check));
    std::string notes;
    for (const finding& f : check.findings) {
        EXPECT_EQ(f.level, severity::note) << describe(check);
        notes += std::to_string(f.row) + ":" + std::to_string(f.column) + " " + f.text + "\n";
    }
    // The header line, the name, the location and the computer: up to the frame at column 79.
    EXPECT_EQ(notes,
              "2:46 33 columns free for a text from the record\n"
              "4:57 22 columns free for a text from the record\n"
              "7:57 22 columns free for a text from the record\n"
              "12:57 22 columns free for a text from the record\n");
}

TEST(SysopCheck, TheCommandPrintsFindingsAndThePictureAndSaysByItsStatus) {
    temp_dir dir;
    const std::string faulty = dir.write("faulty.ans", sample() + "\x1b[24;40Hhi");
    struct row {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string output;  // a line it must hold
        bool picture;
    } const rows[] = {
        {"the sample",
         {"check", EXAMPLES + "PLOVEN.ANS"},
         0,
         EXAMPLES + "PLOVEN.ANS: holds on a caller's screen\r\n",
         true},
        {"a faulty template, quietly",
         {"check", "-q", faulty},
         1,
         faulty + ":24:40: error: the prompt's place",
         false},
        {"a missing template", {"check", dir.path + "none.ans"}, 2, "", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        pty_session s;
        ASSERT_TRUE(start_sysop(s, r.args)) << s.failure;
        EXPECT_EQ(wait_status(s), r.status) << s.output << s.errors;
        EXPECT_NE(s.output.find(r.output), std::string::npos) << s.output;
        // The picture: the rulers, then each row with the template's frame in UTF-8.
        EXPECT_EQ(s.output.find("12345678901234567890") != std::string::npos, r.picture);
        EXPECT_EQ(s.output.find(" 1  \xe2\x95\x94") != std::string::npos, r.picture);
    }
}
