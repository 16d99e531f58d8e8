// The drawing of frames: colours by depth, the pen carried from cell to cell, cursor moves only
// where a changed cell does not follow the last one.
#include "sysop/draw.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "sysop/cursor_moves.h"
#include "sysop/decimal.h"

namespace {

// The 256-colour palette: 16 named colours, a cube of CUBE_LEVELS on each axis, then a grey ramp
// from 8 in steps of 10 to the last index.
constexpr int CUBE_LEVELS[] = {0, 95, 135, 175, 215, 255};
constexpr int CUBE_SIDE = static_cast<int>(std::size(CUBE_LEVELS)), CUBE_START = 16,
              GREY_START = CUBE_START + CUBE_SIDE * CUBE_SIDE * CUBE_SIDE, GREYS = 256 - GREY_START;
constexpr std::string_view HIDE_CURSOR = "\x1b[?25l", SHOW_CURSOR = "\x1b[?25h";
constexpr bbs_cell BLACK_BLANK{' ', DEFAULT_FOREGROUND, DEFAULT_BACKGROUND, false};
// Bytes: a spinner frame (some 50) and the prompt's repaint (some 150) fit without growing.
constexpr std::size_t FRAME_ROOM = 256;

int distance(rgb a, int r, int g, int b) {
    return (a.r - r) * (a.r - r) + (a.g - g) * (a.g - g) + (a.b - b) * (a.b - b);
}

// Cells compared as their bytes, a row in a few wide compares and a cell in one, where the
// cells' own == takes a compare for each part of each cell: they are equal exactly when their
// bytes are.
static_assert(std::has_unique_object_representations_v<bbs_cell>);
template <typename Cells>
bool same_cells(const Cells& a, const Cells& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// One frame's bytes and what the terminal is known to hold meanwhile: the cursor (row -1 when
// unknown) and the pen.
struct frame {
    const drawer& d;
    std::string out{};
    int row = -1, column = -1;
    bool pen_known = false;
    bbs_cell pen{};
};

void move_to(frame& f, int row, int column) {
    if (f.row == row && f.column == column) return;
    if (f.row == row && f.column >= 0 && column > f.column)
        add_cursor_right(f.out, column - f.column);
    else
        add_cursor_to(f.out, row, column);
    f.row = row;
    f.column = column;
}

// Each depth's SGR parameters for the 16 colours as foreground (0-15) and background (16-31),
// made once: the pen changes on nearly every cell the prompt repaints.
const std::string& cached_parameters(colour_depth depth, unsigned char colour, bool background) {
    using table = std::array<std::string, 32>;
    static const auto tables = [] {
        std::array<table, 3> all;
        for (colour_depth each :
             {colour_depth::truecolour, colour_depth::cube256, colour_depth::sgr16})
            for (int i = 0; i < 32; ++i)
                all[static_cast<int>(each)][i] =
                    colour_parameters(each, static_cast<unsigned char>(i & 15), i >= 16);
        return all;
    }();
    return tables[static_cast<int>(depth)][(colour & 15) + (background ? 16 : 0)];
}

void set_pen(frame& f, const bbs_cell& cell) {
    const std::size_t start = f.out.size();
    const auto add = [&f, start](std::string_view p) {
        f.out += f.out.size() == start ? "\x1b[" : ";";
        f.out += p;
    };
    if (!f.pen_known) {
        add("0");
        if (cell.blink) add("5");
    } else if (cell.blink != f.pen.blink) {
        add(cell.blink ? "5" : "25");
    }
    if (!f.pen_known || cell.fg != f.pen.fg) add(cached_parameters(f.d.depth, cell.fg, false));
    if (!f.pen_known || cell.bg != f.pen.bg) add(cached_parameters(f.d.depth, cell.bg, true));
    if (f.out.size() != start) f.out += 'm';
    f.pen_known = true;
    f.pen = cell;
}

void put_cell(frame& f, int row, int column, const bbs_cell& cell) {
    move_to(f, row, column);
    set_pen(f, cell);
    f.out += f.d.charset->glyphs[cell.glyph];
    // Past the right edge only a whole move follows, so a cursor that stays on the last column
    // there, or waits to wrap, is never counted on.
    ++f.column;
}

void place_cursor(frame& f, bbs_position cursor) {
    const int row = cursor.row < 0                ? 0
                    : cursor.row >= SCREEN_HEIGHT ? SCREEN_HEIGHT - 1
                                                  : cursor.row;
    const int column = cursor.column < 0               ? 0
                       : cursor.column >= SCREEN_WIDTH ? SCREEN_WIDTH - 1
                                                       : cursor.column;
    move_to(f, row, column);
}

// The cells past the screen as spaces on black, for a terminal that erases in its own colours.
void paint_beyond_screen(frame& f) {
    const int rows = std::min(f.d.rows, PAINTED_ROWS),
              columns = std::min(f.d.columns, PAINTED_COLUMNS);
    for (int r = 0; r < rows; ++r) {
        const int from = r < SCREEN_HEIGHT ? SCREEN_WIDTH : 0;
        if (columns <= from) continue;
        move_to(f, r, from);
        set_pen(f, BLACK_BLANK);
        f.out.append(static_cast<std::size_t>(columns - from), ' ');
        f.row = -1;  // at the right edge the cursor stays on the last column: moved to again
    }
}

// The whole terminal: the screen in the corner, the rest erased on black. Only the screen's cells
// are written, so a frame is as large on a terminal of 65535x65535 as on one of 80x24.
std::string draw_whole(drawer& d) {
    frame f{d};
    f.out = HIDE_CURSOR;
    for (int r = 0; r < SCREEN_HEIGHT; ++r) {
        for (int c = 0; c < SCREEN_WIDTH; ++c) put_cell(f, r, c, d.latest[r][c]);
        if (d.columns == SCREEN_WIDTH) continue;
        set_pen(f, BLACK_BLANK);
        f.out += "\x1b[K";  // the rest of the row, in the pen's background
    }
    if (d.rows > SCREEN_HEIGHT) {
        move_to(f, SCREEN_HEIGHT, 0);
        set_pen(f, BLACK_BLANK);
        f.out += "\x1b[J";  // every row below
    }
    if (!d.erases_in_background) paint_beyond_screen(f);
    place_cursor(f, d.cursor);
    f.out += SHOW_CURSOR;
    d.shown = d.latest;
    d.shown_cursor = d.cursor;
    d.showing = true;
    return f.out;
}

// `text` broken at its spaces into lines of at most `columns`; a longer word is cut.
std::vector<std::string> wrapped(std::string_view text, std::size_t columns) {
    std::vector<std::string> lines;
    while (columns > 0 && !text.empty()) {
        std::size_t end = text.size() <= columns ? text.size() : text.rfind(' ', columns);
        if (end == std::string_view::npos || end == 0) end = std::min(columns, text.size());
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end);
        if (!text.empty() && text[0] == ' ') text.remove_prefix(1);
    }
    return lines;
}

bool term_has_16_colours(std::string_view term) {
    term = term.substr(0, term.find('-'));
    for (std::string_view t : SIXTEEN_COLOUR_TERMS)
        if (term == t) return true;
    return term.empty();
}

}  // namespace

