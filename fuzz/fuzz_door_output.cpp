// Fuzz target: the door's output as `ploven-sysop try` takes it, read by read: host colour codes to
// SGR, the BBS screen, and the drawing of it on a model of the sysop's terminal that acts only on
// the sequences the drawer is meant to write, through resizes to terminals large and too small.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_text.h"
#include "sysop/bbs/screen.h"
#include "sysop/charset.h"
#include "sysop/draw.h"
#include "sysop/bbs/palette.h"

namespace {

// The input: an options byte, a count of cuts, three bytes per cut (the offset in the door's
// output, little-endian, then an action), and the door's output itself.
//   options bit 0: deferred wrap; bit 1: iCE colours; bits 2-3: CHARSETS; bits 4-5: DEPTHS;
//           bits 6-7: the terminal's first size (SIZES 0-3)
//   action  bit 3 set: after the read that ends at the cut, the terminal becomes SIZES[bits 0-2];
//           bit 4 set: the terminal is still busy after that read, so no frame is drawn for it
//           (a resize then draws the screen as last framed; the next frame brings the rest)
constexpr std::size_t HEADER = 2, CUT_BYTES = 3, MOST_CUTS = 31;

struct term_size {
    int rows, columns;
};
constexpr term_size SIZES[8] = {
    // rows columns
    {24, 80}, {25, 81}, {40, 120}, {23, 80}, {24, 79}, {1, 1}, {10, 40}, {0, 0},
};
constexpr colour_depth DEPTHS[4] = {colour_depth::sgr16, colour_depth::cube256,
                                    colour_depth::truecolour, colour_depth::sgr16};

// How the bytes above 127 of a codeset may be read by a terminal in it.
enum class high_bytes { utf8, none, latin, any };
struct charset_case {
    const char* codeset;
    high_bytes high;
};
constexpr charset_case CHARSETS[4] = {
    // codeset      bytes above 127
    {"UTF-8", high_bytes::utf8},           // whole characters, none of them a C1 control
    {"ANSI_X3.4-1968", high_bytes::none},  // the C locale's: ASCII stand-ins only
    {"ISO-8859-1", high_bytes::latin},     // one byte each, none of 0x80-0x9F (C1 controls)
    {"CP437", high_bytes::any},            // a code page 437 terminal: every byte a glyph
};

[[noreturn]] void fail(const char* what, std::string_view bytes = {}) {
    std::fprintf(stderr, "fuzz_door_output: %s\n  \"%s\"\n", what,
                 visible(bytes.substr(0, 400)).c_str());
    std::abort();
}

const charset_table& charset_of(int index) {
    static const std::vector<charset_table> tables = [] {
        std::vector<charset_table> made(std::size(CHARSETS));
        std::string reason;
        for (std::size_t i = 0; i < made.size(); ++i)
            if (!make_charset(CHARSETS[i].codeset, made[i], reason))
                fail("no charset table", reason);
        return made;
    }();
    return tables[static_cast<std::size_t>(index)];
}

// The SGR parameters of each text-mode colour at each depth, foreground then background, made
// once: the cube's nearest colour is a search.
const std::string& parameters_of(colour_depth depth, unsigned char colour, bool background) {
    static const auto table = [] {
        std::vector<std::string> t(std::size(DEPTHS) * 32);
        for (const colour_depth each : DEPTHS)
            for (unsigned char c = 0; c < 16; ++c)
                for (const bool bg : {false, true})
                    t[static_cast<std::size_t>(each) * 32 + c * 2 + bg] =
                        colour_parameters(each, c, bg);
        return t;
    }();
    return table[static_cast<std::size_t>(depth) * 32 + (colour & 15) * 2 + background];
}

// --- The sysop's terminal as the drawer may count on it: autowrap off, nothing else assumed ---

constexpr signed char DEFAULT_COLOUR = -1;  // the terminal's own, which no cell may be drawn in

struct shown_cell {
    bool known = false;
    unsigned char length = 0;  // of the glyph's bytes, one character of the codeset
    char glyph[3] = {};
    signed char fg = DEFAULT_COLOUR, bg = DEFAULT_COLOUR;  // text-mode colours, as SGR named them
    bool blink = false;
};

struct model {
    const charset_case* charset = nullptr;
    colour_depth depth = colour_depth::sgr16;
    int rows = 0, columns = 0;
    std::vector<shown_cell> cells;
    int row = 0, column = 0;
    bool past_edge = false;  // a glyph went into the last column: the cursor's column is unknown
    signed char fg = DEFAULT_COLOUR, bg = DEFAULT_COLOUR;
    bool blink = false;
    bool alternate = false, autowrap = true, cursor_shown = true;
};

void resize(model& m, int rows, int columns) {
    m.rows = rows;
    m.columns = columns;
    m.cells.assign(static_cast<std::size_t>(rows * columns), shown_cell{});  // left undefined
    m.row = std::min(m.row, rows - 1);
    m.column = std::min(m.column, columns - 1);
}

shown_cell& cell_at(model& m, int row, int column) {
    return m.cells[static_cast<std::size_t>(row * m.columns + column)];
}

std::vector<std::string> parameters(std::string_view list) {
    std::vector<std::string> out(1);
    for (const char c : list) {
        if (c == ';')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

int number(const std::string& p, int fallback) {
    return p.empty() ? fallback : std::atoi(p.c_str());
}

// The text-mode colour that SGR parameters name at the drawer's depth.
signed char palette_colour(const model& m, const std::string& named, bool background,
                           std::string_view whole) {
    for (unsigned char c = 0; c < 16; ++c)
        if (parameters_of(m.depth, c, background) == named) return static_cast<signed char>(c);
    fail("a colour not of the palette at the drawer's depth", whole);
}

void play_sgr(model& m, std::string_view list, std::string_view whole) {
    const std::vector<std::string> p = parameters(list);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const int n = p[i].empty() ? 0 : number(p[i], 0);
        if (p[i].empty() || n == 0) {
            m.fg = m.bg = DEFAULT_COLOUR, m.blink = false;
        } else if (n == 5 || n == 25) {
            m.blink = n == 5;
        } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
            m.fg = palette_colour(m, p[i], false, whole);
        } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
            m.bg = palette_colour(m, p[i], true, whole);
        } else if (n == 38 || n == 48) {
            const std::size_t take = i + 1 < p.size() && p[i + 1] == "5"   ? 2
                                     : i + 1 < p.size() && p[i + 1] == "2" ? 4
                                                                           : 0;
            if (take == 0 || i + take >= p.size()) fail("an unfinished extended colour", whole);
            std::string colour = p[i];
            for (std::size_t k = 1; k <= take; ++k) colour += ";" + p[i + k];
            (n == 38 ? m.fg : m.bg) = palette_colour(m, colour, n == 48, whole);
            i += take;
        } else {
            fail("an SGR parameter the drawer has no use for", whole);
        }
    }
}

