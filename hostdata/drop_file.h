// The host's drop file, read in two passes: the ANSI gate before the question, and the
// caller's data after the caller said yes.
#pragma once

#include "hostdata/caller_data.h"

// What line 14's first character says about the caller's terminal.
enum class ansi_answer {
    unreadable,  // the file cannot be opened
    no_ansi,     // the character is "0"
    ansi,        // anything else, also when the file ends first
};

ansi_answer ansi_gate(const char* path);
// The second pass, after the caller said yes. False when the file cannot be opened.
bool read_caller_data(const char* path, caller_data& caller);
