// Code page 437 glyphs as the sysop's terminal writes them: through iconv into the terminal's
// codeset, an ASCII stand-in where the codeset lacks a glyph (or writes it wider than one cell, or
// as a byte of the C1 controls), and which codesets can be drawn in.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "sysop/codeset.h"

// Every glyph of a cell (0-255, the control glyphs 1-31 and 127 included) as the terminal's
// codeset writes it: one column each, one character, and outside UTF-8 never a byte 0x80-0x9F,
// which a terminal may act on as a C1 control.
struct charset_table {
    std::string codeset;
    bool unchanged = false;  // a code page 437 terminal: glyphs 160-255 go as their own bytes
    std::array<std::string, 256> glyphs;
};

// The codeset to draw in: `requested` when given, else the locale's. A plain ASCII locale gets
// UTF-8 when the terminal takes it (`takes_utf8`, as sysop/try_terminal_probe.h asks), else ASCII.
std::string terminal_codeset(const std::string& requested, bool takes_utf8 = true);

// True when a terminal can be drawn in `codeset`: iconv converts to it, it writes every ASCII
// character as that one byte, and a glyph leaves no shift state behind. False, with the reason
// as one line, for UTF-16, UTF-32, ISO-2022-JP and their like, and for names iconv lacks.
bool codeset_fits(const std::string& codeset, std::string& reason);

// The table for `codeset`; false, with the reason, when the codeset does not fit. CP437 (or
// IBM437, 437) is taken as it is, its control glyphs and glyphs 128-159 as stand-ins.
bool make_charset(const std::string& codeset, charset_table& out, std::string& reason);

// The one-column ASCII character drawn for `glyph` where the codeset lacks it.
char ascii_stand_in(unsigned char glyph);
