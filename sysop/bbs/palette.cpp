// The host colour codes as SGR, made once from the palette, and the stream state of the door's
// output across reads.
#include "sysop/bbs/palette.h"

#include <array>

#include "sysop/decimal.h"

namespace {

// Made once, so the relay only looks codes up.
const std::array<std::string, std::size(HOST_COLOURS)>& host_sgr() {
    static const auto table = [] {
        std::array<std::string, std::size(HOST_COLOURS)> t;
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = host_colour_sgr(HOST_COLOURS[i]);
        return t;
    }();
    return table;
}

bool append_code(char digit, std::string& out) {
    const host_colour* colour = host_colour_of(digit);
    if (!colour) return false;
    // host_colour_of returns a pointer into HOST_COLOURS itself, so the difference is the index of
    // the matching entry in host_sgr.
    out += host_sgr()[static_cast<std::size_t>(colour - HOST_COLOURS)];
    return true;
}

}  // namespace

// Searches the dark half only, where each SGR number occurs once: 4 gives 1 (blue), or 9 when
// bright. A number outside 0-7 gives DEFAULT_FOREGROUND, whatever `bright` says.
unsigned char text_mode_of_sgr(int sgr, bool bright) {
    for (unsigned char c = 0; c < 8; ++c)
        if (TEXT_MODE_PALETTE[c].sgr == sgr) return static_cast<unsigned char>(bright ? c + 8 : c);
    return DEFAULT_FOREGROUND;
}

std::string host_colour_sgr(const host_colour& colour) {
    if (colour.colour == DEFAULT_FOREGROUND) return "\x1b[0m";
    // Digit '1' is colour 14, whose SGR number is 3, so it becomes ESC[0;1;33m; digit '8' is
    // colour 3 and becomes ESC[0;36m.
    std::string sgr = colour.colour >= 8 ? "\x1b[0;1;" : "\x1b[0;";
    add_number(sgr, 30 + TEXT_MODE_PALETTE[colour.colour].sgr);
    return sgr + "m";
}

const host_colour* host_colour_of(char digit) {
    for (const host_colour& colour : HOST_COLOURS)
        if (colour.digit == digit) return &colour;
    return nullptr;
}

void host_codes_to_sgr(host_code_state& state, std::string_view bytes, std::string& out) {
    std::size_t i = 0;
    // An empty read leaves the byte 3 pending.
    if (state.code_pending && !bytes.empty()) {
        state.code_pending = false;
        if (append_code(bytes[0], out))
            i = 1;
        else
            out += HOST_COLOUR_CODE;
    }
    while (i < bytes.size()) {
        const std::size_t code = bytes.find(HOST_COLOUR_CODE, i);
        // With no code left, `code` is npos and substr stops at the end of the bytes, so the whole
        // tail is copied.
        out.append(bytes.substr(i, code - i));  // the runs between codes, whole
        if (code == std::string_view::npos) return;
        if (code + 1 == bytes.size()) {
            state.code_pending = true;
            return;
        }
        if (append_code(bytes[code + 1], out))
            i = code + 2;
        else {
            out += HOST_COLOUR_CODE;
            // Steps past the byte 3 alone, since the next byte may begin a code itself: 3, 3, '1'
            // gives one plain byte 3, then yellow.
            i = code + 1;
        }
    }
}

void finish_host_codes(host_code_state& state, std::string& out) {
    if (state.code_pending) out += HOST_COLOUR_CODE;
    state.code_pending = false;
}
