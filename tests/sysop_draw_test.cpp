// The caller's screen drawn on a sysop's terminal, played by libvterm with default colours of its
// own: every cell's colours are the palette's whatever those defaults, only changed cells are
// drawn again, and the size of the terminal is handled.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>

#include "sysop/bbs/screen.h"
#include "sysop/draw.h"
#include "tests/support/test_files.h"
#include "tests/support/text_mode_rgb.h"

namespace {

// The 256-colour index of each text-mode colour: cube levels 0 95 135 175 215 255, greys 8+10n.
constexpr int CUBE_OF[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                             240, 63, 83, 87, 203, 207, 227, 231};
// The ANSI colour number of each text-mode colour; 8-15 are named by 90-97 and 100-107.
constexpr int ANSI_OF[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
// The palette's colours, which the palette's own test holds to the text mode's.
unsigned rgb_of_colour(int colour) {
    const rgb s = TEXT_MODE_PALETTE[colour].shade;
    return packed_rgb(s.r, s.g, s.b);
}

VTermColor rgb_colour(unsigned rgb) {
    VTermColor c;
    vterm_color_rgb(&c, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                    static_cast<uint8_t>(rgb));
    return c;
}

// The sysop's terminal: a UTF-8 terminal of any size, with its own default colours.
struct sysop_terminal {
    VTerm* vt;
    sysop_terminal(int rows, int columns, unsigned fg = 0xFFFFFF, unsigned bg = 0x000000,
                   bool alternate_screen = true)
        : vt(vterm_new(rows, columns)) {
        vterm_set_utf8(vt, 1);
        VTermScreen* screen = vterm_obtain_screen(vt);
        vterm_screen_enable_altscreen(screen, alternate_screen);
        vterm_screen_reset(screen, 1);
        const VTermColor f = rgb_colour(fg), b = rgb_colour(bg);
        vterm_state_set_default_colors(vterm_obtain_state(vt), &f, &b);
    }
    ~sysop_terminal() { vterm_free(vt); }
    sysop_terminal(const sysop_terminal&) = delete;
    sysop_terminal& operator=(const sysop_terminal&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
    VTermScreenCell cell(int row, int column) const {  // 0-based
        VTermScreenCell c{};
        vterm_screen_get_cell(vterm_obtain_screen(vt), VTermPos{row, column}, &c);
        return c;
    }
    unsigned rgb_of(VTermColor c) const {
        vterm_screen_convert_color_to_rgb(vterm_obtain_screen(vt), &c);
        return packed_rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
    }
    VTermPos cursor() const {
        VTermPos p;
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
        return p;
    }
};

charset_table utf8() {
    charset_table t;
    std::string reason;
    EXPECT_TRUE(make_charset("UTF-8", t, reason)) << reason;
    return t;
}

// Every foreground on every background, some blinking, in box and block glyphs and letters.
bbs_grid all_colours() {
    bbs_grid g{};
    const unsigned char glyphs[] = {0xDB, 'K', 0xC9, 0xB1, 0x01, 'o'};
    for (int r = 0; r < SCREEN_HEIGHT; ++r)
        for (int c = 0; c < SCREEN_WIDTH; ++c) {
            const int i = r * SCREEN_WIDTH + c;
            g[r][c] = {glyphs[i % std::size(glyphs)], static_cast<unsigned char>(i % 16),
                       static_cast<unsigned char>(i / 16 % 16), i % 7 == 0};
        }
    return g;
}

// The colour a cell was given, checked against the depth's own naming of it.
void expect_colour(const sysop_terminal& t, const VTermColor& got, colour_depth depth, int colour) {
    switch (depth) {
        case colour_depth::truecolour:
            ASSERT_TRUE(VTERM_COLOR_IS_RGB(&got));
            EXPECT_EQ(t.rgb_of(got), rgb_of_colour(colour));
            break;
        case colour_depth::cube256:
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&got));
            EXPECT_EQ(got.indexed.idx, CUBE_OF[colour]);
            break;
        case colour_depth::sgr16:
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&got));
            EXPECT_EQ(got.indexed.idx, ANSI_OF[colour]);
            break;
    }
}

