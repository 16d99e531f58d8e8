// Code page 437 glyphs for the sysop's terminal: iconv's conversion, the ASCII stand-ins where a
// codeset lacks a glyph, which codesets a terminal can be drawn in, and the terminal's own word
// on UTF-8.
#include <gtest/gtest.h>
#include <unistd.h>
#include <vterm.h>

#include <clocale>
#include <thread>

#include "sysop/charset.h"
#include "sysop/try_terminal_probe.h"
#include "tests/support/pty_session.h"
#include "tests/support/test_files.h"

namespace {

// Checks the glyph tables that make_charset builds, a string for each of the 256 byte values, and
// how the codeset to build for is chosen. table_for builds tables for tests that expect the
// codeset to be taken, and one_code_point and is_control judge their entries. Later tests change
// the process's locale to see what terminal_codeset picks, then run terminal_takes_utf8 against a
// thread that plays the terminal on the master side of a pseudo-terminal. A failed build in
// table_for is reported with its reason, and the caller still gets the table as it then stands.
charset_table table_for(const char* codeset) {
    charset_table t;
    std::string reason;
    EXPECT_TRUE(make_charset(codeset, t, reason)) << reason;
    return t;
}

// The code point of a glyph's UTF-8; 0 unless it is exactly one well-formed character.
char32_t one_code_point(const std::string& s) {
    // char may be signed; without the cast a lone byte E9 would be negative and pass the b(0) <
    // 0x80 test as if it were ASCII.
    const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.size() == 1 && b(0) < 0x80) return b(0);
    if (s.size() == 2 && (b(0) & 0xE0) == 0xC0 && (b(1) & 0xC0) == 0x80)
        return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    // E2 95 94 gives 2 << 12 | 0x15 << 6 | 0x14, which is 0x2554.
    if (s.size() == 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80)
        return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    // Four-byte characters end here too. 0 counts as a control in is_control, so an empty or
    // broken glyph fails the check that uses both.
    return 0;
}

// The ranges are 0 to 0x1F, and 0x7F to 0x9F, which is DEL with the C1 controls; 0xA0 is the first
// value let through again.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

TEST(SysopCharset, EachGlyphIsTheCodesetsOrItsStandIn) {
    struct row {
        const char* codeset;
        unsigned char glyph;
        std::string shown;
    } const rows[] = {
        {"UTF-8", 0xC9, "\xe2\x95\x94"},  // ╔
        {"UTF-8", 0xDB, "\xe2\x96\x88"},  // █
        {"UTF-8", 0x82, "\xc3\xa9"},      // é
        {"UTF-8", 0x01, "\xe2\x98\xba"},  // ☺, a control glyph
        {"UTF-8", 0x10, "\xe2\x96\xba"},  // ►
        {"UTF-8", 0x7F, "\xe2\x8c\x82"},  // ⌂
        {"UTF-8", 0x00, " "},
        {"ISO-8859-1", 0x82, "\xe9"},  // é is Latin-1's
        {"ISO-8859-1", 0x9C, "\xa3"},  // £
        {"ISO-8859-1", 0x14, "\xb6"},  // ¶, a control glyph Latin-1 has
        {"ISO-8859-1", 0xC9, "+"},     // ╔ ╗ ╚ ╝ ┼: corners and joins
        {"ISO-8859-1", 0xBB, "+"},
        {"ISO-8859-1", 0xC5, "+"},
        {"ISO-8859-1", 0xCD, "="},  // ═
        {"ISO-8859-1", 0xC4, "-"},  // ─
        {"ISO-8859-1", 0xB3, "|"},  // │
        {"ISO-8859-1", 0xBA, "|"},  // ║
        {"ISO-8859-1", 0xDB, "#"},  // █ ▄ ▀
        {"ISO-8859-1", 0xDC, "#"},
        {"ISO-8859-1", 0xDF, "#"},
        {"ISO-8859-1", 0xB0, "."},  // ░ ▒ ▓
        {"ISO-8859-1", 0xB1, ":"},
        {"ISO-8859-1", 0xB2, "%"},
        {"ISO-8859-1", 0x10, ">"},  // ► ◄ ▲ ▼
        {"ISO-8859-1", 0x11, "<"},
        {"ISO-8859-1", 0x1E, "^"},
        {"ISO-8859-1", 0x1F, "v"},
        {"KOI8-R", 0xC4, "-"},           // ─ is KOI8-R's 0x80, a C1 control's byte
        {"KOI8-R", 0xB3, "|"},           // │, 0x81
        {"KOI8-R", 0xF8, "o"},           // °, 0x9C
        {"CP1252", 0x9F, "f"},           // ƒ is CP1252's 0x83
        {"CP1252", 0xAA, "\xac"},        // ¬, 0xAC: drawn
        {"ASCII//TRANSLIT", 0xAB, "/"},  // ½, which iconv makes "1/2" in three cells
        {"ASCII//TRANSLIT", 0xAE, "<"},  // «, "<<"
        {"ASCII//TRANSLIT", 0x01, "o"},  // ☺, ":)"
        {"ASCII//TRANSLIT", 0x82, "e"},
        {"ASCII", 0x82, "e"},  // é without its accent
        {"ASCII", 0x9A, "U"},  // Ü
        {"ASCII", 0xC9, "+"},
        {"ASCII", 0xCD, "="},
        {"ASCII", 0xDB, "#"},
        {"ASCII", 0xFE, "#"},  // ■
        {"ASCII", 0x1A, ">"},  // →
        {"ASCII", 0x01, "o"},  // ☺
        {"ASCII", 'A', "A"},
        {"CP437", 0xC9, "\xc9"},  // a code page 437 terminal gets the byte
        {"ibm437", 0xDB, "\xdb"},
        {"CP437", 0x01, "o"},  // but never a control byte
        {"CP437", 0x1B, "<"},
        {"CP437", 0x9B, "c"},  // ¢: the byte is CSI to a terminal that takes 8-bit controls
        {"CP437", 0x80, "C"},
        {"CP437", 0xA0, "\xa0"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.codeset) + " " + std::to_string(r.glyph));
        EXPECT_EQ(table_for(r.codeset).glyphs[r.glyph], r.shown);
    }
}

