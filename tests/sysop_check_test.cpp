// `ploven-sysop check`: small templates, each with the finding it must bring at its place in the
// file and on the screen; templates that must not bring one; hostile templates and names on the
// command; the sample template clean.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "flow/flow.h"
#include "screen/overlay.h"
#include "sysop/check.h"
#include "sysop/check_report.h"
#include "sysop/check_visit.h"
#include "tests/support/fake_platform.h"
#include "tests/support/sauce_record.h"
#include "tests/support/sysop_support.h"
#include "tests/support/test_env.h"

namespace {

// Runs the template checker three ways: check_template on art built in memory or read from disk,
// door_visit_bytes against the output of the door's own flow, and the ploven-sysop program on
// files in temporary directories. The helpers build art and search findings or turn them into
// text. The first table looks for one finding per template and lets others stand beside it, while
// the test of the clean sample pins the full list. Many templates are sample() with something
// added at the end, so an edit to that example file moves the rows, columns and file lines
// expected here.
std::string sample() { return read_file(EXAMPLES + "PLOVEN.ANS"); }

// Puts a line end between the rows and none after the last, so 59 rows have 58 line ends: 23 of
// them reach row 24 and the other 35 scroll.
std::string rows_of(int count, const std::string& row) {
    std::string art = "\x1b[H";
    for (int i = 0; i < count; ++i) art += row + (i + 1 < count ? "\r\n" : "");
    return art;
}

std::string repeated_text(int count, const std::string& piece) {
    std::string all;
    for (int i = 0; i < count; ++i) all += piece;
    return all;
}

std::string describe(const template_check& check) {
    std::string all;
    for (const finding& f : check.findings) all += finding_line("T", f);
    return all;
}

int count_of(const template_check& check, const std::string& text) {
    int n = 0;
    // The comparison adds 0 or 1, so a finding counts once however often the text is in it.
    for (const finding& f : check.findings) n += f.text.find(text) != std::string::npos;
    return n;
}

}  // namespace

