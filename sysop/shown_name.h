// File names as the console prints them: a name comes from the file system or the command line,
// so its control bytes, invalid UTF-8 and (in an 8-bit codeset) every byte from 0x80 up are
// escaped, as `ls -b` does, before they reach a terminal. A name with none is printed as it is.
#pragma once

#include <string>
#include <string_view>

// Backslash escapes: \a \b \t \n \v \f \r \\ for their bytes, \ooo (three octal digits) for
// every other control byte, DEL, C1 control and byte that is not part of valid UTF-8. Valid UTF-8
// letters pass only to a terminal that draws in UTF-8 (`utf8`): in an 8-bit codeset their bytes
// 0x80-0x9F are C1 controls (U+201B is E2 80 9B, and 9B is CSI), so there every byte from 0x80 up
// is escaped.
std::string shown_name(std::string_view name, bool utf8);
// As the console draws: in the codeset names_drawn_in() was given (the sysop's --charset), else
// in the locale's (LC_CTYPE, as setlocale left it).
std::string shown_name(std::string_view name);
// The codeset the console's lines are drawn in from here on, for every line it writes: a UTF-8
// locale's terminal told to draw in CP437 is an 8-bit one.
void names_drawn_in(std::string_view codeset);
