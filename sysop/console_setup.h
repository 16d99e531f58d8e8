// What `try` and `check` settle alike before they play: why a file the door would read cannot be
// read, and the codeset the caller's screen is drawn in on the sysop's terminal.
#pragma once

#include <string>

#include "sysop/charset.h"

// Why the door would not open `path`, errno being set by the failed open: what the file is when
// it is there but not a regular file (a directory, a FIFO, a device, a socket), else errno's text.
std::string why_unreadable(const std::string& path);

// The charset to draw in: `requested` when given, else the locale's codeset. A plain ASCII locale
// says nothing of the terminal, so the terminal on `terminal_fd` is asked whether it takes UTF-8
// (an 8-bit terminal reads UTF-8 as C1 controls); with no terminal (-1) it gets ASCII stand-ins.
// False, with the reason as one line (names escaped), for a codeset that cannot be drawn in.
bool choose_charset(const std::string& requested, int terminal_fd, charset_table& charset,
                    std::string& error);