TEST(SysopCharset, EveryGlyphIsOneCharacterAndNoneAControl) {
    for (const char* codeset : {"UTF-8", "ISO-8859-1", "ASCII", "CP437", "KOI8-R", "CP1252",
                                "CP850", "ASCII//TRANSLIT", "ISO-8859-1//TRANSLIT"}) {
        SCOPED_TRACE(codeset);
        const charset_table t = table_for(codeset);
        // UTF-8 is the one codeset in this list that may take several bytes for a glyph. In the
        // others one byte is one character, so a size of 1 settles that.
        const bool utf8 = std::string(codeset) == "UTF-8";
        for (int g = 0; g < 256; ++g) {
            SCOPED_TRACE(g);
            const std::string& s = t.glyphs[g];
            if (utf8) {
                EXPECT_FALSE(is_control(one_code_point(s))) << s;
            } else {
                // An ASSERT leaves the whole test, so the first glyph of a wrong size also ends
                // the check of the codesets after it.
                ASSERT_EQ(s.size(), 1u);
                // The byte itself is judged, not the character it means: KOI8-R draws a line with
                // 0x80, yet an 8-bit terminal may take that byte for a C1 control.
                EXPECT_FALSE(is_control(static_cast<unsigned char>(s[0])));
                if (std::string(codeset).starts_with("ASCII")) {
                    EXPECT_LT(static_cast<unsigned char>(s[0]), 0x80);
                }
            }
        }
    }
}

TEST(SysopCharset, OnlyCodesetsThatKeepAsciiAndHoldNoShiftStateAreTaken) {
    struct row {
        const char* codeset;
        bool fits;
    } const rows[] = {
        {"UTF-8", true},        {"ISO-8859-1", true}, {"CP437", true},
        {"IBM437", true},       {"ASCII", true},      {"KOI8-R", true},
        {"CP1252", true},       {"UTF-16", false},    {"UTF-16LE", false},
        {"UTF-32", false},      {"UCS-2", false},     {"ISO-2022-JP", false},
        {"ISO-2022-KR", false}, {"UTF-7", false},     {"NO-SUCH-CODESET", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.codeset);
        charset_table t;
        std::string reason;
        EXPECT_EQ(make_charset(r.codeset, t, reason), r.fits) << reason;
        // reason must stay empty on success and be filled on refusal. It is fresh for each row, so
        // an earlier refusal cannot leave text in it.
        EXPECT_EQ(reason.empty(), r.fits) << reason;
        if (!r.fits) {
            EXPECT_NE(reason.find(r.codeset), std::string::npos) << reason;
        }
    }
    // A name from the command line reaches the sysop's terminal escaped, as every name does.
    charset_table t;
    std::string reason;
    EXPECT_FALSE(make_charset("X\x1b[31mY", t, reason));
    EXPECT_EQ(reason.find('\x1b'), std::string::npos) << reason;
    EXPECT_NE(reason.find("X\\033[31mY"), std::string::npos) << reason;
}

