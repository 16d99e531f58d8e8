// The codeset the caller's screen is drawn in: asked for, the locale's, or, where the locale says
// nothing, what the terminal answers.
#pragma once

#include <string>

#include "sysop/charset.h"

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