TEST(SysopCheck, EachFaultyTemplateBringsItsFinding) {
    const std::string box = "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97";  // a frame's top in UTF-8
    const std::string full(80, '\xdb');
    struct row {
        const char* name;
        std::string art;
        int row, column;  // on the screen; 0: not a place of it
        long long line;   // in the file; 0: a finding of the cells
        severity level;
        // Part of the finding's text is enough; row, column, line and level must be equal.
        std::string text;
        // The verdict on the whole template, not on this finding: a row may expect a warning and
        // still break through another finding, as the SAUCE record with a line feed after it does.
        bool breaks;
    } const rows[] = {
        {"rows of 80 columns ended by CR LF", rows_of(23, full), 1, 80, 1, severity::error,
         "column 80, then a line end: terminals that wrap at once go down two rows", true},
        {"the same rows scroll where the wrap comes at once", rows_of(23, std::string(80, 'x')), 24,
         1, 12, severity::error,
         "scrolls 22 times on terminals that wrap at once and 0 times on terminals that wrap "
         "later",
         true},
        {"column 80, ESC[0m, then a line end", "\x1b[H" + full + "\x1b[0m\r\nnext", 1, 80, 1,
         severity::error, "column 80, then a line end", true},
        {"column 80, then a cursor move", "\x1b[H" + full + "\x1b[A\x1b[5Cnext", 1, 80, 1,
         severity::error, "column 80, then a cursor move", true},
        {"saved as UTF-8", "\x1b[H" + box + box, 0, 0, 1, severity::error,
         "saved as UTF-8: 6 box and block characters", true},
        {"59 rows of art", rows_of(59, "art"), 24, 1, 24, severity::error,
         "scrolls 35 times under both wrap rules", true},
        {"text in the prompt area", sample() + "\x1b[24;40Hhi", 24, 40, 0, severity::error,
         "the prompt's place (row 24, columns 37 to 47) is not blank", true},
        {"a missing label", sample() + "\x1b[8;1H\x1b[K", 8, 57, 0, severity::warning,
         "no label ends in column 56", false},
        {"a figure with no room", sample() + "\x1b[8;60H|", 8, 57, 0, severity::error,
         "3 columns free for the record's word at offset 694; its widest form takes 5 columns",
         true},
        {"a date with no room", sample() + "\x1b[3;60H|", 3, 46, 0, severity::error,
         "14 columns free for the date and time; its widest form takes 24 columns", true},
        {"a text with no room", sample() + "\x1b[7;57H|", 7, 57, 0, severity::error,
         "no room for the record's text at offset 116", true},
        {"a SAUCE record, left off", sample() + "\x1a" + sauce_record(80, 23), 0, 0, 23,
         severity::note, "a SAUCE record (80 columns, 23 rows) follows; the door leaves it off",
         false},
        {"a SAUCE record of too many rows", sample() + "\x1a" + sauce_record(80, 50), 0, 0, 23,
         severity::warning, "the SAUCE record says the art is 50 rows high", false},
        {"a SAUCE record of too many columns", sample() + "\x1a" + sauce_record(132, 23), 0, 0, 23,
         severity::warning, "the art is 132 columns wide; a caller's screen has 80", false},
        {"a SAUCE record with no byte 26", "\x1b[H" + sauce_record(80, 1), 0, 0, 1,
         severity::warning,
         "a SAUCE record that the door cannot tell from the art (no byte 26 right before it, or a "
         "count of comment lines with no comment block) is sent as text",
         false},
        {"a SAUCE record and a stray line feed", sample() + "\x1a" + sauce_record(80, 23) + "\n", 0,
         0, 23, severity::warning,
         "a SAUCE record followed by a line end is sent as text; remove the line end after the "
         "record",
         true},  // the record, sent, runs past column 80
        {"two byte 26s before a record", sample() + "\x1a\x1a" + sauce_record(80, 23), 0, 0, 23,
         severity::warning, "two byte 26s before the SAUCE record", false},
        {"a comment count with no comment block", sample() + "\x1a" + sauce_record(80, 23, 0, 2), 0,
         0, 23, severity::warning, "a SAUCE record that the door cannot tell from the art", true},
        {"NUL bytes", std::string("\x1b[2;3Hx\0\0", 9), 0, 0, 1, severity::warning, "2 NUL bytes",
         false},
        {"a byte 26 that is sent",
         "\x1b[2;3H\x1a"
         "after",
         0, 0, 1, severity::warning, "a byte 26 is sent", false},
        {"control glyphs", "\n\x1b[2;3H\x05\x06", 2, 3, 2, severity::warning,
         "control glyphs (bytes 1 to 31, 127): a BBS terminal draws them, a VT terminal drops "
         "them and the rest of the row moves left (2 on this row)",
         false},
        {"form feeds", "\n\x1b[2;3H\x0c\x0c\x0b", 2, 3, 2, severity::warning,
         "vertical tabs and form feeds (bytes 11 and 12): a BBS terminal draws them as glyphs, a "
         "VT terminal moves down a row as at a line feed, and what follows lands lower (3 on this "
         "row)",
         false},
        {"the alternate screen", sample() + "\x1b[?1049h", 23, 80, 23, severity::error,
         "a mode that moves, hides or replaces the caller's screen: the alternate screen "
         "(ESC[?1049h, ESC[?1049l)",
         true},
        {"the old alternate screen", "\n\x1b[?47h", 2, 1, 2, severity::error,
         "the caller's screen: the alternate screen (ESC[?47h, ESC[?47l)", true},
        {"VT52 mode", "\x1b[3;5H\x1b[?2l", 3, 5, 1, severity::error,
         "the caller's screen: VT52 mode (ESC[?2l)", true},
        {"132 columns", "\x1b[?3h", 1, 1, 1, severity::error,
         "the caller's screen: the column mode (ESC[?3h, ESC[?3l)", true},
        {"blink", "\x1b[3;1H\x1b[5mon", 3, 1, 1, severity::note, "blinking text", false},
        {"a 256-colour code", "\x1b[38;5;196mred", 1, 1, 1, severity::warning,
         "a 256-colour or 24-bit colour code", false},
        {"24-bit colour of art terminals", "\x1b[0;255;0;0tred", 1, 1, 1, severity::warning,
         "a 256-colour or 24-bit colour code", false},
        {"a cursor move past row 24", "\x1b[30;1Hlow", 1, 1, 1, severity::warning,
         "a cursor move to a row past 24", false},
        {"a sequence libvterm cannot take", "\x1b[0;1;5;7;38;2;255;255;255;48;2;0;0;0;4;9;21mx", 1,
         1, 1, severity::warning, "a 256-colour or 24-bit colour code", false},
        {"a colour code of 18 values", "\n\x1b[" + repeated_text(17, "1;") + "31mx", 2, 1, 2,
         severity::warning,
         "a sequence that terminals read differently: more than 16 parameters in a colour code",
         false},
        {"a repeat with nothing to repeat", "\n\n\x1b[b", 3, 1, 3, severity::warning,
         "a sequence that terminals read differently: a repeat (ESC[b) with nothing to repeat",
         false},
        {"the modes left in force", sample() + "\x1b[5;20r\x1b[?6h", 0, 0, 0, severity::error,
         "the door's figures land elsewhere: the cell at row 2, column 46 comes out at row 6, "
         "column 46 (and 19 more)",
         true},
        {"insert mode left in force", sample() + "\x1b[4h", 2, 79, 0, severity::error,
         "the door's figures move the art here", true},
        {"the sample's texts", sample(), 4, 57, 0, severity::note,
         "22 columns free for the caller's name and user number, which is as wide as its text",
         false},
        {"the sample's time online", sample(), 17, 57, 0, severity::note,
         "whose widest real form takes 12 columns", false},
    };
    // Gathers the kinds that some row matched in full, place and level included, for the
    // comparison with FINDING_KINDS after the loop.
    std::set<finding_kind> given;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const template_check check = check_template(r.art);
        bool found = false;
        for (const finding& f : check.findings) {
            // Run on every finding the template brings, not just the one looked for: its level and
            // words must be those of its kind's entry in the list.
            EXPECT_EQ(f.level, entry_of(f.kind).level) << f.text;
            EXPECT_NE(f.text.find(entry_of(f.kind).words), std::string::npos) << f.text;
            // All five parts must hold on the same finding, so the right text at a wrong place
            // does not count.
            const bool it = f.row == r.row && f.column == r.column && f.line == r.line &&
                            f.level == r.level && f.text.find(r.text) != std::string::npos;
            if (it) given.insert(f.kind);
            found |= it;
        }
        EXPECT_TRUE(found) << describe(check);
        EXPECT_EQ(breaks(check), r.breaks) << describe(check);
    }
    // Every kind of finding in the program's list is one that a template here brings: the list,
    // which the docs are held to, names none that check cannot give.
    for (const finding_entry& e : FINDING_KINDS)
        EXPECT_TRUE(given.contains(e.kind)) << "no template brings \"" << e.words << "\"";
    // Around a SAUCE record that goes wrong, one finding says what and why.
    for (const std::string& art :
         {sample() + "\x1a" + sauce_record(80, 23, 0, 2),
          sample() + "\x1a\x1a" + sauce_record(80, 23), "\x1b[H" + sauce_record(80, 1)}) {
        const template_check check = check_template(art);
        int about_it = 0;
        for (const finding& f : check.findings)
            about_it += f.text.find("SAUCE") != std::string::npos ||
                        f.text.find("byte 26") != std::string::npos;
        // More than 1 would mean one cause reported twice; 0 would mean the record was passed over
        // in silence.
        EXPECT_EQ(about_it, 1) << describe(check);
    }
}

