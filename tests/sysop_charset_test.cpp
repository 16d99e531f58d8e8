// The relay's translation of the door's output: colour codes through the palette wherever the
// reads split them, code page 437 through iconv, everything else untouched.
#include <gtest/gtest.h>

#include <clocale>

#include "sysop/charset.h"
#include "tests/test_files.h"

namespace {

charset_table utf8() {
    charset_table t;
    EXPECT_TRUE(make_charset("UTF-8", t));
    return t;
}

std::string relayed(const charset_table& charset, const std::vector<std::string>& reads) {
    door_output state{&charset};
    std::string out;
    for (const std::string& r : reads) translate_door_output(state, r, out);
    finish_door_output(state, out);
    return out;
}

}  // namespace

TEST(SysopCharset, AColourCodeIsOneColourWhereverTheReadsSplitIt) {
    const charset_table charset = utf8();
    const std::string door = "a\0037b\0031(\003x\003";  // two codes, a stray 3, a 3 at the end
    const std::string want = "a" + std::string(HOST_COLOURS[7].sgr) + "b" +
                             std::string(HOST_COLOURS[1].sgr) + "(\003x\003";
    for (std::size_t split = 0; split <= door.size(); ++split) {
        SCOPED_TRACE(split);
        EXPECT_EQ(relayed(charset, {door.substr(0, split), door.substr(split)}), want);
    }
    std::vector<std::string> bytes;
    for (char c : door) bytes.emplace_back(1, c);
    EXPECT_EQ(relayed(charset, bytes), want);
}

TEST(SysopCharset, EveryDigitHasItsOwnColour) {
    const charset_table charset = utf8();
    for (char digit = '0'; digit <= '9'; ++digit) {
        SCOPED_TRACE(digit);
        const std::string out = relayed(charset, {std::string{'\003', digit}});
        EXPECT_EQ(out.rfind("\x1b[", 0), 0u) << out;
        for (char other = '0'; other < digit; ++other)
            EXPECT_NE(out, relayed(charset, {std::string{'\003', other}}));
    }
}

TEST(SysopCharset, HighBytesAreConvertedAndTheRestPasses) {
    struct row {
        const char* codeset;
        std::string door;
        std::string shown;
    } const rows[] = {
        {"UTF-8", "\xc9\xcd\xbb \xdb\xb0",
         "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 \xe2\x96\x88\xe2\x96\x91"},
        {"UTF-8", "\x82\x9b\xe1", "\xc3\xa9\xc2\xa2\xc3\x9f"},  // é ¢ ß: no byte left as a C1
        {"UTF-8", "\x1b[2J\x1b[1;31mx\r\n\x07\x7f\x01", "\x1b[2J\x1b[1;31mx\r\n\x07\x7f\x01"},
        {"ISO-8859-1", "\x82\xc9", "\xe9?"},  // a glyph Latin-1 lacks is a question mark
        {"CP437", "\xc9\xcd\xbb\x82\x9b", "\xc9\xcd\xbb\x82\x9b"},
        {"ibm437", "\xc9", "\xc9"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.codeset + (" " + r.door));
        charset_table charset;
        ASSERT_TRUE(make_charset(r.codeset, charset));
        EXPECT_EQ(relayed(charset, {r.door}), r.shown);
    }
    charset_table none;
    EXPECT_FALSE(make_charset("NO-SUCH-CODESET", none));
}

TEST(SysopCharset, TheCodesetIsTheLocalesAndAnAsciiLocaleGetsUtf8) {
    EXPECT_EQ(terminal_codeset("ISO-8859-1"), "ISO-8859-1");
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    EXPECT_EQ(terminal_codeset(""), "UTF-8");
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    EXPECT_EQ(terminal_codeset(""), "UTF-8");
    std::setlocale(LC_ALL, before.c_str());
}

TEST(SysopCharset, TheManualPageListsThePalette) {
    const std::string page = read_file(std::string(PLOVEN_SOURCE_DIR) + "/docs/ploven-sysop.1");
    std::string listed;
    for (const host_colour& c : HOST_COLOURS)
        listed += ".TP\n.B " + std::string(1, c.digit) + "\n" + std::string(c.name) + "\n";
    EXPECT_NE(page.find(".SS The palette\nThe host's colour code byte 3 followed by a digit "
                        "becomes:\n" +
                        listed + ".PP\n"),
              std::string::npos)
        << "docs/ploven-sysop.1 should list:\n"
        << listed;
}
