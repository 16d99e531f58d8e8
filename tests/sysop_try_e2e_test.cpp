// `ploven-sysop try` end to end: the visit played on a caller's BBS screen and drawn on a sysop's
// terminal (rendered by libvterm, with default colours of its own) in the text-mode palette and
// the terminal's codeset, the door's queries answered, the terminal's size, bad input, every way
// of ending early, and the relay's pace.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vterm.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "sysop/charset.h"
#include "sysop/bbs/palette.h"
#include "tests/support/expected_cells.h"
#include "tests/support/sauce_record.h"
#include "tests/support/sysop_support.h"
#include "tests/support/text_mode_rgb.h"
#include "tests/support/vterm_screen.h"

namespace {

// The code page 437 glyphs of the sample template, as Unicode.
struct cp437_glyph {
    unsigned char byte;
    uint32_t code_point;
};
constexpr cp437_glyph TEMPLATE_GLYPHS[] = {
    // byte  Unicode
    {0xB3, 0x2502}, {0xBA, 0x2551}, {0xBB, 0x2557}, {0xBC, 0x255D}, {0xC4, 0x2500}, {0xC8, 0x255A},
    {0xC9, 0x2554}, {0xCD, 0x2550}, {0xCF, 0x2567}, {0xD1, 0x2564}, {0xDB, 0x2588},
};

uint32_t unicode_of(unsigned char byte) {
    for (const cp437_glyph& g : TEMPLATE_GLYPHS)
        if (g.byte == byte) return g.code_point;
    return 0;
}

constexpr unsigned BLACK = 0x000000, WHITE = 0xFFFFFF;

// The sysop's terminal: UTF-8, of any size, with the alternate screen and default colours of its
// own. Rows and columns are 0-based.
struct sysop_terminal {
    VTerm* vt;
    std::size_t fed = 0;  // of the session's output
    sysop_terminal(int rows, int columns, unsigned fg, unsigned bg) : vt(vterm_new(rows, columns)) {
        vterm_set_utf8(vt, 1);
        VTermScreen* screen = vterm_obtain_screen(vt);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
        VTermColor f, b;
        vterm_color_rgb(&f, fg >> 16, fg >> 8 & 0xFF, fg & 0xFF);
        vterm_color_rgb(&b, bg >> 16, bg >> 8 & 0xFF, bg & 0xFF);
        vterm_state_set_default_colors(vterm_obtain_state(vt), &f, &b);
    }
    ~sysop_terminal() { vterm_free(vt); }
    sysop_terminal(const sysop_terminal&) = delete;
    sysop_terminal& operator=(const sysop_terminal&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
    void feed_new(const pty_session& s) {
        feed(std::string_view(s.output).substr(fed));
        fed = s.output.size();
    }
    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(vterm_obtain_screen(vt), VTermPos{row, column}, &c);
        return c;
    }
    uint32_t code_point(int row, int column) const { return cell(row, column).chars[0]; }
    // ASCII only: any other character shows as '?'.
    std::string text(int row, int column, int length) const {
        std::string out;
        for (int c = column; c < column + length; ++c) {
            const uint32_t ch = code_point(row, c);
            out += ch == 0 ? ' ' : ch < 0x80 ? static_cast<char>(ch) : '?';
        }
        return out;
    }
    std::string row_text(int row) const {
        int rows = 0, columns = 0;
        vterm_get_size(vt, &rows, &columns);
        return text(row, 0, columns);
    }
    bool shows(std::string_view what) const {
        int rows = 0, columns = 0;
        vterm_get_size(vt, &rows, &columns);
        for (int r = 0; r < rows; ++r)
            if (row_text(r).find(what) != std::string::npos) return true;
        return false;
    }
    unsigned rgb(VTermColor c) const {
        vterm_screen_convert_color_to_rgb(vterm_obtain_screen(vt), &c);
        return packed_rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
    }
    unsigned fg(int row, int column) const { return rgb(cell(row, column).fg); }
    unsigned bg(int row, int column) const { return rgb(cell(row, column).bg); }
};

unsigned palette_rgb(int colour) {
    const rgb s = TEXT_MODE_PALETTE[colour].shade;
    return packed_rgb(s.r, s.g, s.b);
}

// Reads and draws until `shown` holds on the sysop's terminal; true when it did in time.
bool read_until_shown(pty_session& s, sysop_terminal& t, const std::function<bool()>& shown,
                      int timeout_ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        t.feed_new(s);
        if (shown()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        pty_read_for(s, 10);
    }
}

// The question as the sysop's terminal shows it: without its line end and host colour codes.
std::string question_text() {
    std::string text;
    for (std::size_t i = 2; i < QUESTION.size(); ++i)
        if (QUESTION[i] == '\003')
            ++i;
        else
            text += QUESTION[i];
    return text;
}
const std::string QUESTION_TEXT = question_text();

bool question_shown(const sysop_terminal& t) {
    return t.row_text(1).rfind("Kelvo Stats: Check", 0) == 0;
}

// The door's question on the sysop's terminal.
bool read_until_question(pty_session& s, sysop_terminal& t) {
    return read_until_shown(s, t, [&] { return question_shown(t); });
}

// The figures are drawn and the prompt is red: the statistics screen is up.
bool read_until_statistics(pty_session& s, sysop_terminal& t) {
    return read_until_shown(s, t, [&] {
        return t.text(23, 36, 11) == "press a key" && t.fg(23, 36) == palette_rgb(4);
    });
}

// The date and time the door drew, as the sysop's terminal shows it.
std::string date_on(const sysop_terminal& t) {
    const expected_cell& cell = expected_cell_named("date");
    return t.text(cell.row - 1, cell.column - 1,
                  int(std::string_view("Wed Dec 23 22:40:00 2026").size()));
}

}  // namespace

