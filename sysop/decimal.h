// The console's one writer of a number into the sequences it builds: decimal digits, no
// allocation beyond the string's own.
#pragma once

#include <charconv>
#include <string>

inline void add_number(std::string& out, long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}
