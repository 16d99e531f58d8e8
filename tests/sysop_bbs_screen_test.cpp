// The BBS screen: what a caller's BBS terminal shows for the door's bytes under each wrap rule,
// its answers to queries, the sequences its parser makes sound, and what it counts or keeps to
// draw later (line feed runs, repeats, resets) leaving the screen that playing it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "screen/screen_file.h"
#include "sysop/bbs/screen.h"
#include "tests/support/e2e_support.h"

namespace {

// Glyphs come out as raw CP437 bytes, so they compare directly with the escapes in the tables
// below. Trailing spaces are cut; on a blank row find_last_not_of gives npos, and npos + 1 wraps
// to 0, which leaves an empty string.
std::string row_text(const bbs_grid& grid, int row) {
    std::string text;
    for (const bbs_cell& cell : grid[row]) text += static_cast<char>(cell.glyph);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Rows are joined by bars and the bars at the end are cut, so blank rows count only above the last
// drawn one: "abc||    Z" is text in rows 0 and 2 with row 1 blank. Colours, blinking and the
// cursor are not in it and need checks of their own.
std::string screen_text(const bbs_screen& screen) {
    std::string all;
    const bbs_grid& grid = bbs_cells(screen);
    for (int r = 0; r < SCREEN_HEIGHT; ++r) all += row_text(grid, r) + "|";
    return all.substr(0, all.find_last_not_of('|') + 1);
}

// Collects what a watched screen tells, in the order told. It must outlive the feeding of that
// screen, which holds a plain pointer to it.
struct heard {
    std::vector<bbs_event> events;
};

// The callback for bbs_watch; `user` has to be the address of a `heard`, because the cast back
// from void* is unchecked. The event is copied.
void listen(const bbs_event& e, void* user) { static_cast<heard*>(user)->events.push_back(e); }

// The same events in the same order: each of the same kind, at the same offset and place, with
// the same count, words and glyph.
bool same_events(const heard& a, const heard& b) {
    if (a.events.size() != b.events.size()) return false;
    for (std::size_t i = 0; i < a.events.size(); ++i) {
        const bbs_event &x = a.events[i], &y = b.events[i];
        if (x.kind != y.kind || x.offset != y.offset || x.at.row != y.at.row ||
            x.at.column != y.at.column || x.count != y.count ||
            std::string(x.what) != std::string(y.what) || x.glyph != y.glyph)
            return false;
    }
    return true;
}

// A count of 0 gives an empty string.
std::string repeated(int count, const std::string& piece) {
    std::string all;
    for (int i = 0; i < count; ++i) all += piece;
    return all;
}

// Two ways of writing the same screen, played under each wrap rule with and without cells: the
// cells, the cursor, the scrolls and the column 80 events (and, when `controls`, the control
// glyphs told on each row) come out alike.
void expect_played_alike(const std::string& name, const std::string& one, const std::string& other,
                         bool controls) {
    // Only the number of these events is compared, not their offsets: the two inputs differ in
    // length, so the same glyph lies at different offsets in them.
    const auto column_80 = [](const heard& h) {
        return std::count_if(h.events.begin(), h.events.end(), [](const bbs_event& e) {
            return e.kind == bbs_event_kind::after_column_80;
        });
    };
    // Adds up `count` by row, so a run told as one event of 80 glyphs equals 80 events of one
    // glyph. The row indexes a vector of SCREEN_HEIGHT zeros and must lie on the screen.
    const auto control_rows = [](const heard& h) {
        std::vector<int> by_row(SCREEN_HEIGHT);
        for (const bbs_event& e : h.events)
            if (e.kind == bbs_event_kind::control_glyph) by_row[e.at.row] += e.count;
        return by_row;
    };
    for (const wrap_rule rule : {wrap_rule::at_once, wrap_rule::deferred}) {
        // The two screens of a pair share both rule and setting; the comparison is between ways of
        // writing, never between a screen with cells and one without.
        for (const bool cells : {true, false}) {
            SCOPED_TRACE(name + (rule == wrap_rule::at_once ? ", at once" : ", later") +
                         (cells ? "" : ", no cells"));
            // The third argument says whether the screen keeps cells. Both screens are watched
            // before the first byte is fed, or the early events would be missing from the counts.
            bbs_screen a(rule, false, cells), b(rule, false, cells);
            heard a_heard, b_heard;
            bbs_watch(a, listen, &a_heard);
            bbs_watch(b, listen, &b_heard);
            bbs_feed(a, one);
            bbs_feed(b, other);
            // The grids are compared whole, while the text printed on failure has glyphs alone:
            // two screens that look the same in the message differ in something else, such as a
            // colour.
            EXPECT_TRUE(bbs_cells(a) == bbs_cells(b)) << screen_text(a) << "\n" << screen_text(b);
            EXPECT_EQ(bbs_cursor(a).row, bbs_cursor(b).row);
            EXPECT_EQ(bbs_cursor(a).column, bbs_cursor(b).column);
            EXPECT_EQ(bbs_scrolls(a), bbs_scrolls(b));
            EXPECT_EQ(column_80(a_heard), column_80(b_heard));
            // Callers whose rows draw no control glyphs, or do not compare them, pass false here.
            if (controls) {
                EXPECT_EQ(control_rows(a_heard), control_rows(b_heard));
            }
        }
    }
}

}  // namespace

TEST(BbsScreen, DrawsTheDoorsBytesAsABbsTerminalDoes) {
    const std::string full_row(80, 'x');
    struct row {
        const char* name;
        std::string bytes;
        std::string at_once, deferred;  // the rows drawn, joined by |
        bbs_position cursor_at_once, cursor_deferred;
    } const rows[] = {
        {"ESC[s and ESC[u save and restore the cursor",
         "ab\x1b[s\x1b[3;5HZ\x1b[uc",
         "abc||    Z",
         "abc||    Z",
         {0, 3},
         {0, 3}},
        {"ESC[2J clears the screen and homes the cursor, as a PC's ANSI driver does",
         "\n\nab\x1b[2Jx",
         "x",
         "x",
         {0, 1},
         {0, 1}},
        {"control glyphs are cells",
         "a\x05\x0e\x1a\x7f"
         "b",
         "a\x05\x0e\x1a\x7f"
         "b",
         "a\x05\x0e\x1a\x7f"
         "b",
         {0, 6},
         {0, 6}},
        {"high bytes are glyphs",
         "\xc9\xcd\xbb\x80\x9b",
         "\xc9\xcd\xbb\x80\x9b",
         "\xc9\xcd\xbb\x80\x9b",
         {0, 5},
         {0, 5}},
        {"a full row, then more text: both rules wrap",
         full_row + "ab",
         full_row + "|ab",
         full_row + "|ab",
         {1, 2},
         {1, 2}},
        {"a full row, then a line end: two rows down at once",
         full_row + "\x1b[0m\r\nab",
         full_row + "||ab",
         full_row + "|ab",
         {2, 2},
         {1, 2}},
        {"no wrapping after ESC[?7l",
         "\x1b[?7l" + full_row + "ab",
         std::string(79, 'x') + "b",
         std::string(79, 'x') + "b",
         {0, 79},
         {0, 79}},
        {"nor after the PC's own ESC[=7l",
         "\x1b[=7l" + full_row + "ab",
         std::string(79, 'x') + "b",
         std::string(79, 'x') + "b",
         {0, 79},
         {0, 79}},
        {"a repeat of the last glyph", "ab\x1b[3b", "abbbb", "abbbb", {0, 5}, {0, 5}},
        {"a repeat with nothing to repeat is left out", "\x1b[5bz", "z", "z", {0, 1}, {0, 1}},
        {"17 parameters: the first 16 kept",
         "\x1b[2;3;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1Hq",
         "|  q",
         "|  q",
         {1, 3},
         {1, 3}},
        {"a control string is left out",
         "a\x1b]2;title\x07"
         "b\x1bP1$q\x1b\\c",
         "abc",
         "abc",
         {0, 3},
         {0, 3}},
        {"charset designations are left out", "\x1b(0qq", "qq", "qq", {0, 2}, {0, 2}},
        {"the line feed mode is left out: a line feed keeps the column",
         "ab\x1b[20h\ncd",
         "ab|  cd",
         "ab|  cd",
         {1, 4},
         {1, 4}},
        {"a soft reset ends origin mode and the scroll region, the cursor staying",
         "\x1b[5;10r\x1b[?6h\x1b[2;3Hab\x1b[!pc\x1b[1;1Hd",
         "d|||||  abc",
         "d|||||  abc",
         {0, 1},
         {0, 1}},
        {"of modes set in one sequence only the first is set",
         "\x1b[5;20r\x1b[?25;6hx\x1b[3b\x1b[1;4h\x1b[1;1Hy\x1b[4;1l\x1b[1;1Hz",
         "zxxx",
         "zxxx",
         {0, 1},
         {0, 1}},
        {"an erase of a kind terminals do not know (ESC[3K) erases nothing, after a reset "
         "neither",
         "ab\x1b[1;2H\x1b[3K\r\n3\x1b"
         "c\x1b[3K",
         "",
         "",
         {0, 0},
         {0, 0}},
        {"a full last row scrolls at once",
         "\x1b[24;1H" + full_row,
         repeated(22, "|") + full_row,
         repeated(23, "|") + full_row,
         {23, 0},
         {23, 79}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        for (const wrap_rule rule : {wrap_rule::at_once, wrap_rule::deferred}) {
            bbs_screen screen(rule, false);
            bbs_feed(screen, r.bytes);
            const bool at_once = rule == wrap_rule::at_once;
            EXPECT_EQ(screen_text(screen), at_once ? r.at_once : r.deferred) << at_once;
            const bbs_position want = at_once ? r.cursor_at_once : r.cursor_deferred;
            EXPECT_EQ(bbs_cursor(screen).row, want.row) << at_once;
            EXPECT_EQ(bbs_cursor(screen).column, want.column) << at_once;
        }
    }
}

// Colours are the text mode's numbers: 1 blue, 2 green, 4 red, 6 brown, 8-15 the bright ones.
TEST(BbsScreen, ColoursAreTheTextModesWithBoldBrightAndBlinkOrIce) {
    struct row {
        const char* name;
        std::string bytes;
        // Passed to the screen as its second argument: with it the blink code brightens the
        // background instead. ESC[5;44m gives background 1 and blinking without it, 1 + 8 = 9 and
        // no blinking with it.
        bool ice;
        bbs_cell cell;  // the first cell, in text-mode colour numbers (1 blue, 4 red, 6 brown)
    } const rows[] = {
        {"light grey on black", "a", false, {'a', 7, 0, false}},
        {"bold gives bright", "\x1b[1;31ma", false, {'a', 12, 0, false}},
        {"a background", "\x1b[44;33ma", false, {'a', 6, 1, false}},
        {"reverse", "\x1b[7;32;41ma", false, {'a', 4, 2, false}},
        {"blink blinks", "\x1b[5;44ma", false, {'a', 7, 1, true}},
        {"blink with iCE colours: a bright background", "\x1b[5;44ma", true, {'a', 7, 9, false}},
        {"a 256-colour code is dropped", "\x1b[38;5;196;32ma", false, {'a', 2, 0, false}},
        {"ESC[u keeps the colour of now", "\x1b[s\x1b[31m\x1b[ua", false, {'a', 4, 0, false}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // One wrap rule is enough, because the bytes draw a single glyph and never come near
        // column 80.
        bbs_screen screen(wrap_rule::at_once, r.ice);
        bbs_feed(screen, r.bytes);
        // Just the top left cell is read, so a row's bytes must draw their glyph there. ANSI and
        // text mode number colours differently: ESC[1;31m is ANSI red 1, text-mode red 4, and bold
        // adds 8 for 12. Reverse swaps after that: green 2 on red 4 is read as 4 on 2.
        const bbs_cell& got = bbs_cells(screen)[0][0];
        EXPECT_EQ(got.glyph, r.cell.glyph);
        EXPECT_EQ(got.fg, r.cell.fg);
        EXPECT_EQ(got.bg, r.cell.bg);
        EXPECT_EQ(got.blink, r.cell.blink);
    }
}

// The cells are read between the door's writes, as try draws a frame after each: what changed
// since the last reading must show, whatever erased or drew it.
TEST(BbsScreen, CellsReadBetweenWritesShowWhatChanged) {
    struct row {
        const char* name;
        std::string first, then;
        int row, column;
        unsigned char glyph;
    } const rows[] = {
        {"an erase above, then a glyph at the home", "", "\x1b[1J\x1b[1;1Hx", 0, 0, 'x'},
        {"an erase of the whole screen", "\x1b[3;3Hy", "\x1b[2J", 2, 2, ' '},
        {"an erase of the line's start", "\x1b[5;1Hzz", "\x1b[5;2H\x1b[1K", 4, 0, ' '},
        // Only the damaged cells of a row are read again: of two far apart on one row, the
        // first is read with the second, on either side of it.
        {"a glyph, then one to its left", "\x1b[1;5Ha", "\x1b[1;70Hb\x1b[1;3Hc", 0, 69, 'b'},
        {"a glyph, then one to its right", "\x1b[1;5Ha", "\x1b[1;3Hc\x1b[1;70Hb", 0, 2, 'c'},
        {"a row scrolled up", "\x1b[24;40Hq", "\n", 22, 39, 'q'},
        {"the row a scroll leaves", "\x1b[24;40Hq", "\n", 23, 39, ' '},
        // Of modes set in one sequence only the first is set: here not insert mode, so the
        // glyphs after the backspace write over the last one rather than push it on.
        {"a repeat after insert mode second in a sequence", "\x1b[;4h4\x1b[b", "\xff\b37", 0, 4,
         ' '},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bbs_screen screen(wrap_rule::at_once, false);
        bbs_feed(screen, r.first);
        (void)bbs_cells(screen);
        bbs_feed(screen, r.then);
        EXPECT_EQ(bbs_cells(screen)[r.row][r.column].glyph, r.glyph);
    }
}

// Feeds queries and takes the replies as one string, in the order of the queries. The cursor's
// place is answered counting from 1: ESC[5;7H and two glyphs leave it in column 9, hence 5;9R.
TEST(BbsScreen, AnswersTheQueriesAsACallersTerminal) {
    struct row {
        const char* name;
        std::string bytes;
        std::string replies;
    } const rows[] = {
        {"device attributes", "\x1b[c\x1b[0c", "\x1b[?1;0c\x1b[?1;0c"},
        {"status and the cursor's place", "\x1b[5;7Hab\x1b[5n\x1b[6n", "\x1b[0n\x1b[5;9R"},
        {"no answer to other terminals' own queries", "\x1b[>c\x1b[?6n\x1b[=c", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bbs_screen screen(wrap_rule::at_once, false);
        bbs_feed(screen, r.bytes);
        EXPECT_EQ(bbs_take_replies(screen), r.replies);
        // Taking the replies empties them, so a second call gives nothing; otherwise a caller that
        // sends on what it takes would answer the door twice.
        EXPECT_EQ(bbs_take_replies(screen), "");
    }
}

TEST(BbsScreen, TellsWhatItChangedAndWhereTheWrapRulesPart) {
    const std::string full_row(80, 'x');
    struct row {
        const char* name;
        std::string bytes;
        bbs_event_kind kind;
        std::size_t offset;
    } const rows[] = {
        {"17 parameters", "ab\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1H", bbs_event_kind::changed, 2},
        {"a repeat of nothing", "\x1b[b", bbs_event_kind::changed, 0},
        {"a number over 65535", "\x1b[99999999999999999999A", bbs_event_kind::changed, 0},
        {"column 80, then ESC[0m and a line end, then text", full_row + "\x1b[0m\r\nz",
         bbs_event_kind::after_column_80, 79},
        {"column 80, then a cursor move, then text", full_row + "\x1b[2Az",
         bbs_event_kind::after_column_80, 79},
        {"a control glyph", "ab\x10", bbs_event_kind::control_glyph, 2},
        {"blink", "a\x1b[5m", bbs_event_kind::blink, 1},
        {"24-bit colour", "\x1b[48;2;1;2;3m", bbs_event_kind::deep_colour, 0},
        {"24-bit colour of art terminals", "a\x1b[1;255;0;0t", bbs_event_kind::deep_colour, 1},
        {"a row past 24", "a\x1b[30;1H", bbs_event_kind::past_last_row, 1},
        {"the alternate screen", "a\x1b[?1049h", bbs_event_kind::screen_mode, 1},
        {"the line feed mode", "a\x1b[20h", bbs_event_kind::changed, 1},
        {"VT52 mode among other modes", "ab\x1b[?25;2l", bbs_event_kind::screen_mode, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bbs_screen screen(wrap_rule::at_once, false);
        heard h;
        bbs_watch(screen, listen, &h);
        bbs_feed(screen, r.bytes);
        bool found = false;
        for (const bbs_event& e : h.events) found |= e.kind == r.kind && e.offset == r.offset;
        EXPECT_TRUE(found) << h.events.size() << " events";
    }
    // No event of the two rules parting where they draw the same.
    for (const std::string& same :
         {full_row + "more", full_row + "\r\n", full_row + "\x1b[5;1Hz"}) {
        bbs_screen screen(wrap_rule::at_once, false);
        heard h;
        bbs_watch(screen, listen, &h);
        bbs_feed(screen, same);
        for (const bbs_event& e : h.events)
            EXPECT_NE(e.kind, bbs_event_kind::after_column_80) << same;
    }
}

// Fed a byte at a time, no run of line feeds is ever counted instead of scrolled.
TEST(BbsScreen, CountedLineFeedsLeaveTheScreenOfScrolledOnes) {
    struct row {
        const char* name;
        std::string bytes;
        // The count under the at-once rule, on a screen of 24 rows: from the top row 23 line feeds
        // only move the cursor, and the rest scroll. The first row has 1 + 100 + 30 line feeds, so
        // 131 - 23 = 108. Line feeds at the bottom of a scroll region move that region alone and
        // count 0.
        long long scrolls;
    } const rows[] = {
        {"CR LF runs", "top\r\n" + repeated(100, "\r\n") + "\x1b[44mend" + repeated(30, "\r\n"),
         101 + 30 - 23},
        {"LF alone, off the left edge", "abc" + repeated(60, "\n") + "d", 60 - 23},
        {"within a scroll region",
         "\x1b[1;1Hkeep\x1b[5;10r\x1b[10;1Hx" + repeated(40, "\r\n") + "y", 0},
        {"at once, from full rows", repeated(30, std::string(80, 'r') + "\r\n"), 30 * 2 - 23},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        for (const wrap_rule rule : {wrap_rule::at_once, wrap_rule::deferred}) {
            // Both screens use the same rule and differ only in how the bytes arrive, so the
            // second serves as the reference for the first.
            bbs_screen whole(rule, false), byte_by_byte(rule, false);
            bbs_feed(whole, r.bytes);
            // The view points at the loop's own variable, which lives until the call returns.
            for (const char c : r.bytes) bbs_feed(byte_by_byte, std::string_view(&c, 1));
            EXPECT_EQ(screen_text(whole), screen_text(byte_by_byte));
            EXPECT_EQ(bbs_scrolls(whole), bbs_scrolls(byte_by_byte));
            EXPECT_EQ(bbs_cursor(whole).row, bbs_cursor(byte_by_byte).row);
            EXPECT_EQ(bbs_cursor(whole).column, bbs_cursor(byte_by_byte).column);
            // The deferred rule has another count when rows are full. Thirty full rows with line
            // ends go down 60 times at once, so 60 - 23 = 37 scrolls, but 30 times deferred, so 7.
            if (rule == wrap_rule::at_once) {
                EXPECT_EQ(bbs_scrolls(whole), r.scrolls);
            }
        }
    }
}

// A control sequence that lies whole in what is fed is played from where it lies; one that
// reaches past the end of a feed, a byte at a time. Both ways give the same cells, cursor,
// scrolls and events, each at the same offset and place, with the same words.
TEST(BbsScreen, ASequenceFedWholeOrAByteAtATimePlaysAlike) {
    const std::string body_64 = "1;" + std::string(61, '0') + "1";  // the longest body taken
    struct row {
        std::string name;
        std::string bytes;
        bool tells;  // of a change, a colour, a mode or column 80
    };
    const std::vector<row> rows = {
        // name, bytes, tells
        {"colour codes between glyphs", "a\x1b[1;31mb\x1b[0mc\x1b[44;5md\x1b[m", true},
        {"a cursor move and an erase", "abc\x1b[12;40Hx\x1b[2K\x1b[3Dy\x1b[J", false},
        {"a number over 65535", "a\x1b[99999999999Cb", true},
        {"a leader and private modes", "a\x1b[?25l\x1b[?7l" + std::string(90, 'w') + "\x1b[?7h",
         false},
        {"PC modes and queries", "\x1b[=7l" + std::string(85, 'p') + "\x1b[=7h\x1b[>c\x1b[=3h",
         true},
        {"intermediate bytes", "a\x1b[!pb\x1b[2 qc\x1b[1\"qd\x1b[1!!!pe", true},
        {"malformed", "a\x1b[1?2mb\x1b[1;<mc", true},
        {"the longest body, and one byte more", "a\x1b[" + body_64 + "mb\x1b[" + body_64 + "1mc",
         true},
        {"cut off by another byte",
         "a\x1b[12\x01"
         "b\x1b[3\nc\x1b[4\x7f",
         true},
        {"17 parameters",
         "ab\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1H\x1b[1;2;3;4;5;6;7;8;9;1;2;3;4;5;6;7;8m", true},
        {"deep colours and blink", "a\x1b[38;5;1mb\x1b[48;2;1;2;3mc\x1b[5md\x1b[1;255;0;0t", true},
        {"scrolls, a region and repeats",
         "x\x1b[5;20r\x1b[20;1Hy\x1b[S\x1b[3T\x1b[2L\x1b[M\x1b[r\x1b[1900b\x1b[24;1H\x1b[200b",
         false},
        {"column 80, then a sequence",
         std::string(80, 'c') + "\x1b[0m\r\nz" + std::string(80, 'd') + "\x1b[2Az", true},
        {"a row past 24 and saves", "a\x1b[30;1Hb\x1b[s\x1b[5;5Hc\x1b[ud\x1b[6n\x1b[c", true},
        {"an escape sequence and a string",
         "a\x1b"
         "7b\x1b[5;5H\x1b"
         "8c\x1b]0;t\x07"
         "d\x1b(Be",
         true},
        {"ESC at the end", "abc\x1b[1;3", false},
    };
    for (const auto& [name, bytes, tells] : rows) {
        for (const wrap_rule rule : {wrap_rule::at_once, wrap_rule::deferred}) {
            for (const bool cells : {true, false}) {
                SCOPED_TRACE(name + (rule == wrap_rule::at_once ? ", at once" : ", later") +
                             (cells ? "" : ", no cells"));
                bbs_screen whole(rule, false, cells), byte_by_byte(rule, false, cells);
                heard whole_heard, byte_heard;
                bbs_watch(whole, listen, &whole_heard);
                bbs_watch(byte_by_byte, listen, &byte_heard);
                bbs_feed(whole, bytes);
                for (const char c : bytes) bbs_feed(byte_by_byte, std::string_view(&c, 1));
                EXPECT_EQ(screen_text(whole), screen_text(byte_by_byte));
                EXPECT_TRUE(bbs_cells(whole) == bbs_cells(byte_by_byte));
                EXPECT_EQ(bbs_cursor(whole).row, bbs_cursor(byte_by_byte).row);
                EXPECT_EQ(bbs_cursor(whole).column, bbs_cursor(byte_by_byte).column);
                EXPECT_EQ(bbs_scrolls(whole), bbs_scrolls(byte_by_byte));
                EXPECT_EQ(bbs_take_replies(whole), bbs_take_replies(byte_by_byte));
                const auto told = [](const heard& h) {
                    return std::any_of(h.events.begin(), h.events.end(), [](const bbs_event& e) {
                        return e.kind != bbs_event_kind::scrolled;
                    });
                };
                EXPECT_EQ(told(whole_heard), tells);
                EXPECT_TRUE(same_events(whole_heard, byte_heard))
                    << whole_heard.events.size() << " events fed whole, "
                    << byte_heard.events.size() << " a byte at a time";
            }
        }
    }
}

namespace {

// Ends in a slash, so file names are appended to it directly.
const std::string ART = std::string(PLOVEN_SOURCE_DIR) + "/tests/art/";

// Splits at runs of white space; an empty line gives no words, which the size checks below then
// catch.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// A dot anywhere means unknown and gives -1, which no real glyph or colour equals. Other text must
// begin with a hex number, or stoi throws.
int hex(const std::string& s) {
    return s.find('.') != std::string::npos ? -1 : std::stoi(s, nullptr, 16);
}

// The reference's cell, `GGFB`: glyph (-1: unknown), foreground (-1: no pixel of it), background.
struct seen {
    // The glyph is a class from font.classes rather than a character code, so it is compared
    // through that table.
    int glyph, fg, bg;
};

// Two digits of glyph, one of foreground, one of background: "DB71" gives 219, 7, 1, and "20.1"
// gives 32, -1, 1.
seen seen_of(const std::string& cell) {
    return {hex(cell.substr(0, 2)), hex(cell.substr(2, 1)), hex(cell.substr(3, 1))};
}

}  // namespace

// Real art from the reference renderer's own examples (tests/art/README.md), played as the door
// sends it under the BBS rule, against that renderer's cells (tests/art/make-verdicts): after S
// scrolls the screen shows the art's rows S to S+23.
TEST(BbsScreen, DrawsRealArtAsTheReferenceRendererDoes) {
    // Two lines of 256 words, indexed by character code: the class of each glyph's shape, then the
    // class of that shape with its pixels inverted, or a dot for none. Glyphs that look alike
    // share a class, because the reference's cells are told by their look.
    std::ifstream font(ART + "font.classes");
    std::string classes_line, inverse_line;
    std::getline(font, classes_line);
    std::getline(font, inverse_line);
    const std::vector<std::string> classes = words_of(classes_line),
                                   inverses = words_of(inverse_line);
    // ASSERT rather than EXPECT, since both lists are indexed by glyph further down. A file that
    // cannot be opened gives empty lines and stops here too.
    ASSERT_EQ(classes.size(), 256u);
    ASSERT_EQ(inverses.size(), 256u);
    // Counts the art found, so that an emptied directory fails at the end instead of passing with
    // nothing compared.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ART)) {
        if (entry.path().extension() != ".ans") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        ++files;
        const std::string file = read_file(entry.path().string());
        std::ifstream verdict(ART + entry.path().stem().string() + ".cells");
        std::string header;
        std::getline(verdict, header);
        // The number of rows starts at the header's sixth character; a shorter header throws.
        const int rows = std::stoi(header.substr(5));
        std::vector<std::vector<std::string>> cells;
        for (std::string line; std::getline(verdict, line);) cells.push_back(words_of(line));
        // Must stop the test on a mismatch: the comparison indexes `cells` by rows up to this
        // number.
        ASSERT_EQ(static_cast<int>(cells.size()), rows);

        // A SAUCE record is the last 128 bytes of a file, and bit 0 of its flags byte, at 105,
        // asks for iCE colours. The size is tested first, because size() - 128 is unsigned and
        // would wrap on a short file.
        const bool ice = file.size() >= 128 && file.compare(file.size() - 128, 5, "SAUCE") == 0 &&
                         (file[file.size() - 128 + 105] & 1);
        const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
        std::string sent;
        // Plays just the first art_length bytes, with CR LF for LF. Where the art already has CR
        // LF this sends two CRs, and the second changes nothing, the cursor being at the left
        // edge.
        for (const char c : file.substr(0, art_length(bytes, file.size())))
            sent += c == '\n' ? std::string("\r\n") : std::string(1, c);
        bbs_screen screen(wrap_rule::at_once, ice);
        bbs_feed(screen, sent);
        const long long scrolls = bbs_scrolls(screen);
        // The reference draws no row for a last line end, which may scroll the screen once.
        EXPECT_LE(scrolls, std::max(0, rows + 1 - SCREEN_HEIGHT)) << "more rows than the reference";
        // With the line above this allows one scroll of slack: art of 100 rows may scroll 76 or 77
        // times on 24 rows.
        EXPECT_GE(scrolls, std::max(0, rows - SCREEN_HEIGHT)) << "fewer rows than the reference";
        const bbs_grid& grid = bbs_cells(screen);
        int wrong = 0;
        std::string first;
        // Screen row r is the art's row scrolls + r. The second condition ends short art at its
        // last row, and after that one extra scroll skips the empty bottom row: 77 + 23 is no
        // longer below 100.
        for (int r = 0; r < SCREEN_HEIGHT && scrolls + r < rows; ++r)
            for (int c = 0; c < SCREEN_WIDTH; ++c) {
                const seen want = seen_of(cells[scrolls + r][c]);
                const bbs_cell& got = grid[r][c];
                // Both are classes, or -1 for a dot, found by the glyph this screen drew.
                const int glyph = hex(classes[got.glyph]), inverse = hex(inverses[got.glyph]);
                // Where the reference saw no pixel of the foreground, as in a blank, its colour is
                // unknown and is not compared.
                const bool same =
                    want.glyph == glyph && (want.fg < 0 || want.fg == got.fg) && want.bg == got.bg;
                // The same pixels can be written two ways: a full block in 7 on 0 looks like a
                // blank on 7. So the inverted shape with the colours exchanged also counts as
                // right. The test for inverse >= 0 keeps a glyph without an inverse from matching
                // by its -1.
                const bool turned = want.glyph == inverse && inverse >= 0 &&
                                    (want.fg < 0 || want.fg == got.bg) && want.bg == got.fg;
                // A glyph in its own background's colour shows as a blank.
                const bool unseen =
                    got.fg == got.bg && want.glyph == hex(classes[' ']) && want.bg == got.bg;
                // A cell whose glyph the reference could not tell is passed over whole, colours
                // included.
                if (want.glyph < 0 || same || turned || unseen) continue;
                // Every difference is counted, but just the first is described, with row and
                // column from 1, to keep the message short when a scroll has shifted the whole
                // picture.
                if (wrong++ == 0)
                    first = "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1) +
                            ": reference " + cells[scrolls + r][c] + ", here glyph " +
                            std::to_string(got.glyph) + " fg " + std::to_string(got.fg) + " bg " +
                            std::to_string(got.bg);
            }
        EXPECT_EQ(wrong, 0) << first;
    }
    // Lower it only when art is taken away on purpose; it is what notices files that are no longer
    // found.
    EXPECT_GE(files, 5);
}

// A screen kept without cells (check's second wrap rule) moves its cursor and scrolls as one
// with cells does, under either rule, on sequences that move the cursor and on real art.
TEST(BbsScreen, AScreenWithoutCellsScrollsAndMovesAsOneWithCells) {
    // Eighty full blocks: one exact row, so what follows it starts right at the point where the
    // rules part.
    const std::string full(80, '\xdb');
    std::vector<std::pair<std::string, std::string>> inputs = {
        // name                                 bytes
        {"full rows, then line ends", repeated(30, full + "\r\n")},
        {"full rows that go on", repeated(30, full) + "x"},
        {"wrapping off, then on", "\x1b[?7l" + repeated(3, full) + "\x1b[?7h" + repeated(30, full)},
        {"insert mode", "\x1b[4h" + repeated(40, full + "ab\r\n")},
        {"a scroll region and origin mode",
         "\x1b[5;20r\x1b[?6h\x1b[1;1H" + repeated(40, "row\n") + repeated(5, full)},
        {"a repeat past the row", "x\x1b[200b" + repeated(30, "\x1b[75C\x05\x05\x05\x05\x05\x05")},
        {"cursor moves and saves", repeated(30, "\x1b[s\x1b[24;79Hab\x1b[u\x1b[B" + full)},
    };
    // The art goes in raw, without CR LF translation and with whatever follows the picture. That
    // is enough here, because the two screens are compared with each other and not with a
    // reference.
    for (const auto& entry : std::filesystem::directory_iterator(ART))
        if (entry.path().extension() == ".ans")
            inputs.push_back({entry.path().filename().string(), read_file(entry.path().string())});
    for (const auto& [name, bytes] : inputs) {
        for (const wrap_rule rule : {wrap_rule::at_once, wrap_rule::deferred}) {
            SCOPED_TRACE(name + (rule == wrap_rule::at_once ? ", at once" : ", deferred"));
            bbs_screen with(rule, false), without(rule, false, false);
            // Pieces of 97 bytes do not line up with rows of 80, so the cuts fall in varying
            // columns and can split an escape sequence, whose first half must be kept until the
            // next feed. The last piece may be shorter, as substr stops at the end.
            for (std::size_t at = 0; at < bytes.size(); at += 97) {  // in pieces, as a relay feeds
                bbs_feed(with, std::string_view(bytes).substr(at, 97));
                bbs_feed(without, std::string_view(bytes).substr(at, 97));
                // Checked after each piece and stopping at the first difference, so the offset
                // printed is near the bytes that caused it; later differences would only follow
                // from that one.
                ASSERT_EQ(bbs_cursor(with).row, bbs_cursor(without).row) << at;
                ASSERT_EQ(bbs_cursor(with).column, bbs_cursor(without).column) << at;
            }
            EXPECT_EQ(bbs_scrolls(with), bbs_scrolls(without));
        }
    }
}

// A screen watched for its scrolls alone tells each scroll as one watched for everything does,
// at the same offset and place, and tells nothing else.
TEST(BbsScreen, AWatcherOfScrollsAloneHearsTheSameScrolls) {
    const std::string full(80, '\xdb');
    std::vector<std::pair<std::string, std::string>> inputs = {
        // name                                 bytes
        {"full rows, then line ends", repeated(30, full + "\r\n")},
        {"control glyphs and colours", repeated(40,
                                                "\x01\x02"
                                                "ab\x1b[5m\x1b[38;5;3mcd\r\n")},
        {"scrolls of every kind", "x" +
                                      repeated(30,
                                               "\x1b[S\x1b"
                                               "D\x1b[24;1H\x1b"
                                               "E\n") +
                                      "\x1b[1900b\x01\x1b[1920b"},
    };
    for (const auto& entry : std::filesystem::directory_iterator(ART))
        if (entry.path().extension() == ".ans")
            inputs.push_back({entry.path().filename().string(), read_file(entry.path().string())});
    const auto scrolls_of = [](const heard& h) {
        std::vector<std::array<long long, 4>> scrolls;
        for (const bbs_event& e : h.events)
            if (e.kind == bbs_event_kind::scrolled)
                scrolls.push_back(
                    {static_cast<long long>(e.offset), e.at.row, e.at.column, e.count});
        return scrolls;
    };
    long long scrolls_told = 0, others_told = 0;  // to the watcher of everything
    for (const auto& [name, bytes] : inputs) {
        for (const wrap_rule rule : {wrap_rule::at_once, wrap_rule::deferred}) {
            for (const bool cells : {true, false}) {
                SCOPED_TRACE(name + (rule == wrap_rule::at_once ? ", at once" : ", later") +
                             (cells ? "" : ", no cells"));
                bbs_screen all(rule, false, cells), scrolls(rule, false, cells);
                heard all_heard, scrolls_heard;
                bbs_watch(all, listen, &all_heard);
                bbs_watch(scrolls, listen, &scrolls_heard, true);
                bbs_feed(all, bytes);
                bbs_feed(scrolls, bytes);
                scrolls_told += static_cast<long long>(scrolls_of(all_heard).size());
                others_told +=
                    static_cast<long long>(all_heard.events.size() - scrolls_of(all_heard).size());
                EXPECT_EQ(scrolls_of(scrolls_heard), scrolls_of(all_heard));
                EXPECT_EQ(scrolls_of(scrolls_heard).size(), scrolls_heard.events.size());
                EXPECT_EQ(bbs_scrolls(all), bbs_scrolls(scrolls));
            }
        }
    }
    EXPECT_GT(scrolls_told, 0);
    EXPECT_GT(others_told, 0);
}

// Repeats in a row (ESC[b, each of a screen's cells at most) leave the screen, the cursor and the
// count of scrolls as the glyphs themselves would, under either rule, however they are played.
TEST(BbsScreen, ARunOfRepeatsDrawsAsItsGlyphs) {
    // A screen has 80 x 24 = 1920 cells, and a greater count is cut to that. The written-out side
    // therefore needs 40 x 1920 glyphs, not 40 x 9999.
    const std::string repeat = "\x1b[9999b";  // repeated 1920 times
    struct row {
        const char* name;
        // Has to end in x, the glyph that the repeats repeat and that the other side writes out.
        std::string before;
    } const rows[] = {
        {"on a clear screen", "x"},
        {"in a scroll region", "\x1b[5;20r\x1b[7;1Hx"},
        {"below a scroll region", "\x1b[5;20r\x1b[24;3Hx"},
        {"in insert mode", "\x1b[4hab\x1b[3;4Hx"},
        {"with wrapping off", "\x1b[?7l\x1b[2;70Hx"},
    };
    // The closing move and text show that the next output lands properly after the run. Control
    // glyphs are not compared, as x is none.
    for (const row& r : rows)
        expect_played_alike(r.name, r.before + repeated(40, repeat) + "\x1b[1;1Hend",
                            r.before + std::string(40 * 1920, 'x') + "\x1b[1;1Hend", false);
}

// Scrolls of rows already blank, clears of a clear screen, resets after a reset and repeats of
// the last repeat are counted rather than played: each leaves the screen, the cursor and the
// count of scrolls as playing them does. Played here means with a mode set between each two,
// which the screen hands to libvterm, so that nothing counts as "nothing played since".
TEST(BbsScreen, WhatIsCountedLeavesTheScreenOfWhatIsPlayed) {
    struct row {
        const char* name;
        // `before` sets the scene once and `unit` is played `count` times. ESC before D, E or c is
        // written as a literal of its own, because \x takes in all the hex digits that follow:
        // "\x1bD" would be read as one number.
        std::string before, unit;
        int count;
    } const rows[] = {
        {"indexes at the bottom", "\x1b[24;5Hab",
         "\x1b"
         "D",
         100},
        {"indexes in a region, in blue", "\x1b[44m\x1b[5;10r\x1b[10;3Hx",
         "\x1b"
         "D",
         50},
        {"next lines", "\x1b[24;5Hab",
         "\x1b"
         "E",
         60},
        {"reverse indexes at the top", "\x1b[2;1Hab\x1b[H",
         "\x1b"
         "M",
         40},
        {"scrolls up and down", "ab\x1b[41m", "\x1b[3S\x1b[T", 30},
        {"lines inserted from a middle row", "\x1b[1;1Hkeep\x1b[12;7Hx", "\x1b[L", 30},
        {"lines deleted, the cursor moving", "top\x1b[5;1H", "\x1b[M\x1b[A\x1b[B", 40},
        {"indexes and line feeds", "\x1b[24;1Hx",
         "\x1b"
         "D\n",
         50},
        {"indexes and colour codes that change nothing", "\x1b[24;1H\x1b[1m",
         "\x1b"
         "D\x1b[1m",
         50},
        {"indexes and colour codes that change the colour", "\x1b[24;1H",
         "\x1b"
         "D\x1b[42m\x1b"
         "D\x1b[43m",
         30},
        {"clears between colour changes", "art", "\x1b[2J\x1b[42m\x1b[2J\x1b[2J\x1b[43m", 20},
        {"resets", "\x1b[44mart",
         "\x1b"
         "c",
         20},
        {"repeats and colour codes that change nothing", "x", "\x1b[1920b\x1b[1m", 30},
        {"repeats and a cursor move away and back", "\x1b[24;1Hx", "\x1b[1920b\x1b[H\x1b[24;2H",
         20},
        {"repeats and a move after column 80", "\x1b[24;1Hx", "\x1b[1919b\x1b[A\x1b[B", 20},
        {"lines of text at the bottom", "\x1b[24;1H", "x\n", 100},
        {"lines of text with carriage returns", "\x1b[24;5Hab", "yz\r\n", 60},
        {"line ends alone, on the last row", "\x1b[24;7H", "\r\n\n", 40},
    };
    // Both sides end in "end", whose place and colour show the cursor and colours left behind. The
    // added ESC[?25h only shows the cursor, so it breaks up the counting without altering what is
    // compared.
    for (const row& r : rows)
        expect_played_alike(r.name, r.before + repeated(r.count, r.unit) + "end",
                            r.before + repeated(r.count, r.unit + "\x1b[?25h") + "end", false);
    // The counts themselves, on a clear screen: 100 indexes on row 24, 24 rows from each of 10
    // repeats of a screen's cells, one row from the first.
    bbs_screen indexes(wrap_rule::at_once, false), repeats(wrap_rule::at_once, false);
    // Starts on the last row, so that each index scrolls and none is spent on moving down.
    bbs_feed(indexes, "\x1b[24;1H" + repeated(100,
                                              "\x1b"
                                              "D"));
    EXPECT_EQ(bbs_scrolls(indexes), 100);
    bbs_feed(repeats, "x" + repeated(10, "\x1b[1920b\x1b[1m"));
    // The first x and 1920 repeats are 1921 glyphs: the 1920th fills the last cell and scrolls
    // once, and the last one stands in column 1 of the bottom row. From there each further 1920
    // glyphs wrap 24 times, so ten repeats give 1 + 9 x 24 = 217.
    EXPECT_EQ(bbs_scrolls(repeats), 1 + 9 * 24);
}

// A repeat that covers the whole screen is drawn once its cells are wanted, and on a screen with
// no cells is one cursor move: either way the screen, the cursor, the scrolls and the column 80
// events are those of its glyphs written out, wherever it begins and whatever comes between.
TEST(BbsScreen, RepeatsLeaveTheScreenOfTheirGlyphsWhereverTheyBegin) {
    const auto glyphs = [](char glyph, int count) {
        return std::string(std::size_t(count), glyph);
    };
    // Twenty glyphs in eight colours over a screen's cells: more kinds of cell than wait to be
    // drawn at once.
    std::string many = "x\x1b[1920b", many_written = glyphs('x', 1921);
    for (int i = 0; i < 20; ++i) {
        const std::string colour = "\x1b[3" + std::to_string(i % 8) + "m";
        many += colour + std::string(1, static_cast<char>('A' + i)) + "\x1b[" +
                std::to_string(30 + 7 * i) + "b";
        many_written += colour + glyphs(static_cast<char>('A' + i), 31 + 7 * i);
    }
    struct row {
        const char* name;
        std::string repeats, written;
        int times;
    } const rows[] = {
        {"a glyph and a screen's cells, and a colour code", "x\x1b[1920b\x1b[1m",
         glyphs('x', 1921) + "\x1b[1m", 5},
        {"the colours changing between", "y\x1b[1919b\x1b[41mz\x1b[1919b\x1b[42m",
         glyphs('y', 1920) + "\x1b[41m" + glyphs('z', 1920) + "\x1b[42m", 3},
        {"from the top left", "\x1b[Hq\x1b[1919b", "\x1b[H" + glyphs('q', 1920), 3},
        {"then a move and text", "x\x1b[1900b\x1b[5;5Hk\x1b[10b",
         glyphs('x', 1901) + "\x1b[5;5H" + glyphs('k', 11), 2},
        {"ending in column 80, then a move and text", "\x1b[24;1Hm\x1b[1919b\x1b[Anext",
         "\x1b[24;1H" + glyphs('m', 1920) + "\x1b[Anext", 2},
        {"in bright colours on blue", "\x1b[5;1;33;44mp\x1b[1919b\x1b[0m",
         "\x1b[5;1;33;44m" + glyphs('p', 1920) + "\x1b[0m", 2},
        {"a part of the screen", "\x1b[3;7Hr\x1b[500b", "\x1b[3;7H" + glyphs('r', 501), 3},
        {"then an erase in another colour", "\x1b[24;1Hx\x1b[1919b\x1b[44m\x1b[2;3H\x1b[K\x1b[0m",
         "\x1b[24;1H" + glyphs('x', 1920) + "\x1b[44m\x1b[2;3H\x1b[K\x1b[0m", 2},
        {"then line feeds", "x\x1b[1920b\r\n\r\nab", glyphs('x', 1921) + "\r\n\r\nab", 2},
        {"of a control glyph", "\x01\x1b[1919b", glyphs('\x01', 1920), 3},
        {"right after column 80", "\x1b[24;79Hqq\x1b[300b", "\x1b[24;79H" + glyphs('q', 302), 2},
        {"of a row's cells, then a line end", "x\x1b[79b\r\n", glyphs('x', 80) + "\r\n", 30},
        {"short ones in two colours", "\x1b[31ma\x1b[5b\x1b[32mb\x1b[7b\x1b[3;70Ha\x1b[20b",
         "\x1b[31m" + glyphs('a', 6) + "\x1b[32m" + glyphs('b', 8) + "\x1b[3;70H" + glyphs('a', 21),
         40},
        {"in a scroll region", "\x1b[5;20r\x1b[7;3Hr\x1b[1500b",
         "\x1b[5;20r\x1b[7;3H" + glyphs('r', 1501), 2},
        {"in a scroll region, in origin mode", "\x1b[3;22r\x1b[?6h\x1b[2;2Ho\x1b[1700b\x1b[?6l",
         "\x1b[3;22r\x1b[?6h\x1b[2;2H" + glyphs('o', 1701) + "\x1b[?6l", 2},
        {"in insert mode", "\x1b[4h\x1b[3;3Hi\x1b[1919b\x1b[4l",
         "\x1b[4h\x1b[3;3H" + glyphs('i', 1920) + "\x1b[4l", 2},
        {"in insert mode, then text", "\x1b[4h\x1b[3;3Hi\x1b[1919b\x1b[2;1Hab\x1b[K\x1b[4l",
         "\x1b[4h\x1b[3;3H" + glyphs('i', 1920) + "\x1b[2;1Hab\x1b[K\x1b[4l", 2},
        {"with wrapping off", "\x1b[?7l\x1b[5;70Hw\x1b[500b\x1b[?7h",
         "\x1b[?7l\x1b[5;70H" + glyphs('w', 501) + "\x1b[?7h", 2},
        {"in insert mode, scrolled down between",
         "\x0c\x1b[4h\x1b[1267b\x1b[13T\x1b[1920b\x1b[28X\x1b[4l",
         glyphs('\x0c', 1268) + "\x1b[4h" + "\x1b[13T" + glyphs('\x0c', 1920) + "\x1b[28X\x1b[4l",
         1},
        {"one that scrolls what is not drawn yet", "\x01\x1b[1919b\x1b[24;70H\x1b[340b",
         glyphs('\x01', 1920) + "\x1b[24;70H" + glyphs('\x01', 340), 2},
        {"wrapping turned on between two", "\x1b[?7l\x0c\x1b[799b\x1b[1920b\x1b[?7h\x1b[1920b",
         "\x1b[?7l" + glyphs('\x0c', 2720) + "\x1b[?7h" + glyphs('\x0c', 1920), 1},
        {"more glyphs and colours than wait at once", many, many_written, 2},
        {"below a scroll region", "\x1b[5;20r\x1b[22;1Hx\x1b[1900bA\x1b[r",
         "\x1b[5;20r\x1b[22;1H" + glyphs('x', 1901) + "A\x1b[r", 3},
        {"in insert mode, in turn on a row",
         "\x1b[4h\x1b[2;1Habcdef\x1b[2;2Hr\x1b[30bs\x1b[3b\x1b[4l",
         "\x1b[4h\x1b[2;1Habcdef\x1b[2;2H" + glyphs('r', 31) + glyphs('s', 4) + "\x1b[4l", 3},
        {"in insert mode, over rows, not scrolling",
         "\x1b[4h\x1b[9;1Hkeep\x1b[8;70Hr\x1b[100b\x1b[4l",
         "\x1b[4h\x1b[9;1Hkeep\x1b[8;70H" + glyphs('r', 101) + "\x1b[4l", 2},
        {"from above a scroll region", "\x1b[1;1Hkeep\x1b[8;20r\x1b[3;5Hx\x1b[1000b\x1b[r",
         "\x1b[1;1Hkeep\x1b[8;20r\x1b[3;5H" + glyphs('x', 1001) + "\x1b[r", 3},
        {"in insert mode from above a scroll region",
         "\x1b[4h\x1b[6;1Hkeep\x1b[8;20r\x1b[6;3Hx\x1b[30by\x1b[100bz\x1b[1300b\x1b[4l\x1b[r",
         "\x1b[4h\x1b[6;1Hkeep\x1b[8;20r\x1b[6;3H" + glyphs('x', 31) + glyphs('y', 101) +
             glyphs('z', 1301) + "\x1b[4l\x1b[r",
         2},
        {"in insert mode below a scroll region, on a row",
         "\x1b[4h\x1b[5;20r\x1b[22;1Hpq\x1b[22;10Hr\x1b[20b\x1b[4l\x1b[r",
         "\x1b[4h\x1b[5;20r\x1b[22;1Hpq\x1b[22;10H" + glyphs('r', 21) + "\x1b[4l\x1b[r", 2},
        {"in insert mode below a scroll region, twice on its last row",
         "\x1b[4h\x1b[5;20r\x1b[24;1Hpq\x1b[24;40Hr\x1b[100b\x1b[4l\x1b[r",
         "\x1b[4h\x1b[5;20r\x1b[24;1Hpq\x1b[24;40H" + glyphs('r', 101) + "\x1b[4l\x1b[r", 2},
        {"in insert mode below a scroll region, from a row above the last",
         "\x1b[4h\x1b[5;20r\x1b[23;1Hpq\x1b[23;40Hr\x1b[300bs\x1b[1500b\x1b[4l\x1b[r",
         "\x1b[4h\x1b[5;20r\x1b[23;1Hpq\x1b[23;40H" + glyphs('r', 301) + glyphs('s', 1501) +
             "\x1b[4l\x1b[r",
         2},
    };
    for (const row& r : rows)
        expect_played_alike(r.name, "art\r\n" + repeated(r.times, r.repeats) + "end",
                            "art\r\n" + repeated(r.times, r.written) + "end", true);
}

namespace {

// A sequence that changes nothing on the screen but goes to libvterm as one that may change
// anything (the choice of a status line, which libvterm does not know), so that what waits to
// be drawn is drawn.
const std::string DRAWS = "\x1b[1$}";

// Random input as floods are made of: runs of one token, each a glyph, a line end, a reset, a
// cursor move, a repeat, a mode (or two in one sequence), a scroll region, a scroll, an erase or
// a colour code.
std::vector<std::string> random_tokens(std::mt19937& random, int runs) {
    const auto number = [&random](int most) {
        return std::to_string(std::uniform_int_distribution<int>(1, most)(random));
    };
    const auto token = [&]() -> std::string {
        switch (std::uniform_int_distribution<int>(0, 29)(random)) {
            case 0: return "x";
            case 1: return std::string(1, "ab\x01\xdb"[random() % 4]);
            case 2: return "\n";
            case 3: return "\r\n";
            case 4: return "\r";
            case 5:
                return "\x1b"
                       "c";
            case 6: return "\x1b[" + number(26) + ";" + number(82) + "H";
            case 7: return "\x1b[H";
            case 8: return "\x1b[" + number(30) + "ABCD"[random() % 4];
            case 9: return "\x1b[" + number(random() % 2 ? 100 : 2000) + "b";
            case 10: return "\x1b[" + std::string(random() % 2 ? "1919" : "1900") + "b";
            case 11: {
                // Of modes set in one sequence only the first is set.
                const char* modes[] = {"\x1b[4h", "\x1b[4l", "\x1b[;4h", "\x1b[1;4h", "\x1b[4;1l"};
                return modes[random() % 5];
            }
            case 12: return "\x1b[" + number(24) + ";" + number(24) + "r";
            case 13: return "\x1b[r";
            case 14: return std::string("\x1b") + "DEM"[random() % 3];
            case 15: return "\x1b[" + number(30) + "STLM"[random() % 4];
            case 16: return "\x1b[2J";
            case 17: return std::string("\x1b[") + "0123"[random() % 4] + "KJ"[random() % 2];
            case 18: return "\x1b[" + number(90) + "X";
            case 19: return "\x1b[" + std::to_string(30 + random() % 8) + "m";
            case 20: return random() % 2 ? "\x1b[1m" : "\x1b[0;44m";
            case 21:
                return random() % 2 ? "\x1b"
                                      "7"
                                    : "\x1b"
                                      "8";
            case 22: return random() % 2 ? "\x1b[s" : "\x1b[u";
            case 23: return random() % 2 ? "\x1b[?7l" : "\x1b[?7h";
            case 24: {
                const char* modes[] = {"\x1b[?6h", "\x1b[?6l", "\x1b[?25;6h", "\x1b[?25;6l"};
                return modes[random() % 4];
            }
            case 25: return random() % 2 ? "\b" : "\t";
            case 26: return "\x1b[" + number(30) + "@P"[random() % 2];
            case 27: return random() % 2 ? "\x1b[20h" : "\x1b[20l";
            case 28: {
                const char* others[] = {"\x1b[3g", "\x1b[g", "\x1b[1\"q", "\x1b[0\"q",
                                        "\x1b[!p", "\x1bH",  "\x1b[?2K",  "\x1b[?J"};
                return others[random() % 8];
            }
            default: return std::string(std::size_t(random() % 90), 'y');
        }
    };
    std::vector<std::string> tokens;
    for (int r = 0; r < runs; ++r) {
        const std::string one = token();
        const int times = random() % 3 == 0 ? 1 + random() % 60 : 1 + random() % 3;
        for (int k = 0; k < times; ++k) tokens.push_back(one);
    }
    return tokens;
}

std::string joined(const std::vector<std::string>& tokens, const std::string& between) {
    std::string all;
    for (const std::string& token : tokens) all += token + between;
    return all;
}

// The tokens with each repeat (ESC[Nb) written out as its glyphs: the last glyph since a reset,
// at most a screen's cells of it.
std::vector<std::string> repeats_written(const std::vector<std::string>& tokens) {
    std::vector<std::string> written;
    std::string last;
    for (const std::string& token : tokens) {
        if (token.size() > 3 && token.starts_with("\x1b[") && token.back() == 'b') {
            const int count = std::min(std::stoi(token.substr(2)), SCREEN_HEIGHT * SCREEN_WIDTH);
            written.push_back(last.empty() ? "" : repeated(count, last));
            continue;
        }
        if (token ==
            "\x1b"
            "c")
            last.clear();
        else if (token[0] != '\x1b' && static_cast<unsigned char>(token.back()) >= 0x20)
            last = token.substr(token.size() - 1);
        else if (token == "\x01")
            last = token;
        written.push_back(token);
    }
    return written;
}

// The tokens as text, each run of one token once with its count.
std::string printable(const std::vector<std::string>& tokens) {
    std::string out;
    for (std::size_t i = 0; i < tokens.size();) {
        std::size_t same = 1;
        while (i + same < tokens.size() && tokens[i + same] == tokens[i]) ++same;
        for (const unsigned char c : tokens[i]) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += c >= 0x20 && c < 0x7f ? std::string(1, static_cast<char>(c)) : hex;
        }
        if (same > 1) out += " x" + std::to_string(same);
        out += ", ";
        i += same;
    }
    return out;
}

}  // namespace

// Whatever is counted rather than played, on any input, leaves the screen of playing it: random
// floods of resets, cursor moves, line ends, repeats, insert mode and scroll regions, fed whole,
// against the same with DRAWS after every token, so that nothing is "nothing played since" and
// nothing waits to be drawn, and against the same with every repeat written out as its glyphs.
TEST(BbsScreen, RandomFloodsCountedLeaveTheScreenOfPlayed) {
    std::mt19937 random(2027);
    for (int input = 0; input < 300; ++input) {
        const std::vector<std::string> tokens = random_tokens(random, 24);
        const std::string counted = joined(tokens, "");
        SCOPED_TRACE("input " + std::to_string(input) + ": " + printable(tokens));
        expect_played_alike("random", counted, joined(tokens, DRAWS), true);
        expect_played_alike("random, repeats written out", counted,
                            joined(repeats_written(tokens), ""), true);
        if (HasFailure()) break;  // the first input that parts is the one to read
    }
}

// Two screens fed the same bytes together (bbs_feed_both) play them as each fed alone: the same
// cells, cursor, scrolls, answers and events, in pieces of any size, whether the two wrap rules
// keep them in step or part them (text lines and full rows scroll them apart), with cells or
// without.
TEST(BbsScreen, TwoScreensFedTogetherPlayAsEachAlone) {
    const std::string full(80, '\xdb');
    std::vector<std::pair<std::string, std::string>> inputs = {
        // name                                 bytes
        {"full rows, then line ends, then text lines",
         repeated(30, full + "\r\n") + repeated(40, "text\r\n") + "\x1b[6n"},
        {"full rows with colours and moves",
         repeated(20, "\x1b[1;33m" + full + "\x1b[0m\x1b[2Cx\r\n")},
        {"sequences cut off and strings", repeated(20, "a\x1b[12\x01\x1b]0;t\x07\x1b[1;2" + full)},
    };
    for (const auto& entry : std::filesystem::directory_iterator(ART))
        if (entry.path().extension() == ".ans")
            inputs.push_back({entry.path().filename().string(), read_file(entry.path().string())});
    std::mt19937 random(1066);
    for (int input = 0; input < 40; ++input)
        inputs.push_back(
            {"random " + std::to_string(input), joined(random_tokens(random, 60), "")});
    struct pair {
        wrap_rule one, other;
        bool one_cells, other_cells;
    } const pairs[] = {
        {wrap_rule::at_once, wrap_rule::deferred, true, false},  // as check plays them
        {wrap_rule::deferred, wrap_rule::at_once, true, true},
    };
    for (const auto& [name, bytes] : inputs) {
        for (const pair& p : pairs) {
            for (const std::size_t piece : {std::size_t{7}, std::size_t{97}, bytes.size()}) {
                SCOPED_TRACE(name + ", pieces of " + std::to_string(piece) +
                             (p.one == wrap_rule::at_once ? ", at once first" : ", later first"));
                bbs_screen one(p.one, false, p.one_cells), other(p.other, false, p.other_cells);
                bbs_screen one_alone(p.one, false, p.one_cells),
                    other_alone(p.other, false, p.other_cells);
                heard one_heard, other_heard, one_alone_heard, other_alone_heard;
                bbs_watch(one, listen, &one_heard);
                bbs_watch(other, listen, &other_heard);
                bbs_watch(one_alone, listen, &one_alone_heard);
                bbs_watch(other_alone, listen, &other_alone_heard);
                for (std::size_t at = 0; at < bytes.size(); at += piece) {
                    const std::string_view part = std::string_view(bytes).substr(at, piece);
                    bbs_feed_both(one, other, part);
                    bbs_feed(one_alone, part);
                    bbs_feed(other_alone, part);
                }
                const std::pair<bbs_screen*, bbs_screen*> both[] = {{&one, &one_alone},
                                                                    {&other, &other_alone}};
                for (const auto& [together, alone] : both) {
                    EXPECT_TRUE(bbs_cells(*together) == bbs_cells(*alone))
                        << screen_text(*together) << "\n"
                        << screen_text(*alone);
                    EXPECT_EQ(bbs_cursor(*together).row, bbs_cursor(*alone).row);
                    EXPECT_EQ(bbs_cursor(*together).column, bbs_cursor(*alone).column);
                    EXPECT_EQ(bbs_scrolls(*together), bbs_scrolls(*alone));
                    EXPECT_EQ(bbs_take_replies(*together), bbs_take_replies(*alone));
                }
                EXPECT_TRUE(same_events(one_heard, one_alone_heard));
                EXPECT_TRUE(same_events(other_heard, other_alone_heard));
                if (HasFailure()) return;  // the first input that parts is the one to read
            }
        }
    }
}

// An erase of a kind no terminal knows (ESC[3K, ESC[9K, ESC[3J) erases nothing: the cells a
// clear or a repeat left waiting to be drawn stay as drawn ones do.
TEST(BbsScreen, AnEraseOfNoKnownKindLeavesWhatWaitsToBeDrawn) {
    struct row {
        const char* name;
        std::string before, erase;
    } const rows[] = {
        {"a clear, then ESC[9K", "ab\x1b[2J\x1b[1;3H", "\x1b[9K"},
        {"a clear, then ESC[3K", "ab\x1b[2J\x1b[1;5H", "\x1b[3K"},
        {"a repeat, then ESC[9K", "x\x1b[1919b\x1b[3;3H", "\x1b[9K"},
        {"a reset, then ESC[3J",
         "art\x1b"
         "c",
         "\x1b[3J"},
    };
    for (const row& r : rows)
        expect_played_alike(r.name, r.before + r.erase + "end", r.before + DRAWS + r.erase + "end",
                            false);
}

// Resets after resets with only cursor moves and line ends between: each one homes the cursor.
TEST(BbsScreen, AResetAfterAResetHomesTheCursor) {
    const std::string reset =
        "\x1b"
        "c";
    struct row {
        const char* name;
        std::string bytes;
        std::string top_row;
        bbs_position cursor;
        long long scrolls;
    } const rows[] = {
        {"a cursor move between",
         "A" + reset + "\x1b[10;10H" + reset + "HELLO",
         "HELLO",
         {0, 5},
         0},
        {"line feeds that scroll between",
         "x" + reset + repeated(30, "\n") + reset + "HELLO",
         "HELLO",
         {0, 5},
         7},
        {"a glyph between", reset + "A" + reset + "HELLO", "HELLO", {0, 5}, 0},
        {"a backspace, a tab and a carriage return between",
         reset + "\t\t\b" + reset + "\r" + reset + "HI",
         "HI",
         {0, 2},
         0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        for (const wrap_rule rule : {wrap_rule::at_once, wrap_rule::deferred}) {
            for (const bool cells : {true, false}) {
                bbs_screen screen(rule, false, cells);
                bbs_feed(screen, r.bytes);
                if (cells) {
                    EXPECT_EQ(row_text(bbs_cells(screen), 0), r.top_row);
                }
                EXPECT_EQ(bbs_cursor(screen).row, r.cursor.row) << cells;
                EXPECT_EQ(bbs_cursor(screen).column, r.cursor.column) << cells;
                EXPECT_EQ(bbs_scrolls(screen), r.scrolls) << cells;
            }
        }
        expect_played_alike(r.name, r.bytes, joined({r.bytes}, DRAWS), true);
    }
}

// A reset leaves the screen as a new one, whatever came before it: the same input after it
// draws the same cells and takes the cursor to the same place. (The saved cursor stays, as
// ESC 8 and ESC[u show, so they are left out after it.)
TEST(BbsScreen, AResetLeavesTheScreenOfANewOne) {
    std::mt19937 random(1984);
    for (int input = 0; input < 200; ++input) {
        const std::vector<std::string> before = random_tokens(random, 16);
        std::vector<std::string> after = random_tokens(random, 16);
        std::erase_if(after, [](const std::string& token) {
            return token ==
                       "\x1b"
                       "8" ||
                   token == "\x1b[u";
        });
        SCOPED_TRACE("input " + std::to_string(input) + ": " + printable(before) + " ESC c, " +
                     printable(after));
        for (const wrap_rule rule : {wrap_rule::at_once, wrap_rule::deferred}) {
            for (const bool cells : {true, false}) {
                bbs_screen reset(rule, false, cells), fresh(rule, false, cells);
                bbs_feed(reset, joined(before, "") +
                                    "\x1b"
                                    "c" +
                                    joined(after, ""));
                bbs_feed(fresh, joined(after, ""));
                EXPECT_TRUE(bbs_cells(reset) == bbs_cells(fresh)) << screen_text(reset) << "\n"
                                                                  << screen_text(fresh);
                EXPECT_EQ(bbs_cursor(reset).row, bbs_cursor(fresh).row) << cells;
                EXPECT_EQ(bbs_cursor(reset).column, bbs_cursor(fresh).column) << cells;
            }
        }
        if (HasFailure()) break;
    }
}
