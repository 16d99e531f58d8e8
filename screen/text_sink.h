// A bounded place to write text into, with the decimal numbers that printf's %u and %d write:
// the screen's figures are made in fixed buffers, with no C library, no heap and no 64-bit
// arithmetic, and as constant expressions where their widest forms are worked out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct text_sink {
    char* at;
    char* end;
    std::size_t length = 0;  // of everything put, also what did not fit

    constexpr void put(char c) {
        ++length;
        if (at != end) *at++ = c;
    }
    constexpr void put(std::string_view text) {
        for (char c : text) put(c);
    }
    // Right-aligned in `width` columns, padded as printf's flag '0' or ' ' does: zeros after the
    // sign, blanks before it.
    constexpr void put_decimal(std::uint32_t value, int width = 0, char pad = ' ',
                               bool negative = false) {
        char digits[10] = {};
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        int shown = count + (negative ? 1 : 0);
        if (pad == ' ')
            for (; shown < width; ++shown) put(' ');
        if (negative) put('-');
        for (; shown < width; ++shown) put('0');
        while (count > 0) put(digits[--count]);
    }
    constexpr void put_signed(std::int32_t value, int width = 0, char pad = ' ') {
        const bool negative = value < 0;
        const auto magnitude = static_cast<std::uint32_t>(value);
        put_decimal(negative ? 0u - magnitude : magnitude, width, pad, negative);
    }
};