void play_mode(model& m, std::string_view list, bool set, std::string_view whole) {
    if (list == "?25")
        m.cursor_shown = set;
    else if (list == "?7")
        m.autowrap = set;
    else if (list == "?1049")
        m.alternate = set;
    else
        fail("a mode the drawer has no use for", whole);
}

void play_csi(model& m, std::string_view list, char final, std::string_view whole) {
    if (final == 'm') return play_sgr(m, list, whole);
    if (final == 'h' || final == 'l') return play_mode(m, list, final == 'h', whole);
    if (list.find('?') != std::string_view::npos) fail("a private sequence", whole);
    const std::vector<std::string> p = parameters(list);
    if (final == 'H') {
        if (p.size() > 2) fail("a cursor move with three parameters", whole);
        const int row = number(p[0], 1), column = p.size() > 1 ? number(p[1], 1) : 1;
        if (row == 1 && column == 1) {  // home: the one move a terminal of any size takes
            m.row = 0, m.column = 0, m.past_edge = false;
            return;
        }
        if (row < 1 || row > m.rows || column < 1 || column > m.columns)
            fail("a cursor move off the terminal", whole);
        m.row = row - 1, m.column = column - 1, m.past_edge = false;
    } else if (final == 'C') {
        if (p.size() > 1 || m.past_edge) fail("a move right from an unknown column", whole);
        const int by = number(p[0], 1);
        if (by < 1 || m.column + by >= m.columns) fail("a move right off the terminal", whole);
        m.column += by;
    } else if (final == 'J' || final == 'K') {
        // The whole screen, or from the cursor to the end of its row (K) or of the screen (J),
        // in the pen's colours.
        if (list != (final == 'J' ? "2" : "") && !list.empty())
            fail("an erase other than the whole screen or the rest", whole);
        if (list.empty() && m.past_edge) fail("an erase from an unknown column", whole);
        const std::size_t from =
            list.empty() ? static_cast<std::size_t>(m.row * m.columns + m.column) : 0;
        const std::size_t to =
            final == 'K' ? static_cast<std::size_t>((m.row + 1) * m.columns) : m.cells.size();
        for (std::size_t i = from; i < to; ++i) m.cells[i] = {true, 1, {' '}, m.fg, m.bg, m.blink};
    } else {
        fail("a sequence the drawer has no use for", whole);
    }
}