// The visit as a caller sees it, whatever the sysop's terminal's own colours: the same run drawn
// on a terminal of black on white and one of white on black shows the same palette colours in
// every cell, and then the terminal's main screen again, below it the one line of the end.
TEST(SysopTry, AVisitShowsInThePalettesColoursOnAnyTerminal) {
    pty_session s;
    ASSERT_TRUE(start_sysop(s, {"try", EXAMPLES})) << s.failure;
    sysop_terminal light(24, 80, BLACK, WHITE), dark(24, 80, WHITE, BLACK);
    const std::string before = "the sysop's shell, before the visit";
    light.feed(before + "\r\n");
    ASSERT_TRUE(read_until_question(s, light)) << s.output << s.errors;
    EXPECT_EQ(light.row_text(1).substr(0, QUESTION_TEXT.size() - 1),
              QUESTION_TEXT.substr(0, QUESTION_TEXT.size() - 1));
    EXPECT_EQ(light.fg(1, 0), palette_rgb(15));   // host code 7: white
    EXPECT_EQ(light.fg(1, 31), palette_rgb(14));  // host code 1: yellow, the "("

    // The frame and the block letters where the template puts them, the figures in red.
    ASSERT_TRUE(pty_send(s, "y"));
    ASSERT_TRUE(read_until_statistics(s, light)) << s.output;
    vterm_screen art;
    screen_feed(art, "\x1b[2J" + as_sent(read_file(EXAMPLES + "PLOVEN.ANS")));
    for (int r = 1; r <= 23; ++r) {
        const std::string art_row = screen_row_text(art, r);
        for (int c = 1; c <= 80; ++c) {
            const auto byte = static_cast<unsigned char>(art_row[c - 1]);
            if (byte < 0x80) continue;
            SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
            ASSERT_NE(unicode_of(byte), 0u) << "byte " << unsigned{byte};
            EXPECT_EQ(light.code_point(r - 1, c - 1), unicode_of(byte));
        }
    }
    for (const shown_figure& f : sample_figures(date_on(light))) {
        SCOPED_TRACE(f.text);
        EXPECT_EQ(light.text(f.row - 1, f.column - 1, int(f.text.size())), f.text);
        EXPECT_EQ(light.fg(f.row - 1, f.column - 1), palette_rgb(4));
    }
    // A pass of the prompt repaints it in dark grey: bold black, which must still show.
    ASSERT_TRUE(read_until_shown(s, light, [&] { return light.fg(23, 36) == palette_rgb(8); }));
    dark.feed_new(s);
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 80; ++c) {
            SCOPED_TRACE("row " + std::to_string(r + 1) + " column " + std::to_string(c + 1));
            ASSERT_EQ(light.fg(r, c), dark.fg(r, c));
            ASSERT_EQ(light.bg(r, c), dark.bg(r, c));
            ASSERT_NE(std::find_if(std::begin(TEXT_MODE_PALETTE), std::end(TEXT_MODE_PALETTE),
                                   [&](const text_mode_colour& p) {
                                       return packed_rgb(p.shade.r, p.shade.g, p.shade.b) ==
                                              light.bg(r, c);
                                   }),
                      std::end(TEXT_MODE_PALETTE));
        }
    EXPECT_EQ(light.bg(23, 79), palette_rgb(0)) << "a blank cell shows the terminal's own white";
    EXPECT_NE(light.fg(23, 36), light.bg(23, 36)) << "dark grey on black is invisible";

    // The key reaches the door; the console ends with its status, the alternate screen left.
    ASSERT_TRUE(pty_send(s, "k"));
    EXPECT_EQ(wait_status(s), 0) << s.errors;
    light.feed_new(s);
    EXPECT_EQ(light.row_text(0).substr(0, before.size()), before);
    EXPECT_EQ(light.row_text(1).substr(0, 26), "ploven ended with status 0");
    termios modes{};
    ASSERT_TRUE(pty_get_termios(s, modes));
    EXPECT_EQ(termios_diff(s.termios_before, modes), "");
}

TEST(SysopTry, TheDoorsStatusIsTheConsoles) {
    sample_host host;  // without USER.LST the door ends with status 2 after the question
    std::filesystem::remove(host.dir.path + "USER.LST");
    pty_session s;
    ASSERT_TRUE(start_sysop(s, {"try", host.dir.path})) << s.failure;
    sysop_terminal t(24, 80, WHITE, BLACK);
    ASSERT_TRUE(read_until_question(s, t)) << s.output;
    ASSERT_TRUE(pty_send(s, "Y"));
    EXPECT_EQ(wait_status(s), 2);
    // The door writes its message in pieces, and the console draws what each piece changed: the
    // message is read off the caller's screen as it stood before the console left it.
    const std::size_t left = s.output.rfind("\x1b[2J");  // leaving clears the screen first
    ASSERT_NE(left, std::string::npos) << s.output;
    sysop_terminal before_leaving(24, 80, WHITE, BLACK);
    before_leaving.feed(std::string_view(s.output).substr(0, left));
    EXPECT_EQ(before_leaving.text(2, 0, 47), "## Error:  unable to read data from ./USER.LST.")
        << s.output;
    EXPECT_NE(s.output.find("ploven ended with status 2\r\n"), std::string::npos) << s.output;
}

