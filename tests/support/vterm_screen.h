// Renders a program's raw output as a CP437 ANSI terminal shows it (through libvterm), so
// end-to-end tests can check the character, colour and attributes of each cell and the cursor.
// Rows and columns are 1-based, as in ANSI cursor positioning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;

struct vterm_screen {
    VTerm* vt = nullptr;
    int rows = 0;
    int cols = 0;
    std::string replies;  // what the terminal answers, e.g. to a cursor position query ESC[6n

    explicit vterm_screen(int rows_ = 24, int cols_ = 80);
    vterm_screen(const vterm_screen&) = delete;
    vterm_screen& operator=(const vterm_screen&) = delete;
    ~vterm_screen();
};

constexpr int colour_default = -1;  // fg/bg never set, or reset by SGR 0 / 39 / 49
constexpr int colour_rgb = -2;      // a direct 24-bit colour (SGR 38;2;r;g;b)

struct screen_cell {
    uint32_t ch = ' ';        // the byte the program sent (0x20-0xFF), ' ' for a blank cell
    int fg = colour_default;  // palette index 0-255: SGR 31 gives 1, SGR 91 gives 9
    int bg = colour_default;
    bool bold = false;
    bool underline = false;
    bool blink = false;
    bool reverse = false;
};

struct screen_pos {
    int row;
    int col;
};

// Each byte >= 0x80 takes one cell as a CP437 glyph; none of them acts as a C1 control.
void screen_feed(vterm_screen& s, std::string_view bytes);

// False when row/col lie off the screen.
bool screen_cell_at(const vterm_screen& s, int row, int col, screen_cell& out);

// Up to len cells from (row, col), one byte per cell; shorter when the row ends first.
std::string screen_text_at(const vterm_screen& s, int row, int col, int len);

// The whole row, cols bytes long, blanks as ' '.
std::string screen_row_text(const vterm_screen& s, int row);

// Every row with trailing blanks cut, joined by '\n': for failure messages.
std::string screen_dump(const vterm_screen& s);

// First place where text appears within one row, scanning rows from the top.
bool screen_find(const vterm_screen& s, std::string_view text, screen_pos& at);

screen_pos screen_cursor(const vterm_screen& s);

// Red foreground, plain (SGR 31) or bright (SGR 91).
bool cell_is_red(const vterm_screen& s, int row, int col);

// Hands over the terminal's answers gathered so far and forgets them.
std::string screen_take_replies(vterm_screen& s);
