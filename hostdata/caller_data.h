// What the host's drop file says about the caller: their user number, the host's data
// directory and the header line of the statistics screen.
#pragma once

#include <cstdint>

// The most characters one read of the drop file takes for each line; the buffers hold that
// many and the terminating zero.
inline constexpr int DATA_DIR_LIMIT = 80;
inline constexpr int HEADER_LINE_LIMIT = 50;

struct caller_data {
    std::uint16_t user_number;          // low 16 bits of line 1; the record index reads it signed
    char data_dir[DATA_DIR_LIMIT + 1];  // line 18, put directly in front of "USER.LST"
    char header_line[HEADER_LINE_LIMIT + 1];  // line 22
};