// Code page 437 drawn in the terminal's codeset: UTF-8 where the locale or the terminal itself
// says so, ASCII stand-ins where the codeset lacks a glyph (the C locale on an 8-bit terminal,
// Latin-1), and the bytes as they are for a code page 437 terminal.
TEST(SysopTry, TheCodePageIsDrawnInTheTerminalsCodeset) {
    temp_dir with_csi;
    with_csi.write("PLOVEN.ANS", read_file(EXAMPLES + "PLOVEN.ANS") +
                                     "\x1b[23;2H\x9b"
                                     "6n");
    enum class drawn { utf8, stand_ins, as_is };
    struct row {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* answer;  // to the terminal's UTF-8 question, when it is asked
        drawn how;
    } const rows[] = {
        {"a UTF-8 locale", {"try", EXAMPLES}, {}, nullptr, drawn::utf8},
        {"the C locale, a UTF-8 terminal",
         {"try", EXAMPLES},
         {"LC_ALL=C"},
         "\x1b[1;2R",
         drawn::utf8},
        {"the C locale, an 8-bit terminal",
         {"try", EXAMPLES},
         {"LC_ALL=C"},
         "\x1b[1;3R",
         drawn::stand_ins},
        {"--charset UTF-8 in the C locale",
         {"try", "--charset", "UTF-8", EXAMPLES},
         {"LC_ALL=C"},
         nullptr,
         drawn::utf8},
        {"--charset ISO-8859-1",
         {"try", "--charset", "ISO-8859-1", EXAMPLES},
         {},
         nullptr,
         drawn::stand_ins},
        {"--charset CP437", {"try", "--charset", "CP437", EXAMPLES}, {}, nullptr, drawn::as_is},
        // ¢ is code page 437's 9B, which a terminal taking 8-bit controls reads as CSI.
        {"--charset CP437, a door that writes 9B 6n",
         {"try", "--charset", "CP437", "-t", with_csi.path + "PLOVEN.ANS", EXAMPLES},
         {},
         nullptr,
         drawn::as_is},
    };
    vterm_screen art;
    screen_feed(art, "\x1b[2J" + as_sent(read_file(EXAMPLES + "PLOVEN.ANS")));
    const std::string corner = "\xe2\x95\x94";  // the frame's first glyph in UTF-8
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        pty_session s;
        ASSERT_TRUE(start_sysop(s, r.args, r.env)) << s.failure;
        if (r.answer) {
            ASSERT_TRUE(pty_read_until(s, "\x1b[6n", 5000)) << s.output;
            ASSERT_TRUE(pty_send(s, r.answer));
        }
        sysop_terminal t(24, 80, WHITE, BLACK);
        ASSERT_TRUE(read_until_question(s, t)) << s.output << s.errors;
        ASSERT_TRUE(pty_send(s, "y"));
        ASSERT_TRUE(read_until_shown(s, t, [&] { return t.text(23, 36, 11) == "press a key"; }))
            << s.output;
        ASSERT_EQ(kill(s.pid, SIGTERM), 0);  // rather than wait for a pass of the prompt
        EXPECT_EQ(wait_status(s), 128 + SIGTERM);
        const std::string& out = s.output;
        EXPECT_EQ(out.find(corner) != std::string::npos, r.how == drawn::utf8);
        EXPECT_EQ(out.find('\xc9') != std::string::npos, r.how == drawn::as_is);
        // Outside UTF-8 no byte the terminal could act on as a C1 control is drawn.
        if (r.how != drawn::utf8) {
            EXPECT_EQ(std::count_if(out.begin(), out.end(),
                                    [](char c) {
                                        const auto byte = static_cast<unsigned char>(c);
                                        return byte >= 0x80 && byte < 0xA0;
                                    }),
                      0);
        }
        if (r.how == drawn::stand_ins) {
            for (int row = 1; row <= 23; ++row)
                for (int c = 1; c <= 80; ++c) {
                    const auto byte = static_cast<unsigned char>(screen_row_text(art, row)[c - 1]);
                    if (byte < 0x80) continue;
                    ASSERT_EQ(t.code_point(row - 1, c - 1), uint32_t(ascii_stand_in(byte)))
                        << "row " << row << " column " << c;
                }
        }
    }
}

