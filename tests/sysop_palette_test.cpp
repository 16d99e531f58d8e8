// The text-mode palette and the host's colour codes: the colours a caller's BBS terminal shows,
// and the codes turned into SGR wherever the door's reads split them.
#include <gtest/gtest.h>

#include <vector>

#include "sysop/bbs/palette.h"
#include "tests/support/test_files.h"
#include "tests/support/text_mode_rgb.h"

namespace {

// One state runs through all the reads, so a byte 3 that ends one read can still pair with a digit
// that opens the next. finish_host_codes comes after the last read, when no digit can follow a
// byte 3 still held.
std::string sgr_of(const std::vector<std::string>& reads) {
    host_code_state state;
    std::string out;
    for (const std::string& r : reads) host_codes_to_sgr(state, r, out);
    finish_host_codes(state, out);
    return out;
}

}  // namespace

TEST(SysopPalette, TheSixteenColoursAreTheTextModes) {
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        // Red is the high byte of the packed colour, so 0xAA5500 must give 0xAA, 0x55, 0x00. The
        // shift binds tighter than the mask.
        const rgb want{static_cast<unsigned char>(TEXT_MODE_RGB[i] >> 16),
                       static_cast<unsigned char>(TEXT_MODE_RGB[i] >> 8 & 0xFF),
                       static_cast<unsigned char>(TEXT_MODE_RGB[i] & 0xFF)};
        EXPECT_EQ(TEXT_MODE_PALETTE[i].shade, want);
    }
}

TEST(SysopPalette, SgrColoursNameTextModeColoursBoldGivingTheBrightHalf) {
    // SGR counts red as 1 and blue as 4, the text mode the other way round, so bits 0 and 2 change
    // places and bright adds 8: SGR 3 (binary 011) is 6 (110), and 14 when bright.
    struct row {
        int sgr;
        bool bright;
        int colour;
    } const rows[] = {
        {0, false, 0}, {1, false, 4}, {2, false, 2}, {3, false, 6}, {4, false, 1},
        {5, false, 5}, {6, false, 3}, {7, false, 7}, {0, true, 8},  {1, true, 12},
        {3, true, 14}, {4, true, 9},  {6, true, 11}, {7, true, 15},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.sgr) + (r.bright ? " bright" : ""));
        EXPECT_EQ(text_mode_of_sgr(r.sgr, r.bright), r.colour);
    }
}

TEST(SysopPalette, EachHostCodeIsItsColourOnBlackWithTheRestReset) {
    // digit, as a caller's ANSI terminal gets it
    const std::pair<char, std::string> codes[] = {
        {'0', "\x1b[0m"},      {'1', "\x1b[0;1;33m"}, {'2', "\x1b[0;1;36m"}, {'3', "\x1b[0;1;32m"},
        {'4', "\x1b[0;1;35m"}, {'5', "\x1b[0;1;31m"}, {'6', "\x1b[0;1;34m"}, {'7', "\x1b[0;1;37m"},
        {'8', "\x1b[0;36m"},   {'9', "\x1b[0;32m"},
    };
    for (const auto& [digit, sgr] : codes) {
        SCOPED_TRACE(digit);
        // The inner braces make a string of two characters; parentheses would take byte 3 as a
        // count and repeat the digit three times.
        EXPECT_EQ(sgr_of({std::string{'\003', digit}}), sgr);
    }
    // The loop tries only the digits listed here, so a colour added to HOST_COLOURS without a row
    // fails on the count.
    EXPECT_EQ(std::size(HOST_COLOURS), std::size(codes));
}

// The BBS screen gets the door's own sequences, controls and code page 437 bytes untouched.
TEST(SysopPalette, EveryByteButAHostCodePassesAsItIs) {
    // An octal escape ends after three digits, so "\0037" is byte 3 and then the character 7.
    const std::pair<std::string, std::string> rows[] = {
        // the door's bytes, what the BBS screen is fed
        {"\x1b[2J\x1b[1;31mx\r\n\x07\x7f\x01", "\x1b[2J\x1b[1;31mx\r\n\x07\x7f\x01"},
        {"\xc9\xcd\xbb \xdb\xb0\x82\x9b", "\xc9\xcd\xbb \xdb\xb0\x82\x9b"},
        {"\0037\xc9\x1b[0m", "\x1b[0;1;37m\xc9\x1b[0m"},
    };
    for (const auto& [door, fed] : rows) {
        SCOPED_TRACE(door);
        EXPECT_EQ(sgr_of({door}), fed);
    }
}

TEST(SysopPalette, AHostCodeIsOneColourWhereverTheReadsSplitIt) {
    const std::string door = "a\0037b\0031(\003x\003\xc9";  // two codes, a stray 3, a 3 at the end
    const std::string want = "a\x1b[0;1;37mb\x1b[0;1;33m(\003x\003\xc9";
    // Both ends are included, so an empty read comes first or last. Split 2 parts the first byte 3
    // from its 7, and split 8 parts the stray one from its x.
    for (std::size_t split = 0; split <= door.size(); ++split) {
        SCOPED_TRACE(split);
        EXPECT_EQ(sgr_of({door.substr(0, split), door.substr(split)}), want);
    }
    // One byte a read splits both codes in the same run, so nothing held for the first may leak
    // into the second.
    std::vector<std::string> bytes;
    for (char c : door) bytes.emplace_back(1, c);
    EXPECT_EQ(sgr_of(bytes), want);
    EXPECT_EQ(sgr_of({"x\003"}), "x\003");  // the door ended on a byte 3
}

TEST(SysopPalette, TheManualPageListsThePaletteAndTheHostCodes) {
    const std::string page = read_file(std::string(PLOVEN_SOURCE_DIR) + "/docs/ploven-sysop.1");
    std::string palette;
    for (int i = 0; i < 16; ++i) {
        // Six hex digits and the closing NUL need seven bytes.
        char hex[8];
        const rgb s = TEXT_MODE_PALETTE[i].shade;
        std::snprintf(hex, sizeof hex, "%02X%02X%02X", s.r, s.g, s.b);
        palette +=
            std::to_string(i) + "\t" + hex + "\t" + std::string(TEXT_MODE_PALETTE[i].name) + "\n";
    }
    EXPECT_NE(page.find(".SS The palette\n"), std::string::npos);
    // The rows are sought as one string, so the page must hold them together, in order and
    // tab-separated.
    EXPECT_NE(page.find(palette), std::string::npos) << "docs/ploven-sysop.1 should list:\n"
                                                     << palette;
    std::string codes;
    for (const host_colour& c : HOST_COLOURS)
        codes += ".TP\n.B " + std::string(1, c.digit) + "\n" +
                 std::string(TEXT_MODE_PALETTE[c.colour].name) + "\n";
    // The sentence before and the .PP after fix both ends of the list, so an extra code on the
    // page fails too.
    EXPECT_NE(
        page.find("The host's colour code byte 3 followed by a digit becomes:\n" + codes + ".PP\n"),
        std::string::npos)
        << "docs/ploven-sysop.1 should list:\n"
        << codes;
}