// The length of the character at the start of `bytes` as the terminal reads it, or 0 when the
// terminal would take it as a control or could not read it.
std::size_t character_length(const model& m, std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return 1;
    switch (m.charset->high) {
        case high_bytes::none: return 0;
        case high_bytes::latin: return lead >= 0xA0 ? 1 : 0;
        case high_bytes::any: return 1;
        case high_bytes::utf8: break;
    }
    const std::size_t length = lead >= 0xC2 && lead < 0xE0   ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                                                             : 0;
    if (length == 0 || bytes.size() < length) return 0;
    char32_t cp = lead & (length == 2 ? 0x1F : 0x0F);
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (c & 0x3F);
    }
    if (cp < 0xA0 || (length == 3 && cp < 0x800) || (cp >= 0xD800 && cp < 0xE000)) return 0;
    return length;
}

void put_glyph(model& m, std::string_view glyph, std::string_view whole) {
    if (m.autowrap) fail("a glyph drawn with autowrap on: it may scroll", whole);
    if (m.past_edge || m.row >= m.rows || m.column >= m.columns)
        fail("a glyph past the right edge", whole);
    shown_cell& cell = cell_at(m, m.row, m.column);
    cell = {true, static_cast<unsigned char>(glyph.size()), {}, m.fg, m.bg, m.blink};
    std::copy(glyph.begin(), glyph.end(), cell.glyph);
    if (m.column + 1 == m.columns)
        m.past_edge = true;
    else
        ++m.column;
}

// Plays one write of the drawer; every byte must be ours: a glyph, or a sequence we write.
void play(model& m, std::string_view out) {
    std::size_t i = 0;
    while (i < out.size()) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c == 0x1b) {
            if (i + 1 >= out.size() || out[i + 1] != '[')
                fail("an escape not starting CSI", out.substr(i));
            std::size_t end = i + 2;
            while (end < out.size() && (std::isdigit(static_cast<unsigned char>(out[end])) ||
                                        out[end] == ';' || out[end] == '?'))
                ++end;
            if (end >= out.size()) fail("an unfinished sequence", out.substr(i));
            play_csi(m, out.substr(i + 2, end - i - 2), out[end], out.substr(i, end + 1 - i));
            i = end + 1;
        } else if (c < 0x20 || c == 0x7F) {
            fail("a raw control byte", out.substr(i));
        } else {
            const std::size_t length = character_length(m, out.substr(i));
            if (length == 0) fail("a byte the terminal's codeset would not draw", out.substr(i));
            put_glyph(m, out.substr(i, length), out.substr(i));
            i += length;
        }
    }
}

[[noreturn]] void fail_at(const char* what, int row, int column) {
    char where[32];
    std::snprintf(where, sizeof where, "cell %d:%d", row + 1, column + 1);
    fail(what, where);
}