const char* depth_name(colour_depth d) {
    return d == colour_depth::truecolour ? "24-bit" : d == colour_depth::cube256 ? "256" : "16";
}

std::string text_of(const sysop_terminal& t, int row, int from, int count) {
    std::string s;
    for (int c = from; c < from + count; ++c) {
        const uint32_t ch = t.cell(row, c).chars[0];
        s += ch == 0 ? ' ' : static_cast<char>(ch < 0x80 ? ch : '?');
    }
    return s;
}

// Every cell of the terminal's top-left corner shows the grid's glyph in its colours.
void expect_shows(const sysop_terminal& t, const bbs_grid& grid, const charset_table& charset) {
    for (int r = 0; r < SCREEN_HEIGHT; ++r)
        for (int c = 0; c < SCREEN_WIDTH; ++c) {
            SCOPED_TRACE(std::to_string(r) + ":" + std::to_string(c));
            const std::string& glyph = charset.glyphs[grid[r][c].glyph];
            char32_t cp = static_cast<unsigned char>(glyph[0]);
            if (glyph.size() == 3)
                cp = (cp & 0x0F) << 12 | (glyph[1] & 0x3F) << 6 | (glyph[2] & 0x3F);
            ASSERT_EQ(t.cell(r, c).chars[0], cp);
            ASSERT_EQ(t.rgb_of(t.cell(r, c).fg), rgb_of_colour(grid[r][c].fg));
            ASSERT_EQ(t.rgb_of(t.cell(r, c).bg), rgb_of_colour(grid[r][c].bg));
        }
}

}  // namespace

TEST(SysopDraw, EveryCellHasThePalettesColoursWhateverTheTerminalsDefaults) {
    const charset_table charset = utf8();
    const bbs_grid grid = all_colours();
    const std::pair<unsigned, unsigned> defaults[] = {{0x000000, 0xFFFFFF}, {0xFFFFFF, 0x000000}};
    for (colour_depth depth :
         {colour_depth::truecolour, colour_depth::cube256, colour_depth::sgr16})
        for (const auto& [fg, bg] : defaults) {
            SCOPED_TRACE(std::string(depth_name(depth)) +
                         (bg ? " black on white" : " white on black"));
            sysop_terminal t(SCREEN_HEIGHT, SCREEN_WIDTH, fg, bg);
            drawer d{depth, &charset};
            t.feed(draw_enter(d));
            t.feed(draw_frame(d, grid, {0, 0}));
            for (int r = 0; r < SCREEN_HEIGHT; ++r)
                for (int c = 0; c < SCREEN_WIDTH; ++c) {
                    SCOPED_TRACE(std::to_string(r) + ":" + std::to_string(c));
                    const VTermScreenCell cell = t.cell(r, c);
                    ASSERT_FALSE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
                    ASSERT_FALSE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
                    expect_colour(t, cell.fg, depth, grid[r][c].fg);
                    expect_colour(t, cell.bg, depth, grid[r][c].bg);
                    EXPECT_EQ(cell.attrs.blink, grid[r][c].blink);
                    EXPECT_EQ(cell.attrs.bold, 0u);        // brightness is never left to bold
                    if (grid[r][c].fg != grid[r][c].bg) {  // bold grey on black, for one, shows
                        EXPECT_NE(t.rgb_of(cell.fg), t.rgb_of(cell.bg));
                    }
                }
        }
}

TEST(SysopDraw, TheCubesColoursAreTheNearestOutsideTheThemedSixteen) {
    for (int colour = 0; colour < 16; ++colour) {
        SCOPED_TRACE(colour);
        EXPECT_EQ(cube_index(static_cast<unsigned char>(colour)), CUBE_OF[colour]);
    }
}

