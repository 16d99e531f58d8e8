// A cell of a BBS caller's 80x24 text screen, as the console plays the door's output onto it:
// a code page 437 glyph in the text-mode palette.
#pragma once

#include <array>

#include "screen/screen_facts.h"

struct bbs_cell {
    unsigned char glyph = ' ';  // a code page 437 byte; control glyphs 1-31 kept as their byte
    // Text-mode colour 0-15 (8-15 bright: bold gives bright) in the PC's order: 0 black, 1 blue,
    // 2 green, 3 cyan, 4 red...; the background 0-7, or 0-15 with iCE colours.
    unsigned char fg = DEFAULT_FOREGROUND;
    unsigned char bg = DEFAULT_BACKGROUND;
    bool blink = false;
    friend bool operator==(const bbs_cell&, const bbs_cell&) = default;
};
using bbs_grid = std::array<std::array<bbs_cell, SCREEN_WIDTH>, SCREEN_HEIGHT>;
struct bbs_position {
    int row;
    int column;
};  // 0-based