colour_depth colour_depth_of(const char* colorterm, const char* term) {
    if (colorterm &&
        (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
        return colour_depth::truecolour;
    if (!term || term_has_16_colours(term)) return colour_depth::sgr16;
    return colour_depth::cube256;
}

bool erases_in_background_of(const char* term, const char* sty) {
    if (sty && *sty) return false;
    const std::string_view name =
        term ? std::string_view(term).substr(0, std::string_view(term).find_first_of(".-")) : "";
    return name != "screen";
}

bool erases_in_background_from_env() {
    return erases_in_background_of(std::getenv("TERM"), std::getenv("STY"));
}

colour_depth colour_depth_from_env() {
    return colour_depth_of(std::getenv("COLORTERM"), std::getenv("TERM"));
}

int cube_index(unsigned char colour) {
    const rgb shade = TEXT_MODE_PALETTE[colour & 15].shade;
    int best = CUBE_START, best_distance = 1 << 30;
    for (int i = 0; i < GREY_START - CUBE_START; ++i) {
        const int d = distance(shade, CUBE_LEVELS[i / (CUBE_SIDE * CUBE_SIDE)],
                               CUBE_LEVELS[i / CUBE_SIDE % CUBE_SIDE], CUBE_LEVELS[i % CUBE_SIDE]);
        if (d < best_distance) best = CUBE_START + i, best_distance = d;
    }
    for (int i = 0; i < GREYS; ++i) {
        const int grey = 8 + 10 * i;
        const int d = distance(shade, grey, grey, grey);
        if (d < best_distance) best = GREY_START + i, best_distance = d;
    }
    return best;
}

std::string colour_parameters(colour_depth depth, unsigned char colour, bool background) {
    colour &= 15;
    std::string out;
    if (depth == colour_depth::sgr16) {
        const int base = colour >= 8 ? (background ? 100 : 90) : (background ? 40 : 30);
        add_number(out, base + TEXT_MODE_PALETTE[colour].sgr);
        return out;
    }
    out = background ? "48;" : "38;";
    if (depth == colour_depth::cube256) {
        out += "5;";
        add_number(out, cube_index(colour));
        return out;
    }
    const rgb shade = TEXT_MODE_PALETTE[colour].shade;
    out += "2;";
    add_number(out, shade.r);
    out += ';';
    add_number(out, shade.g);
    out += ';';
    add_number(out, shade.b);
    return out;
}

bool terminal_fits(int rows, int columns) {
    return rows >= SCREEN_HEIGHT && columns >= SCREEN_WIDTH;
}

std::string size_notice(int rows, int columns) {
    return "This terminal is " + std::to_string(columns) + "x" + std::to_string(rows) + ", under " +
           std::to_string(SCREEN_WIDTH) + "x" + std::to_string(SCREEN_HEIGHT);
}

std::string short_size_notice(int rows, int columns) {
    return std::to_string(columns) + "x" + std::to_string(rows) + ", needs " +
           std::to_string(SCREEN_WIDTH) + "x" + std::to_string(SCREEN_HEIGHT);
}

std::string draw_enter(drawer& d) {
    return std::string(ENTER_MODES) + draw_resize(d, d.rows, d.columns);
}

std::string draw_frame(drawer& d, const bbs_grid& grid, bbs_position cursor, unsigned rows) {
    d.cursor = cursor;
    if (!d.showing) {
        d.latest = grid;
        return {};
    }
    // A frame of the prompt changes a row or two: only the rows the screen says may have changed
    // are compared, whole first, and only those that did are looked at cell by cell and kept.
    frame f{d};
    for (int r = 0; r < SCREEN_HEIGHT; ++r) {
        if (!(rows & 1u << r) || same_cells(d.shown[r], grid[r])) continue;
        for (int c = 0; c < SCREEN_WIDTH; ++c) {
            if (same_cells(d.shown[r][c], grid[r][c])) continue;
            if (f.out.empty()) {
                f.out.reserve(FRAME_ROOM);
                f.out = HIDE_CURSOR;
            }
            put_cell(f, r, c, grid[r][c]);
        }
        d.shown[r] = grid[r];
        d.latest[r] = grid[r];
    }
    const bool drew = !f.out.empty();
    if (!drew && cursor.row == d.shown_cursor.row && cursor.column == d.shown_cursor.column)
        return {};
    place_cursor(f, cursor);
    if (drew) f.out += SHOW_CURSOR;
    d.shown_cursor = cursor;
    return f.out;
}

std::string draw_resize(drawer& d, int rows, int columns) {
    d.rows = rows;
    d.columns = columns;
    if (terminal_fits(rows, columns)) return draw_whole(d);
    d.showing = false;
    // The sentence over as many rows as it takes; where it has no room, the sizes alone.
    const std::size_t room = columns > 0 ? static_cast<std::size_t>(columns) : 0;
    const std::size_t height = rows > 0 ? static_cast<std::size_t>(rows) : 0;
    std::vector<std::string> lines =
        wrapped(size_notice(rows, columns) + ". The visit goes on.", room);
    if (lines.size() > height) lines = wrapped(short_size_notice(rows, columns), room);
    if (lines.size() > height) lines.resize(height);
    // In the palette's colours, as the screen is, not the terminal's own.
    frame f{d};
    set_pen(f, BLACK_BLANK);
    std::string out = std::string(HIDE_CURSOR) + f.out + "\x1b[2J";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        add_cursor_to(out, static_cast<int>(i), 0);
        out += lines[i];
    }
    return out;
}

std::string draw_leave(drawer& d) {
    d.showing = false;
    // Cleared first: a terminal without an alternate screen (the Linux console, GNU screen as it
    // comes) keeps what is drawn, so the caller's screen goes and the cursor starts a line. One
    // with it clears only the alternate screen, and leaving it brings back the cursor too.
    return "\x1b[0m\x1b[2J\x1b[H\x1b[?7h\x1b[?25h\x1b[?1049l";
}
