// The glyph table made once at start through iconv, so drawing only looks glyphs up; the stand-in
// table; which codesets a terminal can be drawn in.
#include "sysop/charset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "sysop/shown_name.h"
#include "sysop/utf8.h"

namespace {

// The pictures a PC's text mode draws for bytes 1-31 (byte 0 is a blank) and for 127.
constexpr char32_t CONTROL_GLYPHS[32] = {
    // 0/8      1/9      2/A      3/B      4/C      5/D      6/E      7/F
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
constexpr char32_t HOUSE_GLYPH = 0x2302;  // byte 127

// One ASCII character per glyph, by shape: corners and joins +, lines - = |, blocks #, shades
// . : %, arrows and triangles < > ^ v, letters without their accents.
constexpr std::string_view CONTROL_STAND_INS = " oo*****#o#*****><|!PS-|^v><L-^v";  // 0-31
constexpr char HOUSE_STAND_IN = '^';
constexpr std::string_view HIGH_STAND_INS[8] = {
    // 0123456789ABCDEF
    "CueaaaaceeeiiiAA",  // 80
    "EaAooouuyOUcLYPf",  // 90
    "aiounNao?--//!<>",  // A0
    ".:%|++++++|+++++",  // B0
    "++++-++++++++=++",  // C0
    "+++++++++++#####",  // D0
    "aBGpEsutFOOd8oen",  // E0
    "=+><||/~o..vn2# ",  // F0
};

// `in` converted from a fresh state; with `flush`, also the bytes that return to the initial
// state. False when iconv cannot convert it.
bool convert(iconv_t cd, std::string_view in, bool flush, std::string& out) {
    char buffer[64];
    char* from = const_cast<char*>(in.data());
    char* to = buffer;
    size_t in_left = in.size(), out_left = sizeof buffer;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &from, &in_left, &to, &out_left) == static_cast<size_t>(-1)) return false;
    if (flush && iconv(cd, nullptr, nullptr, &to, &out_left) == static_cast<size_t>(-1))
        return false;
    out.assign(buffer, static_cast<size_t>(to - buffer));
    return true;
}

bool is_text_glyph(int glyph) { return glyph >= 0x20 && glyph < 0x7F; }