TEST(SysopDraw, OnlyChangedCellsAreDrawnAgain) {
    const charset_table charset = utf8();
    sysop_terminal t(SCREEN_HEIGHT, SCREEN_WIDTH);
    drawer d{colour_depth::truecolour, &charset};
    t.feed(draw_enter(d));
    bbs_grid grid = all_colours();
    const std::string whole = draw_frame(d, grid, {5, 5});
    t.feed(whole);
    EXPECT_EQ(draw_frame(d, grid, {5, 5}), "");           // nothing changed
    EXPECT_EQ(draw_frame(d, grid, {6, 0}), "\x1b[7;1H");  // the cursor only

    struct row {
        const char* change;
        std::vector<bbs_position> cells;
        std::size_t at_most;  // bytes
    } const rows[] = {
        {"one cell", {{10, 40}}, 80},
        {"a run of four", {{3, 0}, {3, 1}, {3, 2}, {3, 3}}, 110},
        {"two apart on a row", {{12, 10}, {12, 70}}, 140},
        {"the last cell", {{23, 79}}, 80},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.change);
        for (bbs_position p : r.cells) grid[p.row][p.column] = {'Z', 14, 1, false};
        const std::string out = draw_frame(d, grid, {0, 0});
        EXPECT_LE(out.size(), r.at_most) << out;
        EXPECT_LT(out.size() * 20, whole.size());
        t.feed(out);
        for (bbs_position p : r.cells) {
            const VTermScreenCell cell = t.cell(p.row, p.column);
            EXPECT_EQ(cell.chars[0], uint32_t{'Z'});
            EXPECT_EQ(t.rgb_of(cell.fg), rgb_of_colour(14));
            EXPECT_EQ(t.rgb_of(cell.bg), rgb_of_colour(1));
        }
        EXPECT_EQ(t.cursor().row, 0);
        EXPECT_EQ(t.cursor().col, 0);
    }
    // And nothing else moved: the terminal shows the grid as it now is.
    expect_shows(t, grid, charset);
}

// A frame compares only the rows the screen says may have changed: whatever the door does to
// its screen (scrolls, erases, repeats, inserts and deletes, all of which the screen may keep
// waiting until its cells are read), those rows are all the terminal needs to show it whole.
TEST(SysopDraw, FramesOfTheRowsTheScreenReportsShowItWhole) {
    const char* const steps[] = {
        "\x1b[2J\x1b[1;1H\x1b[1;33;44mtop row\x1b[24;70Hbottom",
        "\x1b[12;40H\x1b[31mX\x1b[1D",  // a spinner's frame
        "\x1b[24;1H\r\n\r\nafter two scrolls",
        "\x1b[5;10r\x1b[10;1Hin the region\r\n\r\n\r\n\x1b[r",
        "\x1b[3;1H\x1b[2L\x1b[20;1H\x1b[3M",
        "\x1b[2S\x1b[1T",
        "\x1b[1;1H\x1bM\x1b[24;1H\x1b"
        "D\x1b"
        "E",
        "\x1b[8;8H\x1b[32;41m#\x1b[300b",
        "\x1b[15;20H\x1b[1J",
        "\x1b[16;5H\x1b[4hins\x1b[4l\x1b[16;1H\x1b[3P\x1b[2@",
        "\x1b[18;60H\x1b[0K\x1b[19;1H\x1b[1K",
        "\x1b"
        "c\x1b[5;5Hafter a reset",
        "\x1b[1;1H\x1b[44m\x1b[2J\x1b[2J",
        "\x1b[10;1H\x1b[35mA\x1b[1919b\x1b[1;1HB",
    };
    const charset_table charset = utf8();
    sysop_terminal t(SCREEN_HEIGHT, SCREEN_WIDTH);
    drawer d{colour_depth::truecolour, &charset};
    bbs_screen screen(wrap_rule::at_once, false);
    t.feed(draw_enter(d));
    EXPECT_EQ(bbs_rows_changed(screen), EVERY_ROW);  // nothing drawn yet: every row
    EXPECT_EQ(bbs_rows_changed(screen), 0u);
    t.feed(draw_frame(d, bbs_cells(screen), bbs_cursor(screen)));
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        bbs_feed(screen, step);
        const bbs_grid& cells = bbs_cells(screen);
        t.feed(draw_frame(d, cells, bbs_cursor(screen), bbs_rows_changed(screen)));
        expect_shows(t, cells, charset);
        EXPECT_EQ(t.cursor().row, bbs_cursor(screen).row);
        EXPECT_EQ(t.cursor().col, bbs_cursor(screen).column);
    }
}