// The terminal shows `grid` in its top-left corner, spaces on black elsewhere, and the cursor at
// the door's.
void check_shown(const model& m, const drawer& d, const bbs_grid& grid, bbs_position cursor) {
    const bbs_cell blank{' ', DEFAULT_FOREGROUND, DEFAULT_BACKGROUND, false};
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.columns; ++c) {
            const bbs_cell& want = r < SCREEN_HEIGHT && c < SCREEN_WIDTH ? grid[r][c] : blank;
            const shown_cell& got = m.cells[static_cast<std::size_t>(r * m.columns + c)];
            if (!got.known) fail_at("a cell never drawn", r, c);
            if (std::string_view(got.glyph, got.length) != d.charset->glyphs[want.glyph])
                fail_at("a wrong glyph", r, c);
            // Colours the depth names alike are alike on the terminal.
            const auto same = [&](signed char shown, unsigned char colour, bool background) {
                return shown == colour ||
                       (shown != DEFAULT_COLOUR &&
                        parameters_of(d.depth, static_cast<unsigned char>(shown), background) ==
                            parameters_of(d.depth, colour, background));
            };
            if (!same(got.fg, want.fg, false) || !same(got.bg, want.bg, true) ||
                got.blink != want.blink)
                fail_at("wrong colours", r, c);
        }
    if (m.past_edge || m.row != cursor.row || m.column != cursor.column)
        fail("the cursor away from the door's", "");
    if (!m.cursor_shown) fail("the cursor left hidden", "");
}

// --- The door's side ---

void check_sgr(std::string_view sgr) {
    for (std::size_t i = 0; i + 1 < sgr.size(); ++i)
        if (sgr[i] == HOST_COLOUR_CODE && std::isdigit(static_cast<unsigned char>(sgr[i + 1])))
            fail("a host colour code left in the SGR", sgr.substr(i));
}

