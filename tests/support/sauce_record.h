// A SAUCE record as the tests write one, laid out here independently of the program's reader.
#pragma once

#include <string>

// 128 bytes: "SAUCE00", the art's width at 96 and height at 98 (little-endian), the comment line
// count at 104 and the flags at 105 (bit 0: iCE colours).
inline std::string sauce_record(int width, int height, int flags = 0, int comments = 0) {
    std::string record(128, ' ');
    record.replace(0, 7, "SAUCE00");
    record[96] = static_cast<char>(width & 0xFF);
    record[97] = static_cast<char>(width >> 8);
    record[98] = static_cast<char>(height & 0xFF);
    record[99] = static_cast<char>(height >> 8);
    record[104] = static_cast<char>(comments);
    record[105] = static_cast<char>(flags);
    return record;
}
