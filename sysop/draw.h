// Draws the caller's 80x24 BBS screen on the sysop's terminal, every cell in an explicit colour
// of the text-mode palette, so no terminal theme or bold-as-bright setting changes what it shows.
// Pure: each function returns the bytes of one write to the terminal.
#pragma once

#include <string>
#include <string_view>

#include "sysop/bbs/cell.h"
#include "sysop/bbs/palette.h"
#include "sysop/charset.h"

// How a cell's colours are named: 24-bit RGB, the nearest colours of the 256-colour cube and its
// grey ramp (themes rarely change those, unlike its first 16), or the 16 SGR colours with the
// bright ones as 90-97 and 100-107.
enum class colour_depth { truecolour, cube256, sgr16 };

// TERM names (the part before any '-') of terminals with 16 colours only.
inline constexpr std::string_view SIXTEEN_COLOUR_TERMS[] = {
    "linux", "vt100", "vt102", "vt220", "vt320", "ansi", "cons25", "pcansi", "sun", "dumb",
};

// 24-bit when COLORTERM is truecolor or 24bit; the 16 colours when TERM is unset, empty or one
// of SIXTEEN_COLOUR_TERMS; else the 256-colour cube. Null stands for unset.
colour_depth colour_depth_of(const char* colorterm, const char* term);
colour_depth colour_depth_from_env();

// Whether the terminal erases in the current background (xterm and its like do; GNU screen, with
// its defbce off as it comes, erases in its own default colours): false when TERM names screen
// (screen, screen.*, screen-*) or STY, which GNU screen sets, is set. Null stands for unset.
bool erases_in_background_of(const char* term, const char* sty);
bool erases_in_background_from_env();
// Where a terminal erases in its own colours, the cells past the screen are written as spaces on
// black instead, up to this many rows and columns; past them the erase stands.
inline constexpr int PAINTED_ROWS = 200, PAINTED_COLUMNS = 500;

// The 256-colour index drawn for a text-mode colour: from the 6x6x6 cube (16-231) and the grey
// ramp (232-255) only, nearest by RGB distance.
int cube_index(unsigned char colour);

// The SGR parameters that name a text-mode colour as foreground or background.
std::string colour_parameters(colour_depth depth, unsigned char colour, bool background);

// The 80x24 screen fits a terminal of this size; else its notice: the clause naming the size and
// what is needed, shown in place of the screen and starting the refusal's line. Short, so that
// the refusal and its hint fit an 80-column line.
bool terminal_fits(int rows, int columns);
std::string size_notice(int rows, int columns);
// The sizes alone, for where the notice has no room.
std::string short_size_notice(int rows, int columns);

struct drawer {
    colour_depth depth = colour_depth::sgr16;
    const charset_table* charset = nullptr;            // must outlive the drawer
    int rows = SCREEN_HEIGHT, columns = SCREEN_WIDTH;  // the sysop's terminal
    bool erases_in_background = true;
    // The door's screen as last given, drawn again whole on a resize.
    bbs_grid latest{};
    bbs_position cursor{0, 0};
    // What the terminal shows in its top-left corner; false while the notice is up, and before
    // draw_enter and after draw_leave.
    bool showing = false;
    bbs_grid shown{};
    bbs_position shown_cursor{0, 0};
};

// The alternate screen and autowrap off (no write can scroll): the modes draw_enter sets.
inline constexpr std::string_view ENTER_MODES = "\x1b[?1049h\x1b[?7l";
// The alternate screen, autowrap off, and the screen drawn whole.
std::string draw_enter(drawer& d);
// Only the cells that differ from the last frame, then the cursor at the door's cursor. Empty
// when nothing changed, or while the notice is up. `rows` (bit r for row r): the only rows that
// may differ, as the screen tells them (bbs_rows_changed), which are the only ones compared.
inline constexpr unsigned EVERY_ROW = (1u << SCREEN_HEIGHT) - 1;
std::string draw_frame(drawer& d, const bbs_grid& grid, bbs_position cursor,
                       unsigned rows = EVERY_ROW);
// The terminal's new size: the screen drawn whole in the top-left corner and the rest cleared on
// the palette's black (painted, within PAINTED_ROWS x PAINTED_COLUMNS, where the terminal's erase
// would not make it black), or the notice in its place while the terminal is too small.
std::string draw_resize(drawer& d, int rows, int columns);
// Attributes reset, autowrap on, the cursor shown, the alternate screen left: the terminal as it
// was before draw_enter. A terminal without an alternate screen is left cleared instead, the
// cursor in its top-left corner.
std::string draw_leave(drawer& d);