TEST(SysopDraw, RowsLeftOutOfAFrameAreNotDrawn) {
    const charset_table charset = utf8();
    drawer d{colour_depth::sgr16, &charset};
    draw_enter(d);
    bbs_grid grid = all_colours();
    draw_frame(d, grid, {0, 0});
    grid[3][3].glyph = 'Q';
    grid[7][7].glyph = 'R';
    const std::string out = draw_frame(d, grid, {0, 0}, 1u << 7);
    EXPECT_NE(out.find('R'), std::string::npos) << out;
    EXPECT_EQ(out.find('Q'), std::string::npos) << out;
    EXPECT_NE(draw_frame(d, grid, {0, 0}).find('Q'), std::string::npos);  // once it is asked for
}

TEST(SysopDraw, TheCursorShowsWhereTheDoorsIs) {
    const charset_table charset = utf8();
    sysop_terminal t(SCREEN_HEIGHT, SCREEN_WIDTH);
    drawer d{colour_depth::sgr16, &charset};
    t.feed(draw_enter(d));
    bbs_grid grid{};
    grid[23][40].glyph = 'y';
    const std::string out = draw_frame(d, grid, {23, 41});
    t.feed(out);
    EXPECT_EQ(t.cursor().row, 23);
    EXPECT_EQ(t.cursor().col, 41);
    EXPECT_LT(out.find("\x1b[?25l"), out.find('y'));    // hidden while drawing
    EXPECT_EQ(out.rfind("\x1b[?25h"), out.size() - 6);  // shown at the end
}

namespace {

// The bytes as a terminal that erases in its own colours (GNU screen's defbce off) takes them:
// its erases leave the cells as they were, which is what they show there on a black pen.
std::string without_erases(std::string bytes) {
    for (const std::string_view erase : {"\x1b[K", "\x1b[J"})
        for (std::size_t at; (at = bytes.find(erase)) != std::string::npos;)
            bytes.erase(at, erase.size());
    return bytes;
}

void larger_terminal_on_black(bool erases_in_background) {
    const charset_table charset = utf8();
    sysop_terminal t(40, 120, 0x000000, 0xFFFFFF);
    t.feed("\x1b[?1049h");
    for (int r = 1; r <= 40; ++r)
        t.feed("\x1b[" + std::to_string(r) + ";1H" + std::string(120, 'x'));
    t.feed("\x1b[?1049l");
    drawer d{colour_depth::truecolour, &charset, 40, 120};
    d.erases_in_background = erases_in_background;
    const std::string enter = draw_enter(d);
    // Drawn on the main screen, whose blanks are in the terminal's white, for the erases to miss.
    t.feed(erases_in_background ? enter
                                : "\x1b[?7l" + without_erases(enter.substr(ENTER_MODES.size())));
    bbs_grid grid{};
    grid[0][0].glyph = 'A';
    grid[23][79].glyph = 'B';
    t.feed(draw_frame(d, grid, {0, 1}));
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 120; ++c) {
            SCOPED_TRACE(std::to_string(r) + ":" + std::to_string(c));
            const VTermScreenCell cell = t.cell(r, c);
            ASSERT_FALSE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
            ASSERT_EQ(t.rgb_of(cell.bg), 0x000000u);
            if (r >= SCREEN_HEIGHT || c >= SCREEN_WIDTH) {  // erased, or written as a space
                ASSERT_TRUE(cell.chars[0] == 0 || cell.chars[0] == uint32_t{' '});
            }
        }
    EXPECT_EQ(t.cell(0, 0).chars[0], uint32_t{'A'});
    EXPECT_EQ(t.cell(23, 79).chars[0], uint32_t{'B'});
}

}  // namespace

