// Encoding by the code point's range, decoding by the lead byte, with the ranges of the second
// byte that make a well-formed character.
#include "sysop/utf8.h"

namespace {

struct lead_form {
    unsigned char first, last;  // lead bytes
    std::size_t length;
    unsigned char low, high;  // the second byte's range for these leads
};

constexpr lead_form LEAD_FORMS[] = {
    // leads      length  second byte
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},  // E0: no overlong form
    {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F},  // ED: no surrogate
    {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},  // F0: no overlong form
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},  // F4: up to U+10FFFF
};

}  // namespace

char* utf8_put(char32_t cp, char* out) {
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (cp < 0x80) {
        *out++ = byte(cp);
    } else if (cp < 0x800) {
        *out++ = byte(0xC0 | (cp >> 6));
        *out++ = byte(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = byte(0xE0 | (cp >> 12));
        *out++ = byte(0x80 | ((cp >> 6) & 0x3F));
        *out++ = byte(0x80 | (cp & 0x3F));
    } else {
        *out++ = byte(0xF0 | (cp >> 18));
        *out++ = byte(0x80 | ((cp >> 12) & 0x3F));
        *out++ = byte(0x80 | ((cp >> 6) & 0x3F));
        *out++ = byte(0x80 | (cp & 0x3F));
    }
    return out;
}

void utf8_append(char32_t code_point, std::string& out) {
    char bytes[4];
    out.append(bytes, utf8_put(code_point, bytes));
}

std::size_t utf8_decode(std::string_view bytes, std::size_t at, char32_t& code_point) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    if (at >= bytes.size()) return 0;
    if (b(0) < 0x80) {
        code_point = b(0);
        return 1;
    }
    for (const lead_form& f : LEAD_FORMS) {
        if (b(0) < f.first || b(0) > f.last) continue;
        if (at + f.length > bytes.size() || b(1) < f.low || b(1) > f.high) return 0;
        char32_t cp = b(0) & (0x7F >> f.length);
        for (std::size_t i = 1; i < f.length; ++i) {
            if ((b(i) & 0xC0) != 0x80) return 0;
            cp = cp << 6 | (b(i) & 0x3F);
        }
        code_point = cp;
        return f.length;
    }
    return 0;
}
