// Escaping names for the terminal. Valid UTF-8 letters pass to a UTF-8 terminal, so a name in the
// sysop's own language stays readable; anything a terminal could take as a control does not.
#include "sysop/shown_name.h"

#include <cstddef>

#include "sysop/codeset.h"
#include "sysop/utf8.h"

namespace {

struct named_escape {
    unsigned char byte;
    char letter;
};

constexpr named_escape NAMED_ESCAPES[] = {
    // byte  shown as backslash and
    {'\a', 'a'}, {'\b', 'b'}, {'\t', 't'}, {'\n', 'n'},
    {'\v', 'v'}, {'\f', 'f'}, {'\r', 'r'}, {'\\', '\\'},
};

void escape_byte(unsigned char byte, std::string& out) {
    out += '\\';
    for (const named_escape& e : NAMED_ESCAPES)
        if (e.byte == byte) {
            out += e.letter;
            return;
        }
    out += char('0' + (byte >> 6));
    out += char('0' + ((byte >> 3) & 7));
    out += char('0' + (byte & 7));
}

// The length of the valid UTF-8 letter at `at`, or 0 when it is not one. C1 controls
// (U+0080 to U+009F) count as invalid: terminals act on them.
std::size_t utf8_length(std::string_view s, std::size_t at) {
    char32_t cp = 0;
    const std::size_t length = utf8_decode(s, at, cp);
    return cp >= 0x80 && cp < 0xA0 ? 0 : length;
}

}  // namespace

std::string shown_name(std::string_view name, bool utf8) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += char(byte);
            ++i;
        } else if (const std::size_t length = byte >= 0x80 && utf8 ? utf8_length(name, i) : 0) {
            out.append(name.substr(i, length));
            i += length;
        } else {
            escape_byte(byte, out);
            ++i;
        }
    }
    return out;
}

namespace {

std::string drawn_codeset;  // empty: the locale's

}  // namespace

std::string shown_name(std::string_view name) {
    return shown_name(name,
                      is_utf8_codeset(drawn_codeset.empty() ? locale_codeset() : drawn_codeset));
}

void names_drawn_in(std::string_view codeset) { drawn_codeset = codeset; }