namespace {

// The figures of the visit the door just made, for door_visit_bytes.
const visit_records* visit_made = nullptr;

// door_visit_bytes calls this with nothing but the cell, so the visit's records come through
// visit_made, which must be set first. The result is a std::string of its own and does not depend
// on the local room after the return.
std::string figure_of_the_visit(const stats_cell& cell) {
    figure_room room;
    return std::string(figure_text(cell, visit_made->caller, visit_made->record, fake.clock, room));
}

}  // namespace

// What check plays is what the door itself writes for the visit: the door's flow, run on the fake
// platform, sends the bytes check gives for the template with that visit's figures, up to the
// prompt's first frame.
TEST(SysopCheck, ItPlaysTheBytesTheDoorWrites) {
    temp_dir dir;
    const std::string file = sample() + "\x1a" + sauce_record(80, 23);  // LF line ends, a record
    dir.write("PLOVEN.ANS", file);
    dir.write("USER.LST", read_file(EXAMPLES + "USER.LST"));
    const std::string drop = dir.write("DROP.TXT", read_file(EXAMPLES + "dropfile.txt"));
    // Comes before the clock and the keys, so that they are set on a fake with nothing left from
    // other tests.
    fake_reset();
    // figure_of_the_visit reads this same clock later, so a date or time in the figures comes out
    // alike on both sides of the comparison.
    fake.clock = {2026, 12, 23, 3, 22, 40, 0};
    fake.keys = {{0, 'y'}, {1000000, 'k'}};  // a key long after the prompt's first pass
    visit_records records{};
    {
        // The door is given just the drop file's path; the template and USER.LST stand in the
        // directory made current for this block.
        working_dir inside(dir.path);
        const char* argv[] = {"ploven", drop.c_str()};
        ASSERT_EQ(run_program(2, argv, scripted_dos(), records), STATUS_DONE) << fake.output;
    }
    visit_made = &records;
    const std::string played = door_visit_bytes(file, figure_of_the_visit);
    // Output before the visit's screen clear is not part of what check plays, so the comparison
    // starts at the first ESC[2J.
    const std::size_t visit = fake.output.find("\x1b[2J");
    ASSERT_NE(visit, std::string::npos);
    // Only as much of the door's output as check played is compared; what the door sends after the
    // prompt's first frame is left aside.
    EXPECT_EQ(fake.output.substr(visit, played.size()), played);
    // The file does carry a record, so this shows that it was left off before playing.
    EXPECT_EQ(played.find("SAUCE"), std::string::npos);
    // The prompt's 11 characters fill columns 37 to 47, and ESC[11D takes the cursor back to
    // column 37. Finding it also proves that played is not an empty string, which the comparison
    // above would let pass.
    EXPECT_NE(played.find("\x1b[24;37H\x1b[0m\x1b[31mpress a key\x1b[11D"), std::string::npos);
}

