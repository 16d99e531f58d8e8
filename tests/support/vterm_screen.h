// Renders a program's raw output on an 80x24 screen as a CP437 ANSI terminal shows it (through
// libvterm), so end-to-end tests can check the characters and colour of each cell.
// Rows and columns are 1-based, as in ANSI cursor positioning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;

struct vterm_screen {
    static constexpr int rows = 24;
    static constexpr int cols = 80;
    VTerm* vt = nullptr;

    vterm_screen();
    vterm_screen(const vterm_screen&) = delete;
    vterm_screen& operator=(const vterm_screen&) = delete;
    ~vterm_screen();
};

// Each byte >= 0x80 takes one cell as a CP437 glyph; none of them acts as a C1 control.
void screen_feed(vterm_screen& s, std::string_view bytes);

// Up to len cells from (row, col), one byte per cell, ' ' for a blank; shorter when the row
// ends first, empty off the screen.
std::string screen_text_at(const vterm_screen& s, int row, int col, int len);

// The whole row, cols bytes long.
std::string screen_row_text(const vterm_screen& s, int row);

// Red foreground, plain (SGR 31) or bright (SGR 91); false off the screen.
bool cell_is_red(const vterm_screen& s, int row, int col);

// The bytes as a UTF-8 terminal reads them, for output already converted for one.
void screen_feed_utf8(vterm_screen& s, std::string_view bytes);

// The character of a cell fed as UTF-8; 0 for a blank cell or off the screen.
uint32_t screen_code_point(const vterm_screen& s, int row, int col);

// The same colours and boldness in a cell of each screen; false off either screen.
bool same_colours(const vterm_screen& a, int row_a, int col_a, const vterm_screen& b, int row_b,
                  int col_b);

// The terminal's own colours and no boldness, as after SGR 0; false off the screen.
bool cell_is_plain(const vterm_screen& s, int row, int col);
