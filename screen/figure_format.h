// The figures' printf formats, written by a formatter of the screen's own that knows the few
// directives they use: %s, %c, %u, %lu, %d with a width and the flag '0', and %.0f of a float's
// bits. It runs as a constant expression, so the widest form of a format is computed from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "screen/float_bits.h"
#include "screen/text_sink.h"

struct format_arg {
    std::uint32_t value;    // a number (%d reads it as signed), a byte (%c) or a float's bits
    std::string_view text;  // for %s, written as it is
};

constexpr format_arg arg_number(std::uint32_t value) { return {value, {}}; }
constexpr format_arg arg_signed(std::int32_t value) {
    return {static_cast<std::uint32_t>(value), {}};
}
constexpr format_arg arg_text(std::string_view text) { return {0, text}; }

// Writes `format` with `args` in order. Returns the length of the whole text; at most `room`
// bytes of it are stored.
constexpr std::size_t format_text(char* into, std::size_t room, std::string_view format,
                                  std::initializer_list<format_arg> args) {
    text_sink out{into, into + room};
    const format_arg* next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out.put(format[i]);
            continue;
        }
        char pad = ' ';
        if (format[++i] == '0') {
            pad = '0';
            ++i;
        }
        int width = 0;
        for (; format[i] >= '1' && format[i] <= '9'; ++i) width = width * 10 + (format[i] - '0');
        if (format[i] == '.') i += 2;  // ".0": the only precision, of %.0f
        if (format[i] == 'l') ++i;     // every number is at most 32 bits
        const format_arg arg = next != args.end() ? *next++ : format_arg{};
        switch (format[i]) {
            case 's': out.put(arg.text); break;
            case 'c': out.put(static_cast<char>(arg.value)); break;
            case 'u': out.put_decimal(arg.value, width, pad); break;
            case 'd': out.put_signed(static_cast<std::int32_t>(arg.value), width, pad); break;
            case 'f': put_whole(out, arg.value); break;
            default: out.put(format[i]);  // "%%"
        }
    }
    return out.length;
}

// The length `format` comes out at with these arguments: the widest form, given the widest ones.
constexpr std::size_t formatted_length(std::string_view format,
                                       std::initializer_list<format_arg> args) {
    char scratch[1] = {};
    return format_text(scratch, 0, format, args);
}
