// The bytes and kinds of play every part of the BBS screen names: the glyphs' code points for
// libvterm, the control bytes, the terminal's answers and what a play does to the cells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "screen/screen_facts.h"

namespace bbs {

constexpr int MOST_REPEATS = SCREEN_HEIGHT * SCREEN_WIDTH;

// Glyphs other than printable ASCII travel as code points U+0100 to U+01FF, one cell each: in
// UTF-8 mode libvterm would take 0x80-0x9F as C1 controls, and it drops the C0 ones. Below the
// first combining character (U+0300) its width and combining lookups end at their first test,
// and each takes two bytes of UTF-8.
constexpr uint32_t GLYPH_BASE = 0x100;
constexpr unsigned char ESC = 0x1b, BEL = 0x07, BS = 0x08, TAB = 0x09, LF = 0x0a, CR = 0x0d;

// What a caller's terminal answers: a VT101 with no options, and "in order".
constexpr std::string_view DEVICE_ATTRIBUTES = "\x1b[?1;0c";
constexpr std::string_view STATUS_GOOD = "\x1b[0n";
constexpr std::string_view WRAP_OFF = "\x1b[?7l";  // libvterm's wrapping, replaced by ours
constexpr unsigned ALL_ROWS = (1u << SCREEN_HEIGHT) - 1;

// The bytes every glyph and line end passes, defined here so that each file's loops inline them.
constexpr bool control_glyph(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }
constexpr bool line_end(unsigned char byte) { return byte == CR || byte == LF; }
constexpr bool glyph_byte(unsigned char c) {
    return c != 0 && c != ESC && c != BEL && c != BS && c != TAB && c != LF && c != CR;
}

// glyph_byte of every byte, looked up: a run of glyphs is most of real art's bytes that are not
// in a sequence.
inline constexpr std::array<bool, 256> GLYPH_BYTES = [] {
    std::array<bool, 256> all{};
    for (int c = 0; c < 256; ++c) all[c] = glyph_byte(static_cast<unsigned char>(c));
    return all;
}();

// The end of the run of glyph bytes from `from` on.
inline std::size_t glyph_run_end(const unsigned char* bytes, std::size_t from, std::size_t size) {
    while (from < size && GLYPH_BYTES[bytes[from]]) ++from;
    return from;
}

// What a play does to libvterm's cells: anything (`draws`), nothing (`moves`: the cursor only,
// `pen`: a colour code, `modes`: a mode, the scroll region or the tab stops), or writes glyphs
// from the cursor on (`glyphs`), which a fill not yet drawn leaves to play as they come.
enum class play_kind { draws, moves, pen, modes, glyphs };

}  // namespace bbs