TEST(SysopTry, BadInputIsNamedAndLeavesNothingBehind) {
    temp_dir tmp, bin, unrunnable, garbage, planted, files;
    // Copies of the console with no door beside them, a door without execute permission, and a
    // door that is not a program.
    for (const temp_dir* d : {&bin, &unrunnable, &garbage}) {
        std::filesystem::copy_file(SYSOP, d->path + "ploven-sysop");
        std::filesystem::permissions(d->path + "ploven-sysop", std::filesystem::perms::owner_all);
    }
    unrunnable.write("ploven", read_file(PLOVEN));
    garbage.write("ploven", "not a program\n");
    std::filesystem::permissions(garbage.path + "ploven", std::filesystem::perms::owner_all);
    // A ploven in the working directory, which a relative PATH entry would find.
    planted.write("ploven", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(planted.path + "ploven", std::filesystem::perms::owner_all);
    ASSERT_EQ(mkfifo((files.path + "fifo").c_str(), 0600), 0);
    // A sparse terabyte: nothing may try to hold it.
    ASSERT_EQ(truncate(files.write("huge.ans", "").c_str(), off_t{1} << 40), 0);
    const std::string hostile = files.path + "x\x1b]2;PWNED\a\x1b[2J";
    const std::string no_path = "PATH=" + tmp.path + "none";
    struct row {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string message;
        std::string cwd = {};
    } const rows[] = {
        {"no such directory",
         SYSOP,
         {"try", tmp.path + "gone"},
         {},
         "cannot read the directory " + tmp.path + "gone: No such file or directory"},
        {"a file for the directory",
         SYSOP,
         {"try", EXAMPLES + "USER.LST"},
         {},
         "cannot read the directory " + EXAMPLES + "USER.LST: Not a directory"},
        {"no such drop file",
         SYSOP,
         {"try", EXAMPLES, "none.txt"},
         {},
         "cannot read the drop file " + EXAMPLES + "none.txt: No such file or directory"},
        {"no such template",
         SYSOP,
         {"try", "-t", tmp.path + "none.ans", EXAMPLES},
         {},
         "cannot read the template " + tmp.path + "none.ans: No such file or directory"},
        {"a directory for the template",
         SYSOP,
         {"try", "-t", tmp.path, EXAMPLES},
         {},
         "cannot read the template " + tmp.path + ": a directory, not a regular file"},
        {"a FIFO for the template",
         SYSOP,
         {"try", "-t", files.path + "fifo", EXAMPLES},
         {},
         "cannot read the template " + files.path + "fifo: a FIFO, not a regular file"},
        {"a template too large to copy",
         SYSOP,
         {"try", "-t", files.path + "huge.ans", EXAMPLES},
         {},
         "the template " + files.path +
             "huge.ans is 1099511627776 bytes; try takes templates of "
             "at most 64 MiB"},
        {"a FIFO for the drop file",
         SYSOP,
         {"try", EXAMPLES, files.path + "fifo"},
         {},
         "cannot read the drop file " + files.path + "fifo: a FIFO, not a regular file"},
        {"a device for the drop file",
         SYSOP,
         {"try", EXAMPLES, "/dev/null"},
         {},
         "cannot read the drop file /dev/null: a character device, not a regular file"},
        {"a name with control bytes",
         SYSOP,
         {"try", hostile},
         {},
         "cannot read the directory " + files.path + "x\\033]2;PWNED\\a\\033[2J: No such file"},
        {"a door found only through \".\" on the PATH",
         bin.path + "ploven-sysop",
         {"try", EXAMPLES},
         {"PATH=."},
         "the only ploven on the PATH is found through its relative entry \".\"",
         planted.path},
        {"a door found only through an empty PATH entry",
         bin.path + "ploven-sysop",
         {"try", EXAMPLES},
         {"PATH=" + tmp.path + "none:"},
         "the only ploven on the PATH is found through its relative entry \"\"",
         planted.path},
        {"no door beside it or on the PATH",
         bin.path + "ploven-sysop",
         {"try", EXAMPLES},
         {no_path},
         "no ploven to run: tried " + bin.path + "ploven and the PATH (" + tmp.path + "none)"},
        {"a door that may not be run",
         unrunnable.path + "ploven-sysop",
         {"try", EXAMPLES},
         {no_path},
         "cannot run " + unrunnable.path + "ploven: Permission denied"},
        {"a door that is not a program",
         garbage.path + "ploven-sysop",
         {"try", "-t", EXAMPLES + "PLOVEN.ANS", EXAMPLES},
         {no_path},
         "cannot run " + garbage.path + "ploven in "},
        {"an unknown option", SYSOP, {"try", "-x"}, {}, "try: unknown option -x\nusage:"},
        {"a wrap rule of neither kind",
         SYSOP,
         {"try", "--wrap", "sideways", EXAMPLES},
         {},
         "try: --wrap takes at-once or deferred, not sideways\nusage:"},
        {"an unknown command", SYSOP, {"visit"}, {}, "unknown command visit\nusage:"},
        // The sysop's own words are echoed as names are shown.
        {"an unknown command with control bytes",
         SYSOP,
         {"\x1b]0;pwned\a\x1b[31mX"},
         {},
         "unknown command \\033]0;pwned\\a\\033[31mX\nusage:"},
        {"an unknown long option with control bytes",
         SYSOP,
         {"try", "--\x1b[2J"},
         {},
         "try: unknown option --\\033[2J\nusage:"},
        // A UTF-8 locale's terminal told to draw in CP437 is 8-bit, where U+201B's last byte
        // (E2 80 9B) is CSI: every line escapes names for it.
        {"an 8-bit terminal's missing template",
         SYSOP,
         {"try", "--charset", "CP437", "-t", tmp.path + "q\xe2\x80\x9b.ans", EXAMPLES},
         {"LC_ALL=C.UTF-8"},
         "cannot read the template " + tmp.path + "q\\342\\200\\233.ans: No such file"},
        {"an 8-bit terminal's missing directory",
         SYSOP,
         {"try", "--charset", "CP437", tmp.path + "q\xe2\x80\x9b"},
         {"LC_ALL=C.UTF-8"},
         "cannot read the directory " + tmp.path + "q\\342\\200\\233: No such file"},
        {"an 8-bit terminal's unknown option",
         SYSOP,
         {"try", "--q\xe2\x80\x9b", "--charset=CP437"},
         {"LC_ALL=C.UTF-8"},
         "try: unknown option --q\\342\\200\\233\nusage:"},
        {"an unknown short option that is an escape",
         SYSOP,
         {"check", "-\x1b"},
         {},
         "check: unknown option -\\033\nusage:"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        pty_session s;
        pty_options options;
        options.env_extra = r.env;
        options.env_extra.push_back("TMPDIR=" + tmp.path);
        options.cwd = r.cwd;
        std::vector<std::string> argv = {r.program};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        ASSERT_TRUE(pty_start(s, argv, options)) << s.failure;
        EXPECT_EQ(wait_status(s), 2);
        EXPECT_EQ(s.errors.rfind("ploven-sysop: ", 0), 0u) << s.errors;
        EXPECT_NE(s.errors.find(r.message), std::string::npos) << s.errors;
        EXPECT_EQ(s.errors.find('\x1b'), std::string::npos) << "a name went out raw";
        EXPECT_EQ(s.output, "");
        termios modes{};
        ASSERT_TRUE(pty_get_termios(s, modes));
        EXPECT_EQ(termios_diff(s.termios_before, modes), "");
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(tmp.path))
            left.push_back(e.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{}) << "left in TMPDIR";
    }
}

namespace {

// The drop file's lines with line `number` (1-based) replaced.
std::string with_line(const std::string& drop, int number, const std::string& text) {
    std::size_t from = 0;
    for (int i = 1; i < number; ++i) from = drop.find('\n', from) + 1;
    return drop.substr(0, from) + text + drop.substr(drop.find('\r', from));
}

std::string cwd_of(int pid) {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec).string();
}

}  // namespace

// Names are taken as the sysop meant them, whatever directory the door then runs in: a relative
// DROPFILE is DIR's, under -t too, and an empty TMPDIR is no TMPDIR.
TEST(SysopTry, TheDoorGetsTheFilesTheSysopNamed) {
    temp_dir host, tmp;
    std::filesystem::create_directories(host.path + "kelvo");
    std::filesystem::create_directories(host.path + "node1");
    std::filesystem::create_directories(tmp.path + "node1");
    const std::string drop = read_file(EXAMPLES + "dropfile.txt");
    for (const char* name : {"USER.LST", "PLOVEN.ANS"})
        std::filesystem::copy_file(EXAMPLES + name, host.path + "kelvo/" + name);
    host.write("node1/dropfile.txt", drop);
    // Planted where the scratch copy's parent is: a caller without ANSI ends the door silently.
    tmp.write("node1/dropfile.txt", with_line(drop, 14, "0"));
    struct row {
        const char* name;
        std::vector<std::string> args;
        std::string tmpdir;
        std::string door_runs_in;  // the start of the door's working directory
    } const rows[] = {
        {"a relative DROPFILE under -t",
         {"try", "-t", host.path + "kelvo/PLOVEN.ANS", host.path + "kelvo",
          "../node1/dropfile.txt"},
         tmp.path,
         tmp.path + "ploven-try."},
        {"an empty TMPDIR",
         {"try", "-t", EXAMPLES + "PLOVEN.ANS", EXAMPLES},
         "",
         "/tmp/ploven-try."},
    };
    const auto visit = [](const row& r) {
        pty_session s;
        ASSERT_TRUE(start_sysop(s, r.args, {"TMPDIR=" + r.tmpdir})) << s.failure;
        sysop_terminal t(24, 80, WHITE, BLACK);
        ASSERT_TRUE(read_until_question(s, t)) << s.output << s.errors;
        const std::vector<int> doors = children_of(s.pid);
        ASSERT_EQ(doors.size(), 1u);
        EXPECT_EQ(cwd_of(doors[0]).rfind(r.door_runs_in, 0), 0u) << cwd_of(doors[0]);
        ASSERT_TRUE(pty_send(s, "n"));
        EXPECT_EQ(wait_status(s), 0) << s.errors;
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        visit(r);
    }
}

