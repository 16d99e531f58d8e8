// The console of a program that plays the door's output instead of sending it (the sysop's
// console, the tests' and fuzz targets' fakes): console_write collects the bytes as the door's
// console would send them, every line feed as CR LF.
#pragma once

#include <string>

// From now on console_write appends to `out` (null: the bytes go nowhere). Returns where it
// appended before, to be given back.
std::string* console_collect_into(std::string* out);
