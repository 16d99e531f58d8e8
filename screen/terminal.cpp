// Cursor movement as CSI sequences.
#include "screen/terminal.h"

#include <cstdio>

#include "platform/console.h"

void cursor_to(int column, int row) {
    char sequence[32];
    const int length = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
    console_write(sequence, static_cast<std::size_t>(length));
}

void cursor_back(int count) {
    char sequence[24];
    const int length = std::snprintf(sequence, sizeof sequence, "\x1b[%dD", count);
    console_write(sequence, static_cast<std::size_t>(length));
}
