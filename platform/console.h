// The console: the one output stream that carries everything to the caller.
// It is a text stream: each line feed goes out as CR LF, whatever fd 1 is.
#pragma once

#include <cstddef>
#include <string_view>

// Writes bytes as text (LF becomes CR LF). Errors are the caller's hang-up, not the program's.
void console_write(const char* bytes, std::size_t count);

inline void console_write(std::string_view text) { console_write(text.data(), text.size()); }
