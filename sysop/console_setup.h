// What `try` and `check` settle alike before they play: the template's bytes and its iCE flag,
// why a file the door would read cannot be read, and the codeset the caller's screen is drawn in.
#pragma once

#include <cstdint>
#include <string>

#include "sysop/charset.h"

// Why the door would not open `path`, errno being set by the failed open: what the file is when
// it is there but not a regular file (a directory, a FIFO, a device, a socket), else errno's text.
std::string why_unreadable(const std::string& path);

// Larger templates are refused before they are read: a template is one screen, seldom 100 KiB,
// and a stray multi-gigabyte file would fill the memory.
inline constexpr std::uint64_t LARGEST_TEMPLATE = 64ull << 20;

// The template's bytes, read as the door reads it: `path`, or PLOVEN.ANS here (found case-blind,
// as the door finds it) when `path` is empty. False, with one line that names the file (escaped)
// and says why, when it cannot be read or is larger than LARGEST_TEMPLATE; `command` (try,
// check) is the one whose limit that is.
bool read_template_file(const std::string& path, const char* command, std::string& bytes,
                        std::string& error);

// Whether the SAUCE record ending the template at `path` (found case-blind, as the door finds it)
// asks for iCE colours. Only the record is read; a template with none, or that cannot be read
// (the door then says why), keeps blink as blink.
bool template_asks_ice(const std::string& path);

// The charset to draw in: `requested` when given, else the locale's codeset. A plain ASCII locale
// says nothing of the terminal, so the terminal on `terminal_fd` is asked whether it takes UTF-8
// (an 8-bit terminal reads UTF-8 as C1 controls), its reply read from standard input; with no
// terminal (-1), or none whose reply can be read, it gets ASCII stand-ins. False, with the reason
// as one line (names escaped), for a codeset that cannot be drawn in.
bool choose_charset(const std::string& requested, int terminal_fd, charset_table& charset,
                    std::string& error);

// The same choice made before anything is asked: when only the terminal can tell, `ask` is set,
// `charset` is UTF-8's and `eight_bit` the ASCII stand-ins' for a terminal that does not take it.
bool choose_charsets(const std::string& requested, charset_table& charset, charset_table& eight_bit,
                     bool& ask, std::string& error);