TEST(SysopDraw, ALargerTerminalGetsTheScreenInItsCornerAndTheRestOnBlack) {
    for (const bool erases_in_background : {true, false}) {
        SCOPED_TRACE(erases_in_background ? "erases in the pen's background"
                                          : "erases in its own colours");
        larger_terminal_on_black(erases_in_background);
    }
}

// However large the terminal, a whole frame writes the screen's cells and erases the rest: its
// bytes are those of the 80x24 screen and a few per row more.
TEST(SysopDraw, AWholeFrameOfAHugeTerminalIsAsLargeAsTheScreens) {
    const charset_table charset = utf8();
    bbs_grid grid{};
    for (int r = 0; r < SCREEN_HEIGHT; ++r)
        for (int c = 0; c < SCREEN_WIDTH; ++c) {
            grid[r][c].glyph = static_cast<unsigned char>(0xB0 + (r + c) % 3);
            grid[r][c].fg = static_cast<unsigned char>(c % 16);
            grid[r][c].bg = static_cast<unsigned char>(r % 8);
        }
    const auto whole_frame = [&](int rows, int columns, bool erases_in_background) {
        drawer d{colour_depth::truecolour, &charset, rows, columns};
        d.erases_in_background = erases_in_background;
        d.latest = grid;
        return draw_enter(d).size();
    };
    const std::size_t screen = whole_frame(SCREEN_HEIGHT, SCREEN_WIDTH, true);
    for (const int size : {81, 1000, 65535}) {
        SCOPED_TRACE(size);
        EXPECT_LE(whole_frame(size, size, true), screen + 64 * (SCREEN_HEIGHT + 1));
        // Where the erases would leave the terminal's own colours, the painted cells besides.
        EXPECT_LE(whole_frame(size, size, false),
                  screen + 64 * (PAINTED_ROWS + 1) + std::size_t{PAINTED_ROWS} * PAINTED_COLUMNS);
    }
}

TEST(SysopDraw, ATerminalTooSmallShowsTheNoticeUntilItGrowsBack) {
    const charset_table charset = utf8();
    const auto whole = [](const char* size) {
        return "This terminal is " + std::string(size) + ", under 80x24. The visit goes on.";
    };
    struct row {
        int rows, columns;
        std::string shown;  // the notice's rows read one after the other, a space between
        int notice_rows;
    } const rows[] = {
        {23, 80, whole("80x23"), 1},
        {24, 79, whole("79x24"), 1},
        {15, 50, whole("50x15"), 2},  // wrapped at its spaces, not cut short
        {10, 40, whole("40x10"), 2},
        {1, 40, "40x1, needs 80x24", 1},  // no room for the sentence: the sizes alone
        {2, 12, "12x2, needs 80x24", 2},
    };
    for (const row& size : rows) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
        sysop_terminal t(size.rows, size.columns, 0x000000, 0xFFFFFF);  // a light set-up
        drawer d{colour_depth::cube256, &charset, size.rows, size.columns};
        t.feed(draw_enter(d));
        // The notice, and the terminal around it, in the palette's colours, not the terminal's.
        for (const VTermPos at : {VTermPos{0, 0}, VTermPos{size.rows - 1, size.columns - 1}}) {
            const VTermScreenCell cell = t.cell(at.row, at.col);
            EXPECT_FALSE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
            EXPECT_FALSE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
            EXPECT_EQ(t.rgb_of(cell.bg), rgb_of_colour(0));
        }
        const std::string notice = size_notice(size.rows, size.columns);
        const std::string size_named =
            std::to_string(size.columns) + "x" + std::to_string(size.rows);
        EXPECT_NE(notice.find(size_named), std::string::npos);
        EXPECT_NE(notice.find("80x24"), std::string::npos);
        std::string shown;
        for (int r = 0; r < size.notice_rows; ++r) {
            std::string line = text_of(t, r, 0, size.columns);
            line.erase(line.find_last_not_of(' ') + 1);
            shown += (r ? " " : "") + line;
        }
        EXPECT_EQ(shown, size.shown);
        for (int r = size.notice_rows; r < size.rows; ++r)
            EXPECT_EQ(text_of(t, r, 0, size.columns), std::string(size.columns, ' '));
        bbs_grid grid{};
        grid[20][70].glyph = 'Q';
        EXPECT_EQ(draw_frame(d, grid, {20, 71}), "");  // the door runs on, unseen
        vterm_set_size(t.vt, 30, 100);
        t.feed(draw_resize(d, 30, 100));
        EXPECT_EQ(t.cell(20, 70).chars[0], uint32_t{'Q'});
        EXPECT_EQ(text_of(t, 0, 0, 20), std::string(20, ' '));
        EXPECT_EQ(t.cursor().row, 20);
        EXPECT_EQ(t.cursor().col, 71);
        EXPECT_EQ(t.rgb_of(t.cell(0, 90).bg), 0x000000u);
        vterm_set_size(t.vt, 23, 100);  // and shrinking again brings the notice back
        t.feed(draw_resize(d, 23, 100));
        EXPECT_EQ(text_of(t, 0, 0, 23), "This terminal is 100x23");
        EXPECT_EQ(t.cell(20, 70).chars[0], uint32_t{0});
    }
}