TEST(SysopTry, StandardInputAndOutputMustBeTheTerminal) {
    struct row {
        const char* name;
        bool pipes;
        std::string shell;
        std::string message;
    } const rows[] = {
        {"input and output on pipes", true, "exec \"$0\" try", "standard input is not a terminal"},
        {"output to a file", false, "exec \"$0\" try >/dev/null",
         "standard output is not a terminal"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        pty_session s;
        pty_options options;
        options.pipes = r.pipes;
        ASSERT_TRUE(pty_start(s, {"/bin/sh", "-c", r.shell, SYSOP}, options)) << s.failure;
        EXPECT_EQ(wait_status(s), 2);
        EXPECT_NE(s.errors.find(r.message), std::string::npos) << s.errors;
    }
}

namespace {

bool gone(int pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

// Waits for the console's end without reading what it writes; true when it ended in time.
bool ended_without_reading(pty_session& s, int timeout_ms, int& status) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int raw = 0;
    while (waitpid(s.pid, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    s.exited = true;
    s.status_raw = raw;
    status = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
    return true;
}

// What every ending leaves: no door, no scratch copy, the terminal's modes as they were.
void expect_nothing_left(const pty_session& s, int door, const temp_dir& tmp, bool modes_kept) {
    EXPECT_TRUE(gone(door)) << "the door is still there";
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << "the scratch copy is still there";
    if (!modes_kept) return;  // a terminal that hung up has none
    termios modes{};
    ASSERT_TRUE(pty_get_termios(s, modes));
    EXPECT_EQ(termios_diff(s.termios_before, modes), "");
}

// A visit under -t, at its question; the door's pid.
int visit_at_question(pty_session& s, const temp_dir& tmp, const std::string& art) {
    if (!start_sysop(s, {"try", "-t", art, EXAMPLES}, {"TMPDIR=" + tmp.path})) return -1;
    sysop_terminal t(24, 80, WHITE, BLACK);
    if (!read_until_question(s, t)) return -1;
    const std::vector<int> doors = children_of(s.pid);
    return doors.size() == 1 ? doors[0] : -1;
}

}  // namespace

// Every signal that would end the console ends the visit as SIGTERM does: the door hung up and
// waited for, the terminal and the scratch copy cleaned up, then the report, then the console
// ends by that signal. A terminal that hangs up ends it the same way.
TEST(SysopTry, EveryEndingHangsUpTheDoorAndLeavesNothingBehind) {
    const int hang_up = 0;
    const int endings[] = {hang_up, SIGHUP,  SIGINT,    SIGQUIT, SIGTERM,  SIGALRM,
                           SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU,  SIGXFSZ,
                           SIGIO,   SIGPWR,  SIGSTKFLT, SIGABRT, SIGRTMIN, SIGRTMAX};
    for (int how : endings) {
        // The user-mode emulator keeps the last real-time signals for itself: kill() of them
        // fails there. They run on hardware.
        if ((how == SIGRTMIN || how == SIGRTMAX) && machine_emulated()) continue;
        SCOPED_TRACE(how == hang_up ? "the sysop's terminal hangs up" : sigabbrev_np(how));
        temp_dir tmp;
        pty_session s;
        const int door = visit_at_question(s, tmp, EXAMPLES + "PLOVEN.ANS");
        ASSERT_GT(door, 0) << s.failure << s.output << s.errors;
        if (how == hang_up)
            ASSERT_TRUE(pty_hangup(s));
        else
            ASSERT_EQ(kill(s.pid, how), 0);
        const int status = wait_status(s, 6000);
        EXPECT_NE(status, -1) << "the console did not end";
        expect_nothing_left(s, door, tmp, how != hang_up);
        if (how != hang_up) {
            EXPECT_EQ(status, 128 + how);
            EXPECT_NE(s.output.find("ploven ended by signal 1\r\n"), std::string::npos) << s.output;
        }
    }
}

// A fault is the console's own (or a signal sent as one): it still ends as a crash, but not with
// the sysop's terminal raw or the door left running.
TEST(SysopTry, AFaultLeavesTheTerminalsModesAndNoDoor) {
    rlimit core{};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
    core.rlim_cur = 0;  // the crash is wanted here: no core file for it
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &core), 0);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
        SCOPED_TRACE(sigabbrev_np(fault));
        temp_dir tmp;
        pty_session s;
        const int door = visit_at_question(s, tmp, EXAMPLES + "PLOVEN.ANS");
        ASSERT_GT(door, 0) << s.failure << s.output << s.errors;
        ASSERT_EQ(kill(s.pid, fault), 0);
        const int status = wait_status(s, 6000);
        // A sanitizer's runtime takes some faults itself, after the console's handler, and ends
        // the run its own way.
        const bool sanitizer_takes_it =
            PLOVEN_SANITIZED && (fault == SIGSEGV || fault == SIGBUS || fault == SIGFPE);
        if (sanitizer_takes_it)
            EXPECT_GT(status, 128);
        else
            EXPECT_EQ(status, 128 + fault);
        // Its parent gone, the door is reaped by whoever adopts it: ended is enough.
        const auto ended = [&] { return gone(door) || process_state(door) == 'Z'; };
        for (int i = 0; i < 200 && !ended(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(ended()) << "the door is still there";
        termios modes{};
        ASSERT_TRUE(pty_get_termios(s, modes));
        EXPECT_EQ(termios_diff(s.termios_before, modes), "");
    }
}

// Output the sysop's terminal does not take holds no ending up: the door floods a terminal that
// reads nothing, and SIGTERM still ends the visit at once, dropping what was not shown.
TEST(SysopTry, AnEndingIsActedOnWhileTheOutputIsBlocked) {
    temp_dir tmp, art;
    std::string flood;
    while (flood.size() < (4u << 20)) flood += "\x1b[1;1Hthe same row, over and over\n";
    pty_session s;
    const int door = visit_at_question(s, tmp, art.write("FLOOD.ANS", flood));
    ASSERT_GT(door, 0) << s.failure << s.output << s.errors;
    ASSERT_TRUE(pty_send(s, "y"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // and nothing read meanwhile
    ASSERT_EQ(kill(s.pid, SIGTERM), 0);
    int status = -1;
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(ended_without_reading(s, 3000, status)) << "still running with the output blocked";
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
    std::printf("ended %.0f ms after SIGTERM with its output blocked\n", ms);
    EXPECT_EQ(status, 128 + SIGTERM);
    expect_nothing_left(s, door, tmp, true);
}

// A stop gives the sysop's terminal its modes back, and the continue takes the visit's again,
// under a shell's job control as a sysop would use it: Ctrl-Z's signal, then fg.
TEST(SysopTry, AStopGivesTheModesBackAndTheContinueTakesThemAgain) {
    pty_session s;
    pty_options options;
    options.env_extra = {"LC_ALL=C.UTF-8", "TZ=UTC"};
    // The shell's job control takes its terminal from standard error.
    const std::string script =
        "exec 2>/dev/tty; set -m; \"$0\" try \"$1\" & fg >/dev/null; read go; fg >/dev/null";
    ASSERT_TRUE(pty_start(s, {"/bin/bash", "-c", script, SYSOP, EXAMPLES}, options)) << s.failure;
    sysop_terminal t(24, 80, WHITE, BLACK);
    ASSERT_TRUE(read_until_question(s, t)) << s.output << s.errors;
    const std::vector<int> consoles = children_of(s.pid);
    ASSERT_EQ(consoles.size(), 1u);
    const int console = consoles[0];
    termios modes{};
    ASSERT_TRUE(pty_get_termios(s, modes));
    EXPECT_NE(termios_diff(s.termios_before, modes), "") << "the visit's modes are not set";

    ASSERT_EQ(kill(console, SIGTSTP), 0);
    for (int i = 0; i < 200 && process_state(console) != 'T'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(process_state(console), 'T') << "the console did not stop";
    ASSERT_TRUE(pty_get_termios(s, modes));
    EXPECT_EQ(termios_diff(s.termios_before, modes), "") << "stopped with the visit's modes";

    ASSERT_TRUE(pty_send(s, "go\r"));  // the shell reads its line, then brings the console back
    bool raw_again = false;
    for (int i = 0; i < 200 && !raw_again; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        raw_again = pty_get_termios(s, modes) && !(modes.c_lflag & (ECHO | ICANON | ISIG));
    }
    EXPECT_TRUE(raw_again) << "the continue did not set the visit's modes again";
    ASSERT_TRUE(pty_send(s, "n"));  // reaches the door as a key, not the line discipline
    EXPECT_EQ(wait_status(s), 0) << s.output << s.errors;
    EXPECT_NE(s.output.find("ploven ended with status 0"), std::string::npos) << s.output;
    ASSERT_TRUE(pty_get_termios(s, modes));
    EXPECT_EQ(termios_diff(s.termios_before, modes), "");
}

namespace {

// Processor time a process has used so far, in milliseconds; -1 when it is gone.
double cpu_ms(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = -1;
    return file >> ns ? ns / 1e6 : -1;
}

struct pass_timing {
    std::vector<double> gaps_ms;  // between reads that carried a frame of the prompt
    double relay_cpu_ms = 0;      // the console's, over the pass (0 for the door alone)
    double door_cpu_ms = 0;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// True when a read draws a character: anything but control bytes and escape sequences.
bool draws_a_glyph(std::string_view read) {
    for (std::size_t i = 0; i < read.size(); ++i) {
        const auto b = static_cast<unsigned char>(read[i]);
        if (b == 0x1b && i + 1 < read.size() && read[i + 1] == '[') {
            for (i += 2; i < read.size() && !(read[i] >= 0x40 && read[i] <= 0x7e); ++i) {
            }
        } else if (b == 0x1b) {
            ++i;
        } else if (b >= 0x20) {
            return true;
        }
    }
    return false;
}

// From the first red prompt to the second: one pass of the animation, read as it arrives. The
// door's frames end in its cursor move back; the console's draw the changed cell. `drawn` is the
// console's.
bool time_one_pass(pty_session& s, int door_pid, int relay_pid, bool drawn, pass_timing& t) {
    sysop_terminal screen(24, 80, WHITE, BLACK);
    if (drawn ? !read_until_question(s, screen) || !pty_send(s, "y") ||
                    !read_until_statistics(s, screen)
              : !pty_read_until(s, QUESTION.substr(QUESTION.size() - 2), 5000) ||
                    !pty_send(s, "y") || !pty_read_until(s, RED_PROMPT, 5000))
        return false;
    const double door_before = cpu_ms(door_pid);
    const double relay_before = relay_pid > 0 ? cpu_ms(relay_pid) : 0;
    using clock = std::chrono::steady_clock;
    const auto until = clock::now() + std::chrono::seconds(10);
    auto last = clock::now();
    bool first = true;
    const std::size_t pass_from = s.output.size();
    // The console draws what changed: its next pass shows as the prompt's first letter, greyed
    // during the pass, red again on the screen.
    bool greyed = false;
    const auto next_pass = [&] {
        if (!drawn) return s.output.find(RED_PROMPT, pass_from) != std::string::npos;
        screen.feed_new(s);
        const bool red = screen.fg(23, 36) == palette_rgb(4);
        if (greyed && red) return true;
        greyed = greyed || !red;
        return false;
    };
    while (clock::now() < until) {
        pollfd p{s.master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(s.master, buffer, sizeof buffer);
        if (n <= 0) return false;
        const auto now = clock::now();
        const std::string got(buffer, static_cast<size_t>(n));
        s.output += got;
        if (next_pass()) break;
        if (drawn ? !draws_a_glyph(got) : got.find("\x1b[1D") == std::string::npos) continue;
        if (!first)
            t.gaps_ms.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        first = false;
        last = now;
    }
    t.door_cpu_ms = cpu_ms(door_pid) - door_before;
    if (relay_pid > 0) t.relay_cpu_ms = cpu_ms(relay_pid) - relay_before;
    s.scan_from = s.output.size();
    return pty_send(s, "k") && wait_status(s) == 0;
}

}  // namespace

// The figures themselves are bench/run's; this keeps only bounds no working relay comes near.
TEST(SysopTry, TheRelayKeepsThePromptsPaceAndCostsLittle) {
    pass_timing direct, relayed;
    {
        pty_session s;
        ASSERT_TRUE(start_ploven(s, {"dropfile.txt"}, EXAMPLES)) << s.failure;
        ASSERT_TRUE(time_one_pass(s, s.pid, 0, false, direct)) << s.output;
    }
    {
        pty_session s;
        ASSERT_TRUE(start_sysop(s, {"try", EXAMPLES})) << s.failure;
        sysop_terminal started(24, 80, WHITE, BLACK);  // the door is there once it asks
        ASSERT_TRUE(read_until_question(s, started)) << s.output;
        const std::vector<int> doors = children_of(s.pid);
        ASSERT_EQ(doors.size(), 1u);
        ASSERT_TRUE(time_one_pass(s, doors[0], s.pid, true, relayed)) << s.output;
    }
    std::printf(
        "frames of one pass: door %zu, relayed %zu; median gap: door %.1f ms, relayed "
        "%.1f ms\nprocessor time over the pass: door %.2f ms, relay %.2f ms\n",
        direct.gaps_ms.size() + 1, relayed.gaps_ms.size() + 1, median(direct.gaps_ms),
        median(relayed.gaps_ms), relayed.door_cpu_ms, relayed.relay_cpu_ms);
    // Frames are passed on one by one, not gathered: nearly as many reads as the door's.
    EXPECT_GE(relayed.gaps_ms.size() * 2, direct.gaps_ms.size());
    EXPECT_GT(median(relayed.gaps_ms), 9.0);
    EXPECT_LT(median(relayed.gaps_ms), 60.0);
    EXPECT_LT(relayed.relay_cpu_ms, 10 * relayed.door_cpu_ms + 50);
}

// A terminal smaller than the caller's screen is refused before the visit, with one line that
// names its size, and inside tmux (whose status line takes a row) the fix; the line fits the
// terminal. Nothing is drawn and nothing started.
TEST(SysopTry, ATerminalSmallerThanTheCallersScreenIsRefused) {
    const std::string in_tmux = "TMUX=/tmp/tmux-0/default,1,0", no_tmux = "TMUX";
    struct row {
        unsigned short rows, columns;
        std::string tmux;
        std::string line;
    } const rows[] = {
        {24, 79, in_tmux, "This terminal is 79x24, under 80x24 (tmux: set status off)"},
        {23, 80, in_tmux, "This terminal is 80x23, under 80x24 (tmux: set status off)"},
        {23, 80, no_tmux, "This terminal is 80x23, under 80x24"},
        {20, 60, in_tmux, "This terminal is 60x20, under 80x24"},  // no room for the fix
        {20, 40, no_tmux, "40x20, needs 80x24"},
        {20, 30, no_tmux, "30x20"},  // cut at the terminal's edge
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.columns) + "x" + std::to_string(r.rows) + " " + r.tmux);
        pty_session s;
        ASSERT_TRUE(start_sysop(s, {"try", EXAMPLES}, {r.tmux}, r.rows, r.columns)) << s.failure;
        EXPECT_EQ(wait_status(s), 2);
        const std::string line = "ploven-sysop: try: " + r.line;
        EXPECT_EQ(s.errors, line + "\n");
        EXPECT_LE(line.size(), r.columns);
        EXPECT_EQ(s.output, "");
        EXPECT_TRUE(children_of(s.pid).empty());
    }
}

namespace {

void resize(pty_session& s, sysop_terminal& t, int rows, int columns) {
    t.feed_new(s);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(s.master, TIOCSWINSZ, &size);  // the console gets SIGWINCH
    vterm_set_size(t.vt, rows, columns);
}

}  // namespace

// A terminal that shrinks during the visit shows a notice until it grows back, and the door runs
// on meanwhile; a larger one shows the screen in its top-left corner, the rest on black.
TEST(SysopTry, AShrinkShowsANoticeAndAGrowTheScreenAgain) {
    pty_session s;
    ASSERT_TRUE(start_sysop(s, {"try", EXAMPLES})) << s.failure;
    sysop_terminal t(24, 80, BLACK, WHITE);
    ASSERT_TRUE(read_until_question(s, t)) << s.output << s.errors;

    resize(s, t, 24, 79);
    ASSERT_TRUE(read_until_shown(s, t, [&] { return t.shows("This terminal is 79x24"); }))
        << s.output;
    EXPECT_FALSE(t.shows("Kelvo Stats"));
    ASSERT_TRUE(pty_send(s, "y"));  // the door answers it and draws its screen, unseen
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.feed_new(s);
    EXPECT_TRUE(t.shows("This terminal is 79x24"));
    EXPECT_FALSE(t.shows("press a key"));

    resize(s, t, 30, 100);
    ASSERT_TRUE(read_until_statistics(s, t)) << s.output;
    for (const shown_figure& f : sample_figures(date_on(t)))
        EXPECT_EQ(t.text(f.row - 1, f.column - 1, int(f.text.size())), f.text) << f.text;
    for (int r = 0; r < 30; ++r)
        for (int c = r < 24 ? 80 : 0; c < 100; ++c) {
            SCOPED_TRACE("row " + std::to_string(r + 1) + " column " + std::to_string(c + 1));
            ASSERT_TRUE(t.code_point(r, c) == 0 || t.code_point(r, c) == ' ');
            ASSERT_EQ(t.bg(r, c), palette_rgb(0));
        }
    ASSERT_EQ(kill(s.pid, SIGTERM), 0);  // rather than wait for a pass of the prompt
    EXPECT_EQ(wait_status(s), 128 + SIGTERM) << s.errors;
}

// Inside GNU screen, whose erases are in its own default colours (defbce off, as it comes), the
// terminal past the screen is the palette's black too, as screen draws it on the outer terminal.
TEST(SysopTry, InsideGnuScreenThePlacePastTheScreenIsBlackToo) {
    temp_dir sockets;
    ASSERT_EQ(::chmod(sockets.path.c_str(), 0700), 0);  // screen wants its socket directory so
    pty_session s;
    pty_options options;
    options.env_extra = {"LC_ALL=C.UTF-8",
                         "TERM=xterm-256color",
                         "COLORTERM",
                         "STY",
                         "TMUX",
                         "SCREENDIR=" + sockets.path,
                         "SCREENRC=/dev/null",
                         "SYSSCREENRC=/dev/null"};
    options.rows = 30;
    options.columns = 100;
    ASSERT_TRUE(pty_start(s, {"screen", "-T", "screen", SYSOP, "try", EXAMPLES}, options))
        << s.failure;
    sysop_terminal t(30, 100, BLACK, WHITE);
    ASSERT_TRUE(read_until_shown(
        s, t, [&] { return t.shows("Check your Stats"); }, 10000))
        << s.output << s.errors;
    ASSERT_TRUE(pty_send(s, "y"));
    ASSERT_TRUE(read_until_shown(
        s, t, [&] { return t.shows("press a key"); }, 10000))
        << s.output;
    pty_read_for(s, 300);
    t.feed_new(s);
    for (int r = 0; r < 30; ++r)
        for (int c = r < 24 ? 80 : 0; c < 100; ++c) {
            SCOPED_TRACE("row " + std::to_string(r + 1) + " column " + std::to_string(c + 1));
            ASSERT_EQ(t.bg(r, c), palette_rgb(0)) << "screen's own white";
        }
    ASSERT_TRUE(pty_send(s, "k"));
    EXPECT_EQ(wait_status(s), 0) << s.errors;
}

// A row that reaches column 80 and then ends: a BBS terminal has already wrapped, so the line end
// leaves a row blank; with --wrap deferred it does not.
TEST(SysopTry, TheWrapRuleIsTheSysopsChoice) {
    temp_dir tmp, art;
    const std::string full_row = art.write("ROW.ANS", "\x1b[H" + std::string(80, 'x') + "\nNEXT");
    struct row {
        const char* name;
        std::vector<std::string> wrap;
        int next_row;  // 0-based
    } const rows[] = {
        {"at once, by default", {}, 2},
        {"--wrap at-once", {"--wrap", "at-once"}, 2},
        {"--wrap deferred", {"--wrap=deferred"}, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> args = {"try", "-t", full_row};
        args.insert(args.end(), r.wrap.begin(), r.wrap.end());
        args.push_back(EXAMPLES);
        pty_session s;
        ASSERT_TRUE(start_sysop(s, args, {"TMPDIR=" + tmp.path})) << s.failure;
        sysop_terminal t(24, 80, WHITE, BLACK);
        ASSERT_TRUE(read_until_question(s, t)) << s.output << s.errors;
        ASSERT_TRUE(pty_send(s, "y"));
        ASSERT_TRUE(read_until_shown(s, t, [&] { return t.shows("NEXT"); })) << s.output;
        EXPECT_EQ(t.text(r.next_row, 0, 4), "NEXT");
        ASSERT_EQ(kill(s.pid, SIGTERM), 0);  // rather than wait for a pass of the prompt
        EXPECT_EQ(wait_status(s), 128 + SIGTERM);
    }
}

// The door's queries are the caller's terminal's to answer: the BBS screen answers them to the
// door (whose key wait then takes the answer as a key, as on a caller's line), and the sysop's
// terminal never sees them.
TEST(SysopTry, TheDoorsQueriesAreAnsweredToTheDoorAlone) {
    temp_dir tmp, art;
    const std::string queries = "\x1b[6n\x1b[c";
    const std::string with_query =
        art.write("QUERY.ANS", read_file(EXAMPLES + "PLOVEN.ANS") + queries);
    pty_session s;
    ASSERT_TRUE(start_sysop(s, {"try", "-t", with_query, EXAMPLES}, {"TMPDIR=" + tmp.path}))
        << s.failure;
    sysop_terminal t(24, 80, WHITE, BLACK);
    ASSERT_TRUE(read_until_question(s, t)) << s.output << s.errors;
    ASSERT_TRUE(pty_send(s, "y"));  // and no key after it: the answers end the key wait
    EXPECT_EQ(wait_status(s), 0) << s.output;
    EXPECT_EQ(s.output.find("\x1b[6n"), std::string::npos);
    EXPECT_EQ(s.output.find("\x1b[c"), std::string::npos);
}

// Blink is played as the template's SAUCE record asks: blinking, or with iCE colours a bright
// background, whether the template is the sysop's (-t) or DIR's own, found case-blind.
TEST(SysopTry, TheTemplatesIceFlagMakesBlinkABrightBackground) {
    temp_dir tmp, art, host;
    const auto blinking_on_blue = [](int flags) {
        return "\x1b[H\x1b[5;44mICE\x1b[0m\x1a" + sauce_record(80, 1, flags);
    };
    for (const char* name : {"USER.LST", "dropfile.txt"})
        std::filesystem::copy_file(EXAMPLES + name, host.path + name);
    host.write("ploven.ans", blinking_on_blue(1));
    struct row {
        const char* name;
        std::vector<std::string> args;
        bool blink;
        int background;  // text-mode colour
    } const rows[] = {
        {"-t, iCE colours",
         {"try", "-t", art.write("ICE.ANS", blinking_on_blue(1)), EXAMPLES},
         false,
         9},
        {"-t, no flag",
         {"try", "-t", art.write("BLINK.ANS", blinking_on_blue(0)), EXAMPLES},
         true,
         1},
        {"DIR's ploven.ans, iCE colours", {"try", host.path}, false, 9},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        pty_session s;
        ASSERT_TRUE(start_sysop(s, r.args, {"TMPDIR=" + tmp.path})) << s.failure;
        sysop_terminal t(24, 80, WHITE, BLACK);
        ASSERT_TRUE(read_until_question(s, t)) << s.output << s.errors;
        ASSERT_TRUE(pty_send(s, "y"));
        ASSERT_TRUE(read_until_shown(s, t, [&] { return t.text(0, 0, 3) == "ICE"; })) << s.output;
        EXPECT_EQ(t.bg(0, 0), palette_rgb(r.background));
        EXPECT_EQ(bool(t.cell(0, 0).attrs.blink), r.blink);
        ASSERT_EQ(kill(s.pid, SIGTERM), 0);  // rather than wait for a pass of the prompt
        EXPECT_EQ(wait_status(s), 128 + SIGTERM);
    }
}
