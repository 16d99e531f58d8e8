// UTF-8 for the whole console: the one encoder and the one decoder of the glyph table, the BBS
// screen's code points for libvterm, names and the check of a template saved as UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Writes the code point's UTF-8 at `out` (room for 4 bytes); returns the end.
char* utf8_put(char32_t code_point, char* out);
void utf8_append(char32_t code_point, std::string& out);

// The well-formed character at `at`: its length, with its code point; 0 when the bytes there are
// none (cut off, overlong, a surrogate, past U+10FFFF, or not UTF-8 at all).
std::size_t utf8_decode(std::string_view bytes, std::size_t at, char32_t& code_point);
