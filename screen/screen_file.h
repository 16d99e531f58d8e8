// The sysop's template, sent to the caller as it is.
#pragma once

#include "screen/screen_facts.h"

inline constexpr const char* SCREEN_FILE = "PLOVEN.ANS";

// Sends the file from the working directory. False when it cannot be opened or its buffer
// cannot be allocated (the latter says so on the console).
bool show_screen_file(const char* name);
