// Bytes shown in a fuzz target's report of a failed check: printable ASCII as it is, every other
// byte (and the backslash) as \xNN, so the report is one readable line.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

inline std::string visible(std::string_view bytes) {
    std::string shown;
    for (const unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, c >= 32 && c < 127 && c != '\\' ? "%c" : "\\x%02x", c);
        shown += hex;
    }
    return shown;
}