TEST(SysopCharset, TheCodesetIsTheRequestedOneElseTheLocalesAndAnAsciiLocaleAsksTheTerminal) {
    EXPECT_EQ(terminal_codeset("ISO-8859-1"), "ISO-8859-1");
    EXPECT_EQ(terminal_codeset("ASCII"), "ASCII");  // asked for, so stand-ins, not UTF-8
    // Copied into a string because later setlocale calls may overwrite what the returned pointer
    // points to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    EXPECT_TRUE(is_ascii_codeset(locale_codeset()));
    EXPECT_EQ(terminal_codeset("", true), "UTF-8");
    EXPECT_EQ(terminal_codeset("", false), "ASCII");
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    EXPECT_EQ(terminal_codeset("", false), "UTF-8");
    // The locale belongs to the whole process, so tests run after this one would inherit the
    // change.
    std::setlocale(LC_ALL, before.c_str());
}

namespace {

// A terminal on the far end of a pseudo-terminal, played by libvterm: answers the probe's
// cursor-position query unless `silent`.
bool probe_answer(bool utf8, bool silent) {
    pty_session pty;
    if (!pty_open(pty)) return false;
    // The lambda's [=] copies just the variables it uses, so the thread holds the descriptor's
    // number and not the session.
    const int master = pty.master;
    std::thread terminal([=] {
        VTerm* vt = vterm_new(24, 80);
        vterm_set_utf8(vt, utf8 ? 1 : 0);
        vterm_screen_reset(vterm_obtain_screen(vt), 1);
        std::string seen;
        char buffer[256];
        // ESC[K is this loop's sign that the probe is over. It is sought in everything read so
        // far, since one read may end in the middle of it.
        while (seen.find("\x1b[K") == std::string::npos) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<size_t>(n));
            vterm_input_write(vt, buffer, static_cast<size_t>(n));
            const size_t reply = vterm_output_read(vt, buffer, sizeof buffer);
            // The reply has been taken out of libvterm either way; silent keeps it from being
            // sent.
            if (!silent && reply > 0) (void)!::write(master, buffer, reply);
        }
        vterm_free(vt);
    });
    // A silent terminal makes the probe wait out its limits, so they are kept at 100; where an
    // answer is due, 5000 leaves room for a slow machine.
    const bool takes = terminal_takes_utf8(pty.slave_for_termios, pty.slave_for_termios,
                                           silent ? 100 : 5000, silent ? 100 : 5000);
    // The thread reads and writes master, so it must be done before pty goes out of scope.
    terminal.join();
    return takes;
}

}  // namespace

TEST(SysopCharset, TheTerminalSaysWhetherItTakesUtf8) {
    struct row {
        const char* terminal;
        bool utf8, silent, takes;
    } const rows[] = {
        {"UTF-8", true, false, true},
        {"8-bit", false, false, false},
        {"no reply", true, true, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.terminal);
        EXPECT_EQ(probe_answer(r.utf8, r.silent), r.takes);
    }
    EXPECT_FALSE(terminal_takes_utf8(-1, -1, 10));  // not a terminal
}

TEST(SysopCharset, TheManualPageSaysHowLongTheTerminalIsWaitedFor) {
    const std::string page = read_file(std::string(PLOVEN_SOURCE_DIR) + "/docs/ploven-sysop.1");
    // The \n is the page's own line break, so refilling this paragraph breaks the match even when
    // the number is right.
    EXPECT_NE(
        page.find("does not answer within " + std::to_string(UTF8_PROBE_MS) + "\nmilliseconds"),
        std::string::npos);
}
