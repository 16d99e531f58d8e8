// Names reach the sysop's terminal escaped: no byte of a name may act as a control.
#include <gtest/gtest.h>

#include <string>

#include "sysop/shown_name.h"
#include "sysop/utf8.h"

namespace {

struct name_case {
    std::string name;
    std::string shown;         // to a UTF-8 terminal
    std::string shown_8bit{};  // to an 8-bit one; empty: the same
};

TEST(ShownName, ControlsAndInvalidUtf8AreEscapedLettersAreNot) {
    const name_case cases[] = {
        {"PLOVEN.ANS", "PLOVEN.ANS"},
        {"x\x1b]2;PWNED\a\x1b[2J.ans", "x\\033]2;PWNED\\a\\033[2J.ans"},
        {"two\nlines", "two\\nlines"},
        {"tab\there\r", "tab\\there\\r"},
        {"back\\slash", "back\\\\slash"},
        {"del\x7f", "del\\177"},
        {"caf\xc3\xa9.ans", "caf\xc3\xa9.ans", "caf\\303\\251.ans"},  // é
        {"\xe2\x94\x80\xf0\x9f\x98\x80", "\xe2\x94\x80\xf0\x9f\x98\x80",
         "\\342\\224\\200\\360\\237\\230\\200"},                             // ─ and an emoji
        {"quote\xe2\x80\x9b", "quote\xe2\x80\x9b", "quote\\342\\200\\233"},  // U+201B: 9B is CSI
        {"c1\xc2\x9b"
         "2J",
         "c1\\302\\2332J"},  // U+009B, the one-byte CSI
        {"latin1\xe9", "latin1\\351"},
        {"cut\xe2\x94", "cut\\342\\224"},
        {"overlong\xc0\xaf", "overlong\\300\\257"},
        {"surrogate\xed\xa0\x80", "surrogate\\355\\240\\200"},
        {std::string("nul\0byte", 8), "nul\\000byte"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown_name(c.name, true), c.shown);
        EXPECT_EQ(shown_name(c.name, false), c.shown_8bit.empty() ? c.shown : c.shown_8bit);
    }
}

// The codeset the console draws in, once named, decides for every line: a UTF-8 locale's
// terminal told to draw in CP437 is an 8-bit one, whatever the locale.
TEST(ShownName, TheCodesetDrawnInDecidesOverTheLocale) {
    struct row {
        const char* codeset;
        std::string shown;
    } const rows[] = {
        {"CP437", "quote\\342\\200\\233"},  {"ISO-8859-1", "quote\\342\\200\\233"},
        {"UTF-16", "quote\\342\\200\\233"},  // one that cannot be drawn in: 8-bit, the safe way
        {"UTF-8", "quote\xe2\x80\x9b"},     {"utf8", "quote\xe2\x80\x9b"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.codeset);
        names_drawn_in(r.codeset);
        EXPECT_EQ(shown_name("quote\xe2\x80\x9b"), r.shown);
    }
    names_drawn_in("");  // the locale's again, for the tests after this one
}

}  // namespace

// The console's one UTF-8 encoder and decoder, at the edges of each length and past them.
TEST(Utf8, EncodesEachLengthAndDecodesOnlyWellFormedCharacters) {
    struct code_point_case {
        char32_t code_point;
        std::string bytes;
    } const code_points[] = {
        {0x41, "A"},
        {0x7F, "\x7f"},
        {0x80, "\xc2\x80"},
        {0x7FF, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"},
        {0xFFFF, "\xef\xbf\xbf"},
        {0x10000, "\xf0\x90\x80\x80"},
        {0x10FFFF, "\xf4\x8f\xbf\xbf"},
    };
    for (const code_point_case& c : code_points) {
        SCOPED_TRACE(c.bytes);
        std::string out;
        utf8_append(c.code_point, out);
        EXPECT_EQ(out, c.bytes);
        char32_t decoded = 0;
        EXPECT_EQ(utf8_decode(c.bytes, 0, decoded), c.bytes.size());
        EXPECT_EQ(decoded, c.code_point);
    }
    const std::string not_characters[] = {
        "\x80",
        "\xc1\xbf",
        "\xe0\x9f\xbf",
        "\xed\xa0\x80",
        "\xf0\x8f\xbf\xbf",
        "\xf4\x90\x80\x80",
        "\xf5\x80\x80\x80",
        "\xe2\x94",
        "\xe2\x28\x80",
    };
    for (const std::string& bytes : not_characters) {
        SCOPED_TRACE(bytes);
        char32_t decoded = 0;
        EXPECT_EQ(utf8_decode(bytes, 0, decoded), 0u);
    }
}
