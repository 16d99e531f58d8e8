// Codesets by name: the locale's, and which names are plain ASCII, UTF-8 or code page 437, as
// iconv and the locales spell them. Both the glyph table and the escaping of names ask these.
#pragma once

#include <string>
#include <string_view>

// The locale's codeset (LC_CTYPE, as setlocale left it), and whether a codeset is plain ASCII
// (the C locale's).
std::string locale_codeset();
bool is_ascii_codeset(std::string_view codeset);
// Whether a codeset is UTF-8, by any of its names.
bool is_utf8_codeset(std::string_view codeset);
// Whether a codeset is code page 437: CP437, IBM437 or 437.
bool is_cp437_codeset(std::string_view codeset);
