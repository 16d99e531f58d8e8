// What the host's drop file says about the caller: their user number, the host's data
// directory and the header line of the statistics screen.
#pragma once

#include <cstdint>

struct caller_data {
    std::uint16_t user_number;  // low 16 bits of line 1; the record index reads it signed
    char data_dir[81];          // line 18, put directly in front of "USER.LST"
    char header_line[51];       // line 22
};
