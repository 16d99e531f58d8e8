// The sysop's template, sent to the caller as it is.
#pragma once

#include <cstddef>

inline constexpr const char* SCREEN_FILE = "PLOVEN.ANS";

// Sends the file from the working directory. False when it cannot be opened or its buffer
// cannot be allocated (the latter says so on the console).
bool show_screen_file(const char* name);

// How much of `size` bytes of art is sent: all of it, or the art before a trailing SAUCE
// record.
std::size_t art_length(const unsigned char* art, std::size_t size);
