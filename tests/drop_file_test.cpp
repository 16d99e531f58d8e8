// The drop file's two passes on whole files, including the odd line counts that bounded reads
// give for long lines, five-digit user numbers, Ctrl-Z and missing lines.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "hostdata/drop_file.h"
#include "tests/support/test_files.h"

namespace {

// A drop file of `count` lines ending in CR LF; line n reads "line n" unless `lines` names it.
std::string drop_file(int count, const std::map<int, std::string>& lines) {
    // A key in `lines` above `count` is never looked up, so drop_file(10, TYPICAL) has no ANSI
    // flag, directory or header line.
    std::string bytes;
    for (int n = 1; n <= count; ++n) {
        const auto given = lines.find(n);
        bytes += (given != lines.end() ? given->second : "line " + std::to_string(n)) + "\r\n";
    }
    return bytes;
}

const std::map<int, std::string> TYPICAL = {
    {1, "7"}, {14, "1"}, {18, "/bbs/data/"}, {22, "Kelvo BBS"}};

std::map<int, std::string> typical_with(std::map<int, std::string> changes) {
    changes.insert(TYPICAL.begin(), TYPICAL.end());
    return changes;
}

// `bytes` is the whole file, not a set of lines, so that a case can end without a line feed or
// hold a Ctrl-Z.
struct drop_case {
    const char* name;
    std::string bytes;
    bool has_ansi;
    unsigned user_number;
    std::string data_dir;
    std::string header_line;
};

const std::string LONG_DIR = std::string(1, '/').append(84, 'd');

const drop_case CASES[] = {
    {"typical", drop_file(30, TYPICAL), true, 7, "/bbs/data/", "Kelvo BBS"},
    {"five-digit user number reads every later line one place late",
     drop_file(30, typical_with({{1, "12345"}, {17, "/seventeen/"}, {21, "twenty-one"}})), true,
     12345, "/seventeen/", "twenty-one"},
    {"minus one is 65535", drop_file(30, typical_with({{1, "-1"}})), true, 65535, "/bbs/data/",
     "Kelvo BBS"},
    {"no digits is 0", drop_file(30, typical_with({{1, "abc"}})), true, 0, "/bbs/data/",
     "Kelvo BBS"},
    {"blank and plus before digits", drop_file(30, typical_with({{1, " +42"}})), true, 42,
     "/bbs/data/", "Kelvo BBS"},
    {"above 65535 keeps the low 16 bits",
     drop_file(30, typical_with({{1, "70000"}, {17, "/seventeen/"}, {21, "twenty-one"}})), true,
     70000 & 0xFFFF, "/seventeen/", "twenty-one"},
    {"line 18 of 85 characters is split, the header comes a line early",
     drop_file(30, typical_with({{18, LONG_DIR}, {21, "twenty-one"}})), true, 7,
     LONG_DIR.substr(0, 79), "twenty-one"},
    {"a 10 KiB line 1 is many lines: every figure is a piece of it",
     drop_file(30, typical_with({{1, std::string(10240, '7')}})), true, 77777 & 0xFFFF,
     std::string(79, '7'), std::string(49, '7')},
    {"a carriage return inside a line is dropped", drop_file(30, typical_with({{18, "/bb\rs/"}})),
     true, 7, "/bbs/", "Kelvo BBS"},
    {"ends before line 18", drop_file(10, TYPICAL), true, 7, "line 10", ""},
    {"ends before line 19", drop_file(18, TYPICAL), true, 7, "/bbs/data/", ""},
    {"last line without a line feed loses a real character", drop_file(21, TYPICAL) + "Kelvo BBS",
     true, 7, "/bbs/data/", "Kelvo BB"},
    {"Ctrl-Z inside line 22", drop_file(21, TYPICAL) + "Kelvo\x1a BBS\r\n", true, 7, "/bbs/data/",
     "Kelv"},
    {"Ctrl-Z before line 14 passes the gate",
     drop_file(10, TYPICAL) + "\x1a" + drop_file(20, typical_with({{14, "0"}})), true, 7, "line 10",
     ""},
    {"line 14 starting with 0 has no ANSI", drop_file(30, typical_with({{14, "0 no"}})), false, 7,
     "/bbs/data/", "Kelvo BBS"},
    {"a blank before the 0 passes", drop_file(30, typical_with({{14, " 0"}})), true, 7,
     "/bbs/data/", "Kelvo BBS"},
    {"an empty line 14 passes", drop_file(30, typical_with({{14, ""}})), true, 7, "/bbs/data/",
     "Kelvo BBS"},
    {"fewer than 14 lines passes", drop_file(5, TYPICAL), true, 7, "line 5", ""},
    {"empty file", "", true, 0, "", ""},
};

}  // namespace

TEST(DropFile, BothPassesReadTheLinesTheyCount) {
    temp_dir dir;
    for (const drop_case& c : CASES) {
        SCOPED_TRACE(c.name);
        // Every case reuses this name, so a short file must fully replace a longer one written
        // before it.
        const std::string path = dir.write("DROP.TXT", c.bytes);
        const ansi_answer gate = ansi_gate(path.c_str());
        // Checked apart, since the comparison below would take an unreadable file for one without
        // ANSI.
        ASSERT_NE(gate, ansi_answer::unreadable);
        EXPECT_EQ(gate == ansi_answer::ansi, c.has_ansi);
        caller_data caller{};
        ASSERT_TRUE(read_caller_data(path.c_str(), caller));
        EXPECT_EQ(caller.user_number, c.user_number);
        EXPECT_EQ(std::string(caller.data_dir), c.data_dir);
        EXPECT_EQ(std::string(caller.header_line), c.header_line);
    }
}

TEST(DropFile, AFileThatCannotBeOpenedFailsBothPasses) {
    temp_dir dir;
    // The second path is the directory itself, which exists but is no file to read; both passes
    // must still refuse it.
    for (const std::string& path : {dir.path + "missing", dir.path}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ansi_gate(path.c_str()), ansi_answer::unreadable);
        caller_data caller{};
        EXPECT_FALSE(read_caller_data(path.c_str(), caller));
    }
}

TEST(DropFile, TheDropFileNameIsNotLookedUpCaseBlind) {
    temp_dir dir;
    // The two names differ only in case, so this test needs a file system that tells them apart.
    dir.write("door.txt", drop_file(30, TYPICAL));
    EXPECT_EQ(ansi_gate((dir.path + "DOOR.TXT").c_str()), ansi_answer::unreadable);
}
