// The console's one builder of cursor moves into the sequences it writes, the sysop's terminal's
// and the emulated BBS screen's alike: to a cell, to a column and along a row, rows and columns
// counted from 0 as the grid counts them.
#pragma once

#include <string>

#include "sysop/decimal.h"

// CSI row ; column H, both counted from 1 on the wire.
inline void add_cursor_to(std::string& out, int row, int column) {
    out += "\x1b[";
    add_number(out, row + 1);
    out += ';';
    add_number(out, column + 1);
    out += 'H';
}

// The same, as a sequence of its own.
inline std::string cursor_move_to(int row, int column) {
    std::string out;
    add_cursor_to(out, row, column);
    return out;
}

// CSI column G, counted from 1 on the wire.
inline void add_cursor_column(std::string& out, int column) {
    out += "\x1b[";
    add_number(out, column + 1);
    out += 'G';
}

// CSI n C; a move of one column leaves the count out, its default.
inline void add_cursor_right(std::string& out, int columns) {
    out += "\x1b[";
    if (columns > 1) add_number(out, columns);
    out += 'C';
}