TEST(SysopCheck, WhatBothWrapRulesDrawAlikeIsNoFinding) {
    const std::string full(80, 'x');
    // In these templates the two wrap rules end up with the same cells: the next character goes to
    // column 1 of the next row under both, or a move to a fixed place evens out the cursor, or
    // nothing is drawn after the line end.
    struct row {
        const char* name;
        std::string art;
    } const rows[] = {
        {"full rows with no line end", "\x1b[H" + full + full + full + "end"},
        {"a line end after column 80 on the file's last line", "\x1b[H" + full + "\r\n"},
        {"the same, with more line ends and colours", "\x1b[H" + full + "\r\n\x1b[0m\r\n"},
        {"column 80, then a move to a place of its own", "\x1b[H" + full + "\x1b[5;1Hnext"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const template_check check = check_template(r.art);
        // Just these two texts are ruled out. Such bare art may bring other findings, and they do
        // not count here.
        EXPECT_EQ(count_of(check, "column 80"), 0) << describe(check);
        EXPECT_EQ(count_of(check, "scrolls"), 0) << describe(check);
    }
}

TEST(SysopCheck, FindingsCarryTheirFilePlaceAndAreBounded) {
    // Line 30 of the file, long after the screen has scrolled: its byte and line are given.
    std::string art;
    for (int i = 1; i < 30; ++i) art += "line " + std::to_string(i) + "\n";
    // Taken before the line is added: 3 skips abc, so this is the control byte's offset counted
    // from 0, while its line_column counts from 1 and is 4.
    const std::size_t offset = art.size() + 3;
    art += "abc\x05\n";
    const template_check check = check_template(art);
    bool found = false;
    for (const finding& f : check.findings)
        found |= f.text.find("control glyphs") != std::string::npos && f.line == 30 &&
                 f.line_column == 4 && f.offset == static_cast<long long>(offset) && f.row == 24;
    EXPECT_TRUE(found) << describe(check);

    // A SAUCE finding stands at the record's byte 26 itself, in real art; no column is 0.
    struct sauce_place {
        const char* file;
        long long line, column, offset;
    } const places[] = {
        // file             line column offset of the byte 26
        {"bs-alove.ans", 60, 1, 8934},
        {"kelvo-marks.ans", 7, 23, 443},
    };
    for (const sauce_place& p : places) {
        SCOPED_TRACE(p.file);
        const template_check real =
            check_template(read_file(std::string(PLOVEN_SOURCE_DIR) + "/tests/art/" + p.file));
        int sauce_findings = 0;
        for (const finding& f : real.findings) {
            // A negative offset marks a finding without a place in the file; the others must have
            // a column of 1 or more.
            EXPECT_TRUE(f.offset < 0 || f.line_column >= 1) << describe(real);
            if (!f.text.starts_with("a SAUCE") && !f.text.starts_with("the SAUCE")) continue;
            ++sauce_findings;
            EXPECT_EQ(f.line, p.line) << describe(real);
            EXPECT_EQ(f.line_column, p.column) << describe(real);
            EXPECT_EQ(f.offset, p.offset) << describe(real);
        }
        // Without this the loop would pass for a file whose record brought no finding at all.
        EXPECT_GE(sauce_findings, 1) << describe(real);
    }

    // One finding of a kind per row, with a count; then a cap, with how many more there are.
    std::string noisy;
    // The 3000 rounds go over rows 1 to 24 by i % 24 + 1, so each row is hit 125 times with the
    // same faults. Findings given per occurrence would run to thousands; given per kind and row,
    // they stay near the number of kinds times 24.
    for (int i = 0; i < 3000; ++i)
        noisy += "\x1b[" + std::to_string(i % 24 + 1) + ";1H\x05\x1b[48;5;1m\x1b(0\x1b[5m" +
                 "\x1b]x\x07\x1b[=5h\x1b[30;1H";
    const template_check bounded = check_template(noisy);
    // Equal, not at most: the noise has to bring enough findings to reach the cap.
    EXPECT_EQ(bounded.findings.size(), static_cast<std::size_t>(MOST_FINDINGS));
    EXPECT_GT(bounded.more, 0);
    EXPECT_LT(bounded.more, 200) << "one per kind and row";
}

TEST(SysopCheck, TheSampleTemplateIsCleanAndItsTextsGetTheirFreeWidth) {
    const template_check check = check_template(sample());
    EXPECT_FALSE(breaks(check));
    std::string notes;
    // Notes are let through, but a warning or an error fails. Places and texts are joined in the
    // order the findings come, so that order is held to as well.
    for (const finding& f : check.findings) {
        EXPECT_EQ(f.level, severity::note) << describe(check);
        // A width is counted from the text's column to the one before the frame: 57 to 78 is 22
        // columns, 46 to 78 is 33.
        notes += std::to_string(f.row) + ":" + std::to_string(f.column) + " " + f.text + "\n";
    }
    // The header line, the name, the location and the computer: up to the frame at column 79;
    // the time online, where a record's float can be any, up to 46 columns, of which 22 fit.
    EXPECT_EQ(notes,
              "2:46 33 columns free for the drop file's header line, which is as wide as its "
              "text\n"
              "4:57 22 columns free for the caller's name and user number, which is as wide as "
              "its text\n"
              "7:57 22 columns free for the record's text at offset 116, which is as wide as its "
              "text\n"
              "12:57 22 columns free for the record's text at offset 174, which is as wide as its "
              "text\n"
              "17:57 22 columns free for the time online, the record's float at offset 876, "
              "whose widest real form takes 12 columns; a damaged record or clock can make the "
              "door write up to 46\n");
}

TEST(SysopCheck, TheCommandPrintsFindingsAndTheMapAndSaysByItsStatus) {
    temp_dir dir;
    const std::string faulty = dir.write("faulty.ans", sample() + "\x1b[24;40Hhi");
    const std::string frame = " 1  \xe2\x95\x94";  // row 1 of the map, in UTF-8
    struct row {
        const char* name;
        std::vector<std::string> args, env;
        // 0 when the template holds, 1 when it breaks, 2 when it could not be read.
        int status;
        std::string output;  // a line it must hold
        // Says for both map checks below whether the text must be there or must be absent, so a
        // row without a map still needs a first_row to look for.
        bool map;
        std::string first_row;  // how the map's first row begins
    } const rows[] = {
        {"the sample",
         {"check", EXAMPLES + "PLOVEN.ANS"},
         {},
         0,
         EXAMPLES + "PLOVEN.ANS: holds on a caller's screen\r\n",
         true,
         frame},
        {"a faulty template, quietly",
         {"check", "-q", faulty},
         {},
         1,
         faulty + ": screen 24:40: error: the prompt's place",
         false,
         frame},
        {"a missing template", {"check", dir.path + "none.ans"}, {}, 2, "", false, frame},
        // The terminal is asked whether it takes UTF-8 (the cursor-position query); this one
        // never answers, so it gets ASCII stand-ins.
        {"the C locale on a terminal that does not answer",
         {"check", EXAMPLES + "PLOVEN.ANS"},
         {"LC_ALL=C"},
         0,
         "\x1b[6n",
         true,
         " 1  +"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        pty_session s;
        ASSERT_TRUE(start_sysop(s, r.args, r.env)) << s.failure;
        EXPECT_EQ(wait_status(s), r.status) << s.output << s.errors;
        // An empty text is found in any output, so the missing template is judged by its status
        // and by the absence of a map.
        EXPECT_NE(s.output.find(r.output), std::string::npos) << s.output;
        // The map: the rulers, then each row with the template's frame.
        EXPECT_EQ(s.output.find("12345678901234567890") != std::string::npos, r.map);
        EXPECT_EQ(s.output.find(r.first_row) != std::string::npos, r.map) << s.output;
    }
}

namespace {

struct command_run {
    int status = -1;  // 128 + N for signal N, 124 when it outran its time
    std::string out, err;
};

// Makes one shell word. Nothing inside single quotes is special to the shell, so escapes and line
// feeds pass as they are. A quote is written by closing, escaping and opening again: a'b gives
// 'a'\''b'.
std::string quoted(const std::string& word) {
    std::string q = "'";
    for (const char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// `ploven-sysop check ARGS` from `dir`, standard output to `out_to` (a file of the run's own when
// empty), with no terminal and a bound on its time.
command_run run_check_command(const std::string& dir, const std::vector<std::string>& args,
                              const std::string& out_to = "",
                              const std::string& locale = "C.UTF-8") {
    // dir is a path that ends in a slash, so these are the files .out and .err inside it; they are
    // removed again before the return.
    const std::string out = dir + ".out", err = dir + ".err";
    // The change of directory lets the arguments be bare names, and these come back in the
    // findings, as in t.ans:1:1. If cd fails, && keeps the program from running.
    std::string line = "cd " + quoted(dir) + " && " + test_environment_words({"LC_ALL=" + locale}) +
                       " timeout -s KILL 60 " + quoted(SYSOP) + " check";
    for (const std::string& a : args) line.append(" ").append(quoted(a));
    // The redirections belong to the command after &&, and they leave the program without a
    // terminal on any of its three standard streams.
    line += " </dev/null >" + quoted(out_to.empty() ? out : out_to) + " 2>" + quoted(err);
    const int raw = std::system(line.c_str());
    command_run run;
    // -1 if the shell that system started did not exit by itself; no row expects that status, so
    // such a run fails its test.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Output sent elsewhere is not read back: /dev/full would give zero bytes without end.
    run.out = out_to.empty() ? read_file(out) : "";
    run.err = read_file(err);
    ::unlink(out.c_str());
    ::unlink(err.c_str());
    return run;
}

}  // namespace

// Templates and names of a sysop's that check must take without crashing, hanging, aborting,
// losing its findings or writing a name's control bytes to the terminal.
TEST(SysopCheck, HostileTemplatesAndNamesOnTheCommand) {
    temp_dir dir;
    // 4 << 20 is 4194304 line feeds. The first 23 go from row 1 to row 24 and the other 4194281
    // scroll, the number the finding must give.
    const std::string line_feeds(4 << 20, '\n');
    // ESC]2; up to BEL sets a terminal's title and ESC[2J clears the screen, so this name would
    // act on the terminal if it were printed raw.
    const std::string title_name = "x\x1b]2;PWNED\x07\x1b[2J.ans";
    dir.write(title_name, "\x1b[2;3Hq\x05");
    dir.write("two\nlines.ans", "\x05");
    // Starts with a dash, so the rows that check it put -- before it to have it taken as a name.
    dir.write("-q.ans", sample());
    // A directory of its own, where the lower-case file is the one template that a run without a
    // name can find.
    temp_dir lower;
    lower.write("ploven.ans", sample() + "\x1b[24;40Hhi");
    { std::ofstream sparse(dir.path + "huge.ans"); }
    // Lengthens the file to 2 to the 40th bytes without writing them, so it takes hardly any disk.
    // The ll matters: 1 << 40 would overflow an int.
    ASSERT_EQ(::truncate((dir.path + "huge.ans").c_str(), 1ll << 40), 0);
    struct row {
        const char* name;
        std::string art;  // written as t.ans when not empty
        std::vector<std::string> args;
        // Empty for a file of the run's own; /dev/full makes writes fail with ENOSPC, as on a full
        // disk.
        std::string out_to;
        int status;
        std::string out, err;  // texts they must hold
    } const rows[] = {
        {"17 parameters, which crash libvterm",
         "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1H",
         {"-q", "t.ans"},
         "",
         0,
         "t.ans:1:1: warning: a sequence that terminals read differently: more than 16 "
         "parameters",
         ""},
        {"17 parameters before an intermediate byte and m, which crash libvterm",
         "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17; m",
         {"-q", "t.ans"},
         "",
         0,
         "t.ans:1:1: warning: a sequence that terminals read differently: more than 16 "
         "parameters",
         ""},
        {"a repeat of nothing, which hangs libvterm",
         "\x1b[b",
         {"-q", "t.ans"},
         "",
         0,
         "a repeat (ESC[b) with nothing to repeat",
         ""},
        {"4 MiB of line feeds, each counted",
         line_feeds,
         {"-q", "t.ans"},
         "",
         1,
         "t.ans:24:1: error: the screen scrolls 4194281 times under both wrap rules",
         ""},
        {"a flood of repeats, each of a screen's cells",
         "x" + repeated_text(200000, "\x1b[9999b"),
         {"-q", "t.ans"},
         "",
         1,
         // One row of scrolls from the first repeat, from row 1, then 24 from each other one.
         "t.ans:1:1920: error: the screen scrolls 4799977 times under both wrap rules",
         ""},
        {"the modes left in force",
         sample() + "\x1b[5;20r\x1b[?6h",
         {"-q", "t.ans"},
         "",
         1,
         "error: the door's figures land elsewhere",
         ""},
        {"a sparse file of 1 TiB",
         "",
         {"-q", "huge.ans"},
         "",
         2,
         "",
         "check: the template huge.ans is 1099511627776 bytes; check takes templates of at most "
         "64 MiB"},
        {"findings that cannot be written",
         "",
         {"-q", "--", "-q.ans"},
         "/dev/full",
         2,
         "",
         "check: cannot write the findings: No space left on device"},
        {"a name that sets the title and clears the screen",
         "",
         {"-q", title_name},
         "",
         0,
         "x\\033]2;PWNED\\a\\033[2J.ans:1:8: warning: control glyphs",
         ""},
        {"a name with a line feed",
         "",
         {"-q", "two\nlines.ans"},
         "",
         0,
         "two\\nlines.ans:1:1: ",
         ""},
        {"a name after --", "", {"--", "-q.ans"}, "", 0, "-q.ans: holds on a caller's screen", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // t.ans is written over for each row that has art. Rows without art name another file in
        // their arguments.
        if (!r.art.empty()) dir.write("t.ans", r.art);
        const command_run run = run_check_command(dir.path, r.args, r.out_to);
        EXPECT_EQ(run.status, r.status) << run.out.substr(0, 2000) << run.err;
        EXPECT_NE(run.out.find(r.out), std::string::npos) << run.out.substr(0, 2000);
        EXPECT_NE(run.err.find(r.err), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "a raw escape reached the terminal";
        // A template cannot make the output grow past the cap on findings; the 30 leaves room for
        // other lines, such as the map's 24 rows.
        EXPECT_LT(std::count(run.out.begin(), run.out.end(), '\n'), MOST_FINDINGS + 30);
    }
    // With no name, PLOVEN.ANS is found as the door finds it, whatever its case.
    const command_run found = run_check_command(lower.path, {"-q"});
    EXPECT_EQ(found.status, 1) << found.out << found.err;
    // The finding names the template PLOVEN.ANS though the file is ploven.ans.
    EXPECT_NE(found.out.find("PLOVEN.ANS: screen 24:40: error: the prompt's place"),
              std::string::npos)
        << found.out;
}

// What check settles before it plays, as try settles it: the codeset to draw in, and why a file
// cannot be read; and the map drawn in that codeset's glyphs, the control glyphs too.
TEST(SysopCheck, TheCodesetAndTheFileAreSettledAsTryDoes) {
    temp_dir dir;
    // A frame's corner, a line and a heart (a control glyph) at the top left.
    dir.write("t.ans", "\x1b[H\xc9\xcd\x03");
    // U+201B in its name: E2 80 9B, whose last byte is CSI in an 8-bit codeset.
    dir.write("q\xe2\x80\x9b.ans", "\x1b[H\xc9\xcd\x03");
    // Opening a FIFO to read waits for a writer, and there is none here, so a check that opened it
    // like a regular file would hang until timeout killed it.
    ASSERT_EQ(::mkfifo((dir.path + "fifo.ans").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir.path + "dir.ans").c_str(), 0700), 0);
    struct row {
        const char* name;
        std::vector<std::string> args;
        std::string locale;
        int status;
        std::string out, err;  // texts they must hold
        bool only_ascii;       // no byte over 127 in the output
    } const rows[] = {
        {"the C locale with no terminal: ASCII stand-ins", {"t.ans"}, "C", 0, " 1  +=*", "", true},
        {"a UTF-8 locale: the control glyph as its glyph, not a dot",
         {"t.ans"},
         "C.UTF-8",
         0,
         " 1  \xe2\x95\x94\xe2\x95\x90\xe2\x99\xa5",
         "",
         false},
        {"a codeset that rewrites ASCII",
         {"--charset", "UTF-16", "t.ans"},
         "C.UTF-8",
         2,
         "",
         "check: UTF-16 does not write ASCII characters as themselves",
         true},
        {"a codeset whose name has an escape",
         {"--charset", "x\x1b]2;T\x07", "t.ans"},
         "C.UTF-8",
         2,
         "",
         "check: iconv knows no conversion to x\\033]2;T\\a",
         true},
        {"a name's letter in UTF-8 passes to a UTF-8 terminal",
         {"q\xe2\x80\x9b.ans"},
         "C.UTF-8",
         0,
         "\nq\xe2\x80\x9b.ans: holds",
         "",
         false},
        {"a name's letter in UTF-8 is escaped for an 8-bit terminal",
         {"--charset", "ISO-8859-1", "q\xe2\x80\x9b.ans"},
         "C.UTF-8",
         0,
         "\nq\\342\\200\\233.ans: holds",
         "",
         true},
        // A UTF-8 locale's terminal told to draw in CP437 is 8-bit: every line escapes for it.
        {"an 8-bit terminal's missing template",
         {"--charset", "CP437", "q\xe2\x80\x9b-gone.ans"},
         "C.UTF-8",
         2,
         "",
         "cannot read the template q\\342\\200\\233-gone.ans",
         true},
        {"an 8-bit terminal's picture that cannot be written",
         {"--charset", "CP437", "--png", "nowhere/q\xe2\x80\x9b.png", "--widest", "t.ans"},
         "C.UTF-8",
         2,
         "",
         "nowhere/q\\342\\200\\233.png",
         true},
        {"an 8-bit terminal's unknown option, named before the codeset",
         {"--q\xe2\x80\x9b", "--charset", "CP437", "t.ans"},
         "C.UTF-8",
         2,
         "",
         "check: unknown option --q\\342\\200\\233",
         true},
        {"a FIFO",
         {"fifo.ans"},
         "C.UTF-8",
         2,
         "",
         "cannot read the template fifo.ans: a FIFO, not a regular file",
         true},
        {"a directory",
         {"dir.ans"},
         "C.UTF-8",
         2,
         "",
         "cannot read the template dir.ans: a directory, not a regular file",
         true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const command_run run = run_check_command(dir.path, r.args, "", r.locale);
        EXPECT_EQ(run.status, r.status) << run.out << run.err;
        EXPECT_NE(run.out.find(r.out), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(r.err), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "a raw escape in " << run.err;
        // The error text is held to ASCII just where only_ascii is true. The output is compared
        // both ways further down, so a row with false must really print a byte over 127.
        if (r.only_ascii) {
            EXPECT_TRUE(std::all_of(run.err.begin(), run.err.end(), [](char c) {
                // Without the cast a signed char over 127 would be negative and pass as ASCII.
                return static_cast<unsigned char>(c) < 0x80;
            })) << run.err;
        }
        // all_of is true for an empty range, so a run that fails with no output agrees with
        // only_ascii being true.
        const bool ascii = std::all_of(run.out.begin(), run.out.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        EXPECT_EQ(ascii, r.only_ascii) << run.out;
    }
}