// A terminal without an alternate screen (the Linux console, GNU screen as it comes) cannot give
// the shell's screen back; it is left cleared in its own colours, the cursor at a line's start.
TEST(SysopDraw, LeavingGivesBackTheShellsScreenAndColours) {
    const charset_table charset = utf8();
    for (const bool alternate : {true, false}) {
        SCOPED_TRACE(alternate ? "with an alternate screen" : "without one");
        sysop_terminal t(SCREEN_HEIGHT, SCREEN_WIDTH, 0x000000, 0xFFFFFF, alternate);
        t.feed("$ ploven-sysop try\r\n");
        drawer d{colour_depth::truecolour, &charset};
        t.feed(draw_enter(d));
        t.feed(draw_frame(d, all_colours(), {12, 12}));
        t.feed(draw_leave(d));
        t.feed("z");
        // With the alternate screen the shell's line is back; without it, the cursor starts
        // some line of the cleared screen (libvterm brings back the cursor the sysop had).
        const int z_row = t.cursor().row;
        if (alternate) {
            EXPECT_EQ(text_of(t, 0, 0, 18), "$ ploven-sysop try");
            EXPECT_EQ(z_row, 1);
        }
        const VTermScreenCell z = t.cell(z_row, 0);
        EXPECT_EQ(z.chars[0], uint32_t{'z'});
        EXPECT_EQ(t.cursor().col, 1);
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&z.fg));
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&z.bg));
        EXPECT_EQ(z.attrs.blink, 0u);
        for (int r = alternate ? 1 : 0; r < SCREEN_HEIGHT; ++r)
            for (int c = r == z_row ? 1 : 0; c < SCREEN_WIDTH; ++c) {
                SCOPED_TRACE(std::to_string(r) + ":" + std::to_string(c));
                const VTermScreenCell cell = t.cell(r, c);
                ASSERT_EQ(cell.chars[0], uint32_t{0});
                ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
            }
        EXPECT_EQ(draw_frame(d, all_colours(), {0, 0}), "");  // nothing drawn after leaving
    }
}