// The glyphs a terminal draws from something other than their ASCII byte, as UTF-8: the same
// for every codeset, so worked out once.
std::array<std::string, 256> work_out_glyphs_as_utf8() {
    std::array<std::string, 256> utf8;
    for (int g = 0; g < 32; ++g) utf8_append(CONTROL_GLYPHS[g], utf8[g]);
    utf8_append(HOUSE_GLYPH, utf8[0x7F]);
    iconv_t cd = iconv_open("UTF-8", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
    for (int g = 0x80; g < 0x100; ++g) {
        const char byte = static_cast<char>(g);
        if (!convert(cd, std::string_view(&byte, 1), true, utf8[g])) utf8[g].clear();
    }
    iconv_close(cd);
    return utf8;
}

const std::array<std::string, 256>& glyphs_as_utf8() {
    static const std::array<std::string, 256> utf8 = work_out_glyphs_as_utf8();
    return utf8;
}

bool keeps_ascii(iconv_t cd) {
    for (int c = 0x20; c < 0x7F; ++c) {
        const char byte = static_cast<char>(c);
        std::string out;
        if (!convert(cd, std::string_view(&byte, 1), true, out) || out != std::string(1, byte))
            return false;
    }
    return true;
}

// A glyph's bytes stand alone: nothing is needed after them to get back to ASCII, and they hold
// no control byte (an escape, a shift, a NUL).
bool stands_alone(iconv_t cd, const std::string& utf8) {
    std::string plain, flushed;
    if (!convert(cd, utf8, false, plain)) return true;  // not in the codeset: a stand-in is drawn
    if (!convert(cd, utf8, true, flushed) || plain != flushed) return false;
    for (char c : plain)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

// A byte that a terminal of an 8-bit codeset may take as a C1 control (0x9B is CSI), whatever
// glyph the codeset gives it: the Linux console does, in code page 437 too.
bool c1_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 && byte < 0xA0;
}

std::string cp437_glyph(int glyph) {
    if (glyph < 0x20 || glyph == 0x7F || c1_byte(static_cast<char>(glyph)))
        return std::string(1, ascii_stand_in(static_cast<unsigned char>(glyph)));
    return std::string(1, static_cast<char>(glyph));
}

// The codeset's name without iconv's suffixes (//TRANSLIT, //IGNORE): the way back.
std::string plain_codeset(const std::string& codeset) {
    return codeset.substr(0, codeset.find("//"));
}

// Whether a glyph as the codeset writes it takes one cell: one character (a transliteration
// writes ½ as "1/2"), and in a codeset other than UTF-8 no byte a terminal could read as a C1
// control. `back` converts from the codeset to UTF-8.
bool one_cell(iconv_t back, bool utf8, const std::string& glyph) {
    // "?" is a transliteration's mark for a character it has nothing for: our stand-in says more.
    if (glyph.empty() || glyph == "?") return false;
    if (utf8) return true;  // the glyphs' own code points, one column each
    for (const char c : glyph)
        if (c1_byte(c)) return false;
    if (back == reinterpret_cast<iconv_t>(-1)) return glyph.size() == 1;
    std::string character;
    if (!convert(back, glyph, true, character)) return false;
    const auto starts = std::count_if(character.begin(), character.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    return starts == 1;
}

}  // namespace

std::string terminal_codeset(const std::string& requested, bool takes_utf8) {
    if (!requested.empty()) return requested;
    const std::string codeset = locale_codeset();
    if (!is_ascii_codeset(codeset)) return codeset;
    return takes_utf8 ? "UTF-8" : "ASCII";
}

char ascii_stand_in(unsigned char glyph) {
    if (glyph < 0x20) return CONTROL_STAND_INS[glyph];
    if (glyph == 0x7F) return HOUSE_STAND_IN;
    if (glyph < 0x80) return static_cast<char>(glyph);
    return HIGH_STAND_INS[(glyph - 0x80) / 16][glyph % 16];
}

bool codeset_fits(const std::string& codeset, std::string& reason) {
    iconv_t cd = iconv_open(codeset.c_str(), "UTF-8");
    // The name comes from the command line or the locale: escaped for the sysop's terminal.
    const std::string name = shown_name(codeset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        reason = "iconv knows no conversion to " + name;
        return false;
    }
    bool fits = keeps_ascii(cd);
    if (!fits) reason = name + " does not write ASCII characters as themselves";
    const std::array<std::string, 256>& utf8 = glyphs_as_utf8();
    for (int g = 1; fits && g < 256; ++g) {
        if (is_text_glyph(g) || utf8[g].empty() || stands_alone(cd, utf8[g])) continue;
        fits = false;
        reason = name + " needs shift sequences between characters";
    }
    iconv_close(cd);
    return fits;
}

bool make_charset(const std::string& codeset, charset_table& out, std::string& reason) {
    out.codeset = codeset;
    out.unchanged = is_cp437_codeset(codeset);
    if (out.unchanged) {
        for (int g = 0; g < 256; ++g) out.glyphs[g] = cp437_glyph(g);
        return true;
    }
    if (!codeset_fits(codeset, reason)) return false;
    iconv_t cd = iconv_open(codeset.c_str(), "UTF-8");
    iconv_t back = iconv_open("UTF-8", plain_codeset(codeset).c_str());
    const bool utf8_terminal = is_utf8_codeset(plain_codeset(codeset));
    const std::array<std::string, 256>& utf8 = glyphs_as_utf8();
    for (int g = 0; g < 256; ++g) {
        std::string& glyph = out.glyphs[g];
        if (is_text_glyph(g)) {
            glyph.assign(1, static_cast<char>(g));
        } else if (utf8[g].empty() || !convert(cd, utf8[g], true, glyph) ||
                   !one_cell(back, utf8_terminal, glyph)) {
            glyph.assign(1, ascii_stand_in(static_cast<unsigned char>(g)));
        }
    }
    if (back != reinterpret_cast<iconv_t>(-1)) iconv_close(back);
    iconv_close(cd);
    return true;
}
