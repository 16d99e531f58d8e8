// What the door writes, made fit for the sysop's terminal: the host's colour codes become
// colours, and code page 437 becomes the terminal's codeset.
#pragma once

#include <array>
#include <string>
#include <string_view>

// A host turns byte 3 and a digit into a colour; this console does it with this palette.
inline constexpr char HOST_COLOUR_CODE = 3;

struct host_colour {
    char digit;
    std::string_view sgr;
    std::string_view name;  // as the manual page lists it
};

inline constexpr host_colour HOST_COLOURS[] = {
    // digit  what the terminal gets  colour
    {'0', "\x1b[0m", "the terminal's own"},
    {'1', "\x1b[0;1;33m", "bright yellow"},
    {'2', "\x1b[0;1;36m", "bright cyan"},
    {'3', "\x1b[0;1;32m", "bright green"},
    {'4', "\x1b[0;1;35m", "bright magenta"},
    {'5', "\x1b[0;1;31m", "bright red"},
    {'6', "\x1b[0;1;34m", "bright blue"},
    {'7', "\x1b[0;1;37m", "bright white"},
    {'8', "\x1b[0;36m", "cyan"},
    {'9', "\x1b[0;32m", "green"},
};

// The code page 437 half of each byte 128-255, as the terminal's codeset writes it; empty
// `high` entries are never used when `unchanged` is set.
struct charset_table {
    std::string codeset;
    bool unchanged = false;  // the terminal shows code page 437 itself
    std::array<std::string, 128> high;
};

// The codeset to convert to: `requested` when given, else the locale's. A plain ASCII locale
// (the C locale) gets UTF-8, which is what terminals show today.
std::string terminal_codeset(const std::string& requested);

// False when iconv cannot convert code page 437 to `codeset`.
bool make_charset(const std::string& codeset, charset_table& out);

// Bytes 128-255 converted, every other byte as it is, added to `out`.
void append_converted(const charset_table& charset, std::string_view bytes, std::string& out);

// The relay's translation of the door's output, one read at a time. A byte 3 that ends a read
// waits for the next, so a colour code split across two reads is still one colour.
struct door_output {
    const charset_table* charset = nullptr;
    bool code_pending = false;
};

void translate_door_output(door_output& state, std::string_view bytes, std::string& out);
// The door has ended: a byte 3 still waiting goes out as it is.
void finish_door_output(door_output& state, std::string& out);