TEST(SysopDraw, BoxesAndBlocksInALatin1OrAsciiTerminalAreStandIns) {
    struct row {
        const char* codeset;
        std::string shown;  // as the UTF-8 test terminal reads each codeset's byte
    } const rows[] = {
        {"ISO-8859-1", "+=+#.e"},
        {"ASCII", "+=+#.e"},
    };
    const unsigned char glyphs[] = {0xC9, 0xCD, 0xBB, 0xDB, 0xB0, 0x82};
    for (const row& r : rows) {
        SCOPED_TRACE(r.codeset);
        charset_table charset;
        std::string reason;
        ASSERT_TRUE(make_charset(r.codeset, charset, reason)) << reason;
        sysop_terminal t(SCREEN_HEIGHT, SCREEN_WIDTH);
        drawer d{colour_depth::sgr16, &charset};
        t.feed(draw_enter(d));
        bbs_grid grid{};
        for (std::size_t i = 0; i < std::size(glyphs); ++i) grid[2][i].glyph = glyphs[i];
        std::string out = draw_frame(d, grid, {0, 0});
        // A Latin-1 terminal reads é as one byte; the test terminal takes UTF-8, so é is made
        // ASCII.
        std::replace(out.begin(), out.end(), '\xe9', 'e');
        EXPECT_TRUE(std::none_of(out.begin(), out.end(),
                                 [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
        t.feed(out);
        EXPECT_EQ(text_of(t, 2, 0, static_cast<int>(r.shown.size())), r.shown);
    }
}

TEST(SysopDraw, TheColourDepthComesFromTheEnvironment) {
    struct row {
        const char *colorterm, *term;
        colour_depth depth;
    } const rows[] = {
        {"truecolor", "xterm-256color", colour_depth::truecolour},
        {"24bit", nullptr, colour_depth::truecolour},
        {nullptr, "xterm-256color", colour_depth::cube256},
        {nullptr, "xterm", colour_depth::cube256},
        {"", "screen", colour_depth::cube256},
        {"yes", "tmux-256color", colour_depth::cube256},
        {nullptr, "linux", colour_depth::sgr16},
        {nullptr, "vt100", colour_depth::sgr16},
        {nullptr, "ansi", colour_depth::sgr16},
        {nullptr, "", colour_depth::sgr16},
        {nullptr, nullptr, colour_depth::sgr16},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.colorterm ? r.colorterm : "(unset)") + " " +
                     (r.term ? r.term : "(unset)"));
        EXPECT_EQ(colour_depth_of(r.colorterm, r.term), r.depth);
    }
}

TEST(SysopDraw, GnuScreenAloneErasesInItsOwnColours) {
    struct row {
        const char *term, *sty;
        bool erases_in_background;
    } const rows[] = {
        {"xterm-256color", nullptr, true},
        {"tmux-256color", nullptr, true},
        {"linux", nullptr, true},
        {nullptr, nullptr, true},
        {"screen", nullptr, false},
        {"screen-256color", nullptr, false},
        {"screen.xterm-256color", nullptr, false},
        {"xterm", "1234.pts-0.host", false},  // GNU screen told another TERM
        {"screenish", nullptr, true},
        {"xterm", "", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.term ? r.term : "(unset)") + " " + (r.sty ? r.sty : "(unset)"));
        EXPECT_EQ(erases_in_background_of(r.term, r.sty), r.erases_in_background);
    }
    const std::string page = read_file(std::string(PLOVEN_SOURCE_DIR) + "/docs/ploven-sysop.1");
    const std::string bound = "within the first " + std::to_string(PAINTED_COLUMNS) +
                              " columns and " + std::to_string(PAINTED_ROWS) + " rows";
    EXPECT_NE(page.find(bound), std::string::npos) << "docs/ploven-sysop.1 should say " << bound;
}

TEST(SysopDraw, TheManualPageNamesTheSixteenColourTerminals) {
    const std::string page = read_file(std::string(PLOVEN_SOURCE_DIR) + "/docs/ploven-sysop.1");
    std::string listed;
    for (std::string_view term : SIXTEEN_COLOUR_TERMS)
        listed += ".BR " + std::string(term) + " ,\n";
    EXPECT_NE(page.find("is one of\n" + listed), std::string::npos)
        << "docs/ploven-sysop.1 should list:\n"
        << listed;
}
