// File names as the console prints them: a name comes from the file system or the command line,
// so its control bytes and invalid UTF-8 are escaped, as `ls -b` does, before they reach a
// terminal. A name with neither is printed as it is.
#pragma once

#include <string>
#include <string_view>

// Backslash escapes: \a \b \t \n \v \f \r \\ for their bytes, \ooo (three octal digits) for
// every other control byte, DEL, C1 control and byte that is not part of valid UTF-8.
std::string shown_name(std::string_view name);
