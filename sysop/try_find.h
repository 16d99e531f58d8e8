// Where `try` finds what it runs: the installed samples, and the door beside the console or on
// the PATH.
#pragma once

#include <string>

// The installed samples, when they are there; else `tried` names where they were looked for.
bool sample_directory(std::string& dir, std::string& tried);

// The ploven beside this program (which must then be runnable), else the first runnable one in
// an absolute directory of the PATH. The door runs in DIR, so a relative entry (".", or an empty
// one) would name DIR's own ploven there: a door found only through one is refused. `door` is
// always an absolute name.
bool find_door(std::string& door, std::string& error);
