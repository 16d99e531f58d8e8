// The PC's text-mode palette, once, and the host's colour codes named by it: what a caller's BBS
// terminal shows, and how the door's byte-3 codes become SGR for the console's BBS screen.
#pragma once

#include <string>
#include <string_view>

#include "screen/screen_facts.h"

struct rgb {
    unsigned char r, g, b;
    friend bool operator==(const rgb&, const rgb&) = default;
};

struct text_mode_colour {
    rgb shade;
    unsigned char sgr;  // the SGR colour number 0-7 (30+, 40+) of this colour or its dark half
    std::string_view name;
};

// Indexed by the text-mode colour number a bbs_cell holds: 8-15 are the bright halves of 0-7.
inline constexpr text_mode_colour TEXT_MODE_PALETTE[16] = {
    // red   green blue   SGR  name
    {{0x00, 0x00, 0x00}, 0, "black"},        {{0x00, 0x00, 0xAA}, 4, "blue"},
    {{0x00, 0xAA, 0x00}, 2, "green"},        {{0x00, 0xAA, 0xAA}, 6, "cyan"},
    {{0xAA, 0x00, 0x00}, 1, "red"},          {{0xAA, 0x00, 0xAA}, 5, "magenta"},
    {{0xAA, 0x55, 0x00}, 3, "brown"},        {{0xAA, 0xAA, 0xAA}, 7, "light grey"},
    {{0x55, 0x55, 0x55}, 0, "dark grey"},    {{0x55, 0x55, 0xFF}, 4, "bright blue"},
    {{0x55, 0xFF, 0x55}, 2, "bright green"}, {{0x55, 0xFF, 0xFF}, 6, "bright cyan"},
    {{0xFF, 0x55, 0x55}, 1, "bright red"},   {{0xFF, 0x55, 0xFF}, 5, "bright magenta"},
    {{0xFF, 0xFF, 0x55}, 3, "yellow"},       {{0xFF, 0xFF, 0xFF}, 7, "white"},
};

// The text-mode colour of SGR colour `sgr` (0-7), bright when `bright`: what bold (or 90-97)
// makes of 30-37 on a caller's terminal.
unsigned char text_mode_of_sgr(int sgr, bool bright);

// A host turns byte 3 and a digit into a colour; this console does it with this table.
inline constexpr char HOST_COLOUR_CODE = 3;

struct host_colour {
    char digit;
    unsigned char colour;  // a TEXT_MODE_PALETTE index, on black, every other attribute reset
};

inline constexpr host_colour HOST_COLOURS[] = {
    // digit  text-mode colour
    {'0', DEFAULT_FOREGROUND},  // light grey: the colours a caller's screen starts in
    {'1', 14},                  // yellow
    {'2', 11},                  // bright cyan
    {'3', 10},                  // bright green
    {'4', 13},                  // bright magenta
    {'5', 12},                  // bright red
    {'6', 9},                   // bright blue
    {'7', 15},                  // white
    {'8', 3},                   // cyan
    {'9', 2},                   // green
};

// The SGR sequence a caller's ANSI terminal gets for a host colour: reset, then bold for a
// bright colour (as ANSI.SYS-era terminals take it) and the colour's 30-37.
std::string host_colour_sgr(const host_colour& colour);

// The host colour of a digit; null when the digit has none.
const host_colour* host_colour_of(char digit);

// The door's output, one read at a time, with its host colour codes turned into SGR and every
// other byte left as it is. A byte 3 that ends a read waits for the next, so a code split across
// two reads is still one colour; a byte 3 before anything but a listed digit passes as it is.
struct host_code_state {
    bool code_pending = false;
};

void host_codes_to_sgr(host_code_state& state, std::string_view bytes, std::string& out);
// The door has ended: a byte 3 still waiting goes out as it is.
void finish_host_codes(host_code_state& state, std::string& out);
