// Code page 437 to the terminal's codeset through iconv, one table made at start so the relay
// only looks bytes up; the host's colour codes through the palette.
#include "sysop/charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

namespace {

constexpr std::string_view CP437_NAMES[] = {"CP437", "IBM437", "437"};
constexpr std::string_view ASCII_NAMES[] = {"ANSI_X3.4-1968", "ASCII", "US-ASCII"};
constexpr std::string_view UNCONVERTIBLE = "?";

bool named(std::string_view name, const auto& names) {
    for (std::string_view n : names)
        if (name.size() == n.size() && strncasecmp(name.data(), n.data(), n.size()) == 0)
            return true;
    return false;
}

bool convert_byte(iconv_t cd, unsigned char byte, std::string& out) {
    char in[1] = {static_cast<char>(byte)};
    char buffer[16];
    char* from = in;
    char* to = buffer;
    size_t in_left = 1, out_left = sizeof buffer;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &from, &in_left, &to, &out_left) == static_cast<size_t>(-1)) return false;
    out.assign(buffer, static_cast<size_t>(to - buffer));
    return !out.empty();
}

void append_text(const charset_table& charset, char c, std::string& out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 128 || charset.unchanged)
        out += c;
    else
        out += charset.high[byte - 128];
}

const host_colour* colour_of(char digit) {
    for (const host_colour& colour : HOST_COLOURS)
        if (colour.digit == digit) return &colour;
    return nullptr;
}

}  // namespace

std::string terminal_codeset(const std::string& requested) {
    std::string codeset = requested.empty() ? nl_langinfo(CODESET) : requested;
    if (codeset.empty() || named(codeset, ASCII_NAMES)) return "UTF-8";
    return codeset;
}

bool make_charset(const std::string& codeset, charset_table& out) {
    out.codeset = codeset;
    out.unchanged = named(codeset, CP437_NAMES);
    if (out.unchanged) return true;
    iconv_t cd = iconv_open(codeset.c_str(), "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    for (int byte = 128; byte < 256; ++byte) {
        std::string& glyph = out.high[byte - 128];
        // A glyph the codeset lacks is shown as a question mark, one column like the glyph.
        if (!convert_byte(cd, static_cast<unsigned char>(byte), glyph)) glyph = UNCONVERTIBLE;
    }
    iconv_close(cd);
    return true;
}

void append_converted(const charset_table& charset, std::string_view bytes, std::string& out) {
    for (char c : bytes) append_text(charset, c, out);
}

void translate_door_output(door_output& state, std::string_view bytes, std::string& out) {
    size_t i = 0;
    if (state.code_pending && !bytes.empty()) {
        state.code_pending = false;
        if (const host_colour* colour = colour_of(bytes[0])) {
            out += colour->sgr;
            i = 1;
        } else {
            out += HOST_COLOUR_CODE;
        }
    }
    for (; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != HOST_COLOUR_CODE) {
            append_text(*state.charset, c, out);
        } else if (i + 1 == bytes.size()) {
            state.code_pending = true;
        } else if (const host_colour* colour = colour_of(bytes[i + 1])) {
            out += colour->sgr;
            ++i;
        } else {
            out += c;
        }
    }
}

void finish_door_output(door_output& state, std::string& out) {
    if (state.code_pending) out += HOST_COLOUR_CODE;
    state.code_pending = false;
}