// Each reply whole: device attributes, the status, or a cursor position on the screen.
void check_replies(std::string_view replies) {
    while (!replies.empty()) {
        if (replies.starts_with("\x1b[?1;0c")) {
            replies.remove_prefix(7);
            continue;
        }
        if (replies.starts_with("\x1b[0n")) {
            replies.remove_prefix(4);
            continue;
        }
        int row = 0, column = 0, length = 0;
        const std::string rest(replies);
        if (std::sscanf(rest.c_str(), "\x1b[%d;%dR%n", &row, &column, &length) != 2 ||
            length == 0 || row < 1 || row > SCREEN_HEIGHT || column < 1 || column > SCREEN_WIDTH ||
            rest.substr(0, static_cast<std::size_t>(length)) !=
                "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "R")
            fail("a reply other than DA, status or a cursor position", replies);
        replies.remove_prefix(static_cast<std::size_t>(length));
    }
}

void check_screen(const bbs_screen& screen, bool ice) {
    const bbs_position at = bbs_cursor(screen);
    if (at.row < 0 || at.row >= SCREEN_HEIGHT || at.column < 0 || at.column >= SCREEN_WIDTH)
        fail("the cursor off the 80x24 screen",
             std::to_string(at.row) + ":" + std::to_string(at.column));
    const bbs_grid& grid = bbs_cells(screen);
    for (int r = 0; r < SCREEN_HEIGHT; ++r)
        for (int c = 0; c < SCREEN_WIDTH; ++c) {
            const bbs_cell& cell = grid[r][c];
            // Without iCE colours a background is 0-7; with them blink is a bright background.
            if (cell.fg > 15 || cell.bg > (ice ? 15 : 7) || (ice && cell.blink))
                fail_at("a cell's colours out of range", r, c);
        }
}

struct cut {
    std::size_t at;
    unsigned char action;
};

std::uint16_t u16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size_) {
    std::uint8_t header[HEADER] = {};
    std::copy_n(data, std::min(size_, HEADER), header);
    const std::uint8_t options = header[0];
    const std::size_t cut_count = std::min<std::size_t>(
        header[1] & MOST_CUTS, size_ > HEADER ? (size_ - HEADER) / CUT_BYTES : 0);
    const std::size_t start = std::min(size_, HEADER + cut_count * CUT_BYTES);
    const std::string_view door(reinterpret_cast<const char*>(data) + start, size_ - start);
    std::vector<cut> cuts;
    for (std::size_t i = 0; i < cut_count; ++i) {
        const std::uint8_t* c = data + HEADER + i * CUT_BYTES;
        cuts.push_back({u16(c) % (door.size() + 1), c[2]});
    }
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const cut& a, const cut& b) { return a.at < b.at; });

    // The translation in one read, to hold the reads' to.
    host_code_state whole_state;
    std::string whole;
    host_codes_to_sgr(whole_state, door, whole);
    finish_host_codes(whole_state, whole);
    check_sgr(whole);

    const bool ice = options & 2;
    const wrap_rule rule = options & 1 ? wrap_rule::deferred : wrap_rule::at_once;
    const charset_case& charset = CHARSETS[options >> 2 & 3];
    bbs_screen screen(rule, ice);
    drawer d;
    d.depth = DEPTHS[options >> 4 & 3];
    d.charset = &charset_of(options >> 2 & 3);
    d.rows = SIZES[options >> 6].rows;
    d.columns = SIZES[options >> 6].columns;
    model m;
    m.charset = &charset;
    m.depth = d.depth;
    resize(m, d.rows, d.columns);

    // The screen as the drawer was last given it: what a resize draws again.
    bbs_grid framed = bbs_cells(screen);
    bbs_position framed_cursor = bbs_cursor(screen);
    d.latest = framed;
    d.cursor = framed_cursor;
    const auto frame = [&] {
        framed = bbs_cells(screen);
        framed_cursor = bbs_cursor(screen);
        const bool fits = terminal_fits(d.rows, d.columns);
        const std::string out = draw_frame(d, framed, framed_cursor);
        if (!fits && !out.empty()) fail("a frame drawn over the notice", out);
        play(m, out);
        if (fits) check_shown(m, d, framed, framed_cursor);
    };
    const auto to_size = [&](term_size s) {
        const std::string out = draw_resize(d, s.rows, s.columns);
        resize(m, s.rows, s.columns);
        play(m, out);
        if (terminal_fits(s.rows, s.columns)) check_shown(m, d, framed, framed_cursor);
    };

    std::string enter = draw_enter(d);
    play(m, enter);
    if (!m.alternate || m.autowrap) fail("draw_enter left the main screen or autowrap on", enter);
    if (terminal_fits(d.rows, d.columns)) check_shown(m, d, framed, framed_cursor);

    host_code_state state;
    std::string pieces, replies;
    std::size_t from = 0;
    const auto take_read = [&](std::string_view bytes, bool last, bool busy) {
        std::string sgr;
        host_codes_to_sgr(state, bytes, sgr);
        if (last) finish_host_codes(state, sgr);
        check_sgr(sgr);
        pieces += sgr;
        bbs_feed(screen, sgr);
        const std::string answered = bbs_take_replies(screen);
        check_replies(answered);
        replies += answered;
        check_screen(screen, ice);
        if (!busy) frame();
    };
    for (const cut& c : cuts) {
        take_read(door.substr(from, c.at - from), false, c.action & 16);
        from = c.at;
        if (c.action & 8) to_size(SIZES[c.action & 7]);
    }
    take_read(door.substr(from), true, false);
    if (pieces != whole) fail("the reads translated otherwise than the whole", pieces);

    // The same bytes in one feed make the same screen: the screen keeps a sequence cut by a read.
    bbs_screen once(rule, ice);
    bbs_feed(once, whole);
    if (bbs_take_replies(once) != replies) fail("replies differ when fed whole", replies);
    const bbs_position at = bbs_cursor(once), cursor = bbs_cursor(screen);
    if (at.row != cursor.row || at.column != cursor.column)
        fail("the cursor differs when fed whole");
    const bbs_grid& a = bbs_cells(once);
    const bbs_grid& b = bbs_cells(screen);
    for (int r = 0; r < SCREEN_HEIGHT; ++r)
        for (int c = 0; c < SCREEN_WIDTH; ++c)
            if (a[r][c].glyph != b[r][c].glyph || a[r][c].fg != b[r][c].fg ||
                a[r][c].bg != b[r][c].bg || a[r][c].blink != b[r][c].blink)
                fail("the screen differs when fed whole");

    const std::string leave = draw_leave(d);
    play(m, leave);
    if (m.alternate || !m.autowrap || !m.cursor_shown || m.fg != DEFAULT_COLOUR ||
        m.bg != DEFAULT_COLOUR || m.blink)
        fail("draw_leave left the terminal otherwise than it found it", leave);
    return 0;
}
