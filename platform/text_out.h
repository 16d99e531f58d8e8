// Text on its way out, the console's stream rule: every line feed goes out as CR LF. (The
// way in, for the drop file, is the text reader's: hostdata/text_in.h.)
#pragma once

#include <cstddef>

// Translates at most `count` input bytes into `out` (room for `room` bytes, at least 2).
// Returns how many input bytes were taken; `produced` receives the bytes written to `out`.
std::size_t translate_line_feeds(const char* in, std::size_t count, char* out, std::size_t room,
                                 std::size_t& produced);
