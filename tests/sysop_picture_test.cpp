// `ploven-sysop check --png`: the picture written is decoded, and its cells must show what the BBS
// screen holds there, glyph and colours, after the door's bytes: the figures red, the sample's
// frame bright blue, a blinking background bright with iCE colours, on 80x24 cells whatever the
// bytes; within a memory bound; and writing it replaces nothing but a regular file of its own.
#include <ansilove.h>
#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "screen/screen_facts.h"
#include "screen/screen_file.h"
#include "sysop/bbs/screen.h"
#include "sysop/check_visit.h"
#include "sysop/picture.h"
#include "tests/support/fake_platform.h"
#include "tests/support/sauce_record.h"
#include "tests/support/sysop_support.h"
#include "tests/support/test_env.h"
#include "tests/support/text_mode_rgb.h"

namespace {

constexpr int COLUMNS = 80, ROWS = 24, CELL_HEIGHT = 16;
constexpr int DARK_RED = 4, LIGHT_GREY = 7, BRIGHT_BLUE = 9, BRIGHT_RED = 12;

struct picture {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

bool decode(const std::string& path, picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    p.width = image.width;
    p.height = image.height;
    return png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) != 0;
}

// Whether any pixel of the cell (1-based) has the text-mode colour: a glyph's strokes are its
// foreground, the rest its background.
bool cell_shows(const picture& p, int row, int column, int colour) {
    const unsigned cell_width = p.width / COLUMNS;
    const unsigned want = TEXT_MODE_RGB[colour];
    for (unsigned y = (row - 1) * CELL_HEIGHT; y < unsigned(row) * CELL_HEIGHT; ++y)
        for (unsigned x = (column - 1) * cell_width; x < column * cell_width; ++x) {
            const unsigned char* px = &p.rgb[3 * (y * p.width + x)];
            if (packed_rgb(px[0], px[1], px[2]) == want) return true;
        }
    return false;
}

struct shown {
    int row, column, colour;
    bool present;
};

// The figures' cells, from the screen's one table of them, and the prompt's; then `more`.
std::vector<shown> every_figure_red(const std::vector<shown>& more = {}) {
    std::vector<shown> all;
    for (const stats_cell& cell : STATS_CELLS)
        all.push_back({cell.row, cell.column, DARK_RED, true});
    all.push_back({PROMPT_ROW, PROMPT_COLUMN, DARK_RED, true});
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// A blinking red background at row 2, column 1, under a bright blue corner at row 1. Were the
// SAUCE record sent, its byte 26 would end libansilove's drawing before the figures.
std::string blinking(int sauce_flags) {
    return "\x1b[1;34m\xc9\xcd\xbb\x1b[2;1H\x1b[0;5;41m \x1b[0m\x1a" +
           sauce_record(80, 24, sauce_flags);
}

std::string rows_down(int count) {
    std::string art;
    for (int i = 0; i < count; ++i) art += "x\n";
    return art;
}

void set_clock() {
    fake_reset();
    fake.clock = {1996, 3, 8, 5, 14, 5, 9};
}

}  // namespace

TEST(SysopPicture, TheCallersScreenInItsColoursOnEightyByTwentyFourCells) {
    const std::string sample_path = EXAMPLES + "PLOVEN.ANS";
    // The kilobytes of row 14: the sample's "1207K" ends in column 61, the widest form in 67.
    const int kilobytes_end = 57 + form_of(figure::kilobytes).widest - 1;
    std::vector<shown> sample = every_figure_red({{14, kilobytes_end, DARK_RED, false}});
    for (const auto& [row, column] : {std::pair{1, 1}, {1, 79}, {23, 1}, {23, 79}})
        sample.push_back({row, column, BRIGHT_BLUE, true});
    struct row {
        const char* name;
        std::string file;
        bool from_sample;  // else the template is written alone, and the widest forms shown
        std::vector<shown> cells;
    } rows[] = {
        {"the sample caller", read_file(sample_path), true, sample},
        {"the widest forms", read_file(sample_path), false,
         every_figure_red({{14, kilobytes_end, DARK_RED, true}})},
        {"iCE colours: blink is a bright background", blinking(1), false,
         every_figure_red(
             {{1, 1, BRIGHT_BLUE, true}, {2, 1, BRIGHT_RED, true}, {2, 1, DARK_RED, false}})},
        {"no iCE colours: blink keeps the dark background", blinking(0), false,
         every_figure_red({{2, 1, DARK_RED, true}, {2, 1, BRIGHT_RED, false}})},
        {"rows past 24: the canvas is the screen's", rows_down(30), false,
         every_figure_red({{1, 1, LIGHT_GREY, true}})},
        {"a byte 26 is a glyph, and what follows it is drawn",
         "ab\x1a"
         "cd",
         false, every_figure_red({{1, 1, LIGHT_GREY, true}, {1, 4, LIGHT_GREY, true}})},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        set_clock();
        temp_dir dir;
        picture_options o;
        o.template_path = r.from_sample ? sample_path : dir.write("STATS.ANS", r.file);
        o.png_path = dir.path + "screen.png";
        o.widest = !r.from_sample;
        std::string error;
        ASSERT_TRUE(write_screen_png(o, r.file, error)) << error;
        picture p;
        ASSERT_TRUE(decode(o.png_path, p));
        EXPECT_TRUE(p.width == COLUMNS * 8 || p.width == COLUMNS * 9) << p.width;
        EXPECT_EQ(p.height, unsigned(ROWS * CELL_HEIGHT));
        for (const shown& s : r.cells) {
            SCOPED_TRACE(std::to_string(s.row) + ":" + std::to_string(s.column) + " colour " +
                         std::to_string(s.colour));
            EXPECT_EQ(cell_shows(p, s.row, s.column, s.colour), s.present);
        }
    }
}

TEST(SysopPicture, WhatStopsThePictureIsSaid) {
    temp_dir dir;
    const std::string art = read_file(EXAMPLES + "PLOVEN.ANS");
    ASSERT_EQ(::mkdir((dir.path + "drop").c_str(), 0700), 0);
    dir.write("drop/dropfile.txt", read_file(EXAMPLES + "dropfile.txt"));
    struct row {
        const char* name;
        std::string template_path, png_path;
        bool widest;
        std::string error;
    } rows[] = {
        {"a directory that is not there", EXAMPLES + "PLOVEN.ANS", dir.path + "none/s.png", true,
         "--png: cannot write"},
        {"no sample caller beside the template or installed", dir.path + "STATS.ANS",
         dir.path + "s.png", false, "--png: no sample caller"},
        {"a sample caller without its user file", dir.path + "drop/STATS.ANS", dir.path + "s.png",
         false, "--png: cannot read the sample caller's"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        set_clock();
        picture_options o;
        o.template_path = r.template_path;
        o.png_path = r.png_path;
        o.widest = r.widest;
        std::string error;
        EXPECT_FALSE(write_screen_png(o, art, error));
        EXPECT_EQ(error.rfind(r.error, 0), 0u) << error;
    }
}

// The option on the command: the picture beside the findings, and a failure as status 2.
TEST(SysopPicture, TheCommandWritesThePictureBesideTheFindings) {
    temp_dir dir;
    struct row {
        const char* name;
        std::string args;
        int status;
        std::string out, err;
    } rows[] = {
        {"the sample", "check -q --png " + dir.path + "s.png " + EXAMPLES + "PLOVEN.ANS", 0,
         "holds on a caller's screen", ""},
        {"unwritable", "check --widest --png " + dir.path + "no/s.png " + EXAMPLES + "PLOVEN.ANS",
         2, "", "ploven-sysop: check: --png: cannot write"},
        {"--widest alone", "check --widest", 2, "",
         "ploven-sysop: check: --widest goes with --png"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string out = dir.path + "out", err = dir.path + "err";
        const int raw = std::system(("cd " + dir.path + " && " + test_environment_words() + " " +
                                     SYSOP + " " + r.args + " </dev/null >" + out + " 2>" + err)
                                        .c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), r.status);
        EXPECT_NE(read_file(out).find(r.out), std::string::npos) << read_file(out);
        EXPECT_EQ(read_file(err).rfind(r.err, 0), 0u) << read_file(err);
        if (r.status == 0) {
            picture p;
            EXPECT_TRUE(decode(dir.path + "s.png", p));
            EXPECT_EQ(p.height, unsigned(ROWS * CELL_HEIGHT));
        }
    }
}

namespace {

constexpr int CELL_WIDTH = 8;  // the picture's font is drawn 8 pixels wide
using glyph_mask = std::array<bool, CELL_WIDTH * CELL_HEIGHT>;

bool decode_memory(const unsigned char* png, std::size_t size, picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png, size)) return false;
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    p.width = image.width;
    p.height = image.height;
    return png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) != 0;
}

unsigned pixel(const picture& p, unsigned x, unsigned y) {
    const unsigned char* px = &p.rgb[3 * (y * p.width + x)];
    return unsigned(px[0]) << 16 | unsigned(px[1]) << 8 | px[2];
}

// The strokes of the PC font's glyphs 32 to 254 (127 aside), as libansilove draws them from
// ANSI text, bright white on black, 64 glyphs a line. The control glyphs have none here.
const std::map<int, glyph_mask>& font_masks() {
    static const std::map<int, glyph_mask> masks = [] {
        std::vector<int> glyphs;
        for (int g = 32; g < 255; ++g)
            if (g != 127) glyphs.push_back(g);
        std::string ansi = "\x1b[1;37m";
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            ansi += static_cast<char>(glyphs[i]);
            if (i % 64 == 63) ansi += "\r\n";
        }
        ansilove_ctx ctx;
        ansilove_options options;
        ansilove_init(&ctx, &options);
        ctx.buffer = reinterpret_cast<std::uint8_t*>(ansi.data());
        ctx.length = ansi.size();
        options.columns = COLUMNS;
        options.font = ANSILOVE_FONT_CP437;
        options.bits = CELL_WIDTH;
        std::map<int, glyph_mask> found;
        picture p;
        if (ansilove_ansi(&ctx, &options) == 0 &&
            decode_memory(ctx.png.buffer, static_cast<std::size_t>(ctx.png.length), p))
            for (std::size_t i = 0; i < glyphs.size(); ++i) {
                glyph_mask& m = found[glyphs[i]];
                const unsigned left = CELL_WIDTH * unsigned(i % 64),
                               top = CELL_HEIGHT * unsigned(i / 64);
                for (unsigned y = 0; y < unsigned(CELL_HEIGHT); ++y)
                    for (unsigned x = 0; x < unsigned(CELL_WIDTH); ++x)
                        m[y * CELL_WIDTH + x] = pixel(p, left + x, top + y) == TEXT_MODE_RGB[15];
            }
        ctx.buffer = nullptr;
        ctx.maplen = 0;
        ansilove_clean(&ctx);
        return found;
    }();
    return masks;
}

// The cells of the picture unlike the screen's, the first few named: each pixel is to be the
// cell's foreground where its glyph has a stroke and its background elsewhere (for a control
// glyph, one of the two).
std::string cells_unlike(const picture& p, const bbs_grid& screen) {
    const auto& masks = font_masks();
    std::string named;
    int wrong = 0;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLUMNS; ++c) {
            const bbs_cell& cell = screen[r][c];
            const auto mask = masks.find(cell.glyph == 0 ? ' ' : cell.glyph);
            const unsigned fg = TEXT_MODE_RGB[cell.fg], bg = TEXT_MODE_RGB[cell.bg];
            bool same = true;
            for (int y = 0; y < CELL_HEIGHT; ++y)
                for (int x = 0; x < CELL_WIDTH; ++x) {
                    const unsigned px = pixel(p, c * CELL_WIDTH + x, r * CELL_HEIGHT + y);
                    same &= mask == masks.end()
                                ? px == fg || px == bg
                                : px == (mask->second[y * CELL_WIDTH + x] ? fg : bg);
                }
            if (!same && wrong++ < 5)
                named.append(" ")
                    .append(std::to_string(r + 1))
                    .append(":")
                    .append(std::to_string(c + 1))
                    .append(" (glyph ")
                    .append(std::to_string(cell.glyph))
                    .append(", colours ")
                    .append(std::to_string(cell.fg))
                    .append(" on ")
                    .append(std::to_string(cell.bg))
                    .append(")");
        }
    return wrong == 0 ? "" : std::to_string(wrong) + " cells unlike the screen's:" + named;
}

// The BBS screen after the door's bytes of a visit with the widest figures.
bbs_grid screen_after_visit(const std::string& file) {
    const auto* raw = reinterpret_cast<const unsigned char*>(file.data());
    bbs_screen screen(wrap_rule::at_once, read_sauce_record(raw, file.size()).ice_colours);
    bbs_feed(screen, door_visit_bytes(file));
    return bbs_cells(screen);
}

std::string row_text(const bbs_grid& grid, int row) {
    std::string text;
    for (const bbs_cell& cell : grid[row - 1]) text += static_cast<char>(cell.glyph);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// "line 01" to "line NN", each line in a colour of its own.
std::string numbered_lines(int count) {
    std::string art;
    for (int i = 1; i <= count; ++i)
        art += "\x1b[" + std::to_string(31 + i % 7) + "mline " + (i < 10 ? "0" : "") +
               std::to_string(i) + "\n";
    return art;
}

}  // namespace

// The picture is the screen a caller's BBS terminal shows, cell by cell: a template that scrolls
// shows its last rows, and controls do what the terminal does with them.
TEST(SysopPicture, ThePictureHoldsTheBbsScreensCells) {
    struct row {
        const char* name;
        std::string file;
        std::vector<std::pair<int, std::string>> reads;  // a row's text, as the caller sees it
        std::vector<shown> colours = {};                 // beside the figures' red
    } rows[] = {
        {"a template that scrolls shows its last rows",
         numbered_lines(40),
         {{1, "line 18"}, {22, "line 39"}, {23, "line 40"}}},
        {"BS moves back a cell", "AB\bC", {{1, "AC"}}},
        {"BEL draws nothing", "A\aB", {{1, "AB"}}},
        {"TAB goes to column 9", "A\tB", {{1, "A       B"}}},
        {"ESC 7 saves the cursor, ESC 8 restores it",
         "AB\x1b"
         "7CD\x1b"
         "8E",
         {{1, "ABED"}}},
        {"an OSC string is not text", "A\x1b]0;a title\aB", {{1, "AB"}}},
        {"ECH erases in place", "ABCDE\x1b[1;2H\x1b[2X", {{1, "A  DE"}}},
        {"NUL draws nothing", std::string("A\0B", 3), {{1, "AB"}}},
        {"ESC[99C stops at column 80", "\x1b[99CX", {{1, std::string(79, ' ') + "X"}}},
        {"24-bit colour is left out, as by the BBS screen",
         "\x1b[0;255;0;0tA\x1b[1;0;0;255tB",
         {{1, "AB"}},
         {{1, 1, LIGHT_GREY, true}, {1, 2, LIGHT_GREY, true}}},
        {"the sample", read_file(EXAMPLES + "PLOVEN.ANS"), {}},
        {"iCE colours", blinking(1), {}},
        {"no iCE colours", blinking(0), {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        set_clock();
        temp_dir dir;
        picture_options o;
        o.template_path = dir.write("STATS.ANS", r.file);
        o.png_path = dir.path + "screen.png";
        o.widest = true;
        std::string error;
        ASSERT_TRUE(write_screen_png(o, r.file, error)) << error;
        picture p;
        ASSERT_TRUE(decode(o.png_path, p));
        ASSERT_EQ(p.width, unsigned(COLUMNS * CELL_WIDTH));
        ASSERT_EQ(p.height, unsigned(ROWS * CELL_HEIGHT));
        const bbs_grid screen = screen_after_visit(r.file);
        EXPECT_EQ(cells_unlike(p, screen), "");
        for (const auto& [at, text] : r.reads)
            EXPECT_EQ(row_text(screen, at), text) << "row " << at;
        for (const shown& s : every_figure_red(r.colours)) {
            SCOPED_TRACE(std::to_string(s.row) + ":" + std::to_string(s.column));
            EXPECT_EQ(cell_shows(p, s.row, s.column, s.colour), s.present);
        }
    }
}

namespace {

struct ran {
    int status = -1;  // the exit status; -1 when ended by a signal
    int signal = 0;
    std::string err;
};

// `ploven-sysop ARGS` run in `dir` with the tests' environment and no input, standard output
// and error kept apart from `dir`, under `limit` of `resource` when one is given. A run that
// hangs is ended by an alarm.
ran run_sysop_in(const std::string& dir, const std::vector<std::string>& args, int resource = -1,
                 rlim_t limit = RLIM_INFINITY) {
    temp_dir logs;
    const std::string out = logs.path + "out", err = logs.path + "err";
    std::vector<std::string> env = test_environment();
    std::vector<char*> argv{const_cast<char*>(SYSOP.c_str())}, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit bound{limit, limit};
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
            ::chdir(dir.c_str()) != 0 || (resource >= 0 && ::setrlimit(resource, &bound) != 0))
            ::_exit(127);
        ::alarm(60);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ran r;
    int raw = 0;
    if (pid < 0 || ::waitpid(pid, &raw, 0) != pid) return r;
    if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) r.signal = WTERMSIG(raw);
    r.err = read_file(err);
    return r;
}

// 64 MiB, the largest template, that stays on the screen's rows: 1 KiB pieces, each a cursor
// home and 14 rows of text.
std::string largest_template() {
    std::string piece = "\x1b[H";
    for (int i = 0; i < 14; ++i) piece += std::string(71, 'x') + "\n";
    piece.resize(1024, ' ');
    std::string all;
    all.reserve(64u << 20);
    while (all.size() < (64u << 20)) all += piece;
    return all;
}

}  // namespace

// The picture takes the memory of the screen, not of the rows the text reaches or the bytes it
// holds: under an address-space limit of 256 MiB the largest template and a move to row 62000
// are drawn.
TEST(SysopPicture, ItsMemoryIsBoundedWhateverTheTemplate) {
    struct row {
        const char* name;
        std::string file;
        shown cell;
    } rows[] = {
        {"a move to row 62000", "\x1b[62000HA", {24, 1, LIGHT_GREY, true}},
        {"the largest template", largest_template(), {14, 71, LIGHT_GREY, true}},
    };
    // The sanitizers' runtime reserves terabytes of address space for its shadow at start: there
    // the limit would stop the console before it began, and the build without them holds it.
    const rlim_t address_space = PLOVEN_SANITIZED ? RLIM_INFINITY : rlim_t{256} << 20;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Under a user-mode emulator the sanitized console takes minutes over the largest
        // template: the build without sanitizers draws it there, and every native run both.
        if (PLOVEN_SANITIZED && machine_emulated() && r.file.size() > 1024) {
            std::printf("skipped under the emulator, sanitized: %s\n", r.name);
            continue;
        }
        temp_dir dir;
        dir.write("STATS.ANS", r.file);
        const ran run =
            run_sysop_in(dir.path, {"check", "-q", "--widest", "--png", "s.png", "STATS.ANS"},
                         RLIMIT_AS, address_space);
        EXPECT_EQ(run.signal, 0);
        EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << " " << run.err;
        EXPECT_EQ(run.err, "");
        picture p;
        ASSERT_TRUE(decode(dir.path + "s.png", p));
        ASSERT_EQ(p.height, unsigned(ROWS * CELL_HEIGHT));
        EXPECT_TRUE(cell_shows(p, r.cell.row, r.cell.column, r.cell.colour));
    }
}

namespace {

// What a directory holds, entry by entry: a file's kind and, for a regular file, its bytes (a
// PNG picture as "a picture"), a link's text, a device's number.
std::map<std::string, std::string> holdings(const std::string& dir) {
    std::map<std::string, std::string> all;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return all;
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        std::string& what = all[name];
        if (::lstat((dir + name).c_str(), &st) != 0) {
            what = "gone";
        } else if (S_ISREG(st.st_mode)) {
            const std::string bytes = read_file(dir + name);
            what = bytes.rfind("\x89PNG", 0) == 0 ? "a picture" : "file " + bytes;
        } else if (S_ISLNK(st.st_mode)) {
            char to[256] = {};
            what = "link to " +
                   std::string(to, std::max<ssize_t>(
                                       ::readlink((dir + name).c_str(), to, sizeof to - 1), 0));
        } else if (S_ISFIFO(st.st_mode)) {
            what = "a FIFO";
        } else if (S_ISDIR(st.st_mode)) {
            what = "a directory";
        } else {
            what = "a device " + std::to_string(st.st_rdev);
        }
    }
    ::closedir(d);
    return all;
}

}  // namespace

// Writing the picture replaces only a regular file that this run does not read, and only when
// the picture is whole; anything else is refused with status 2, the directory left as it was.
TEST(SysopPicture, WritingThePictureLosesNothing) {
    struct row {
        const char* name;
        std::function<bool(const std::string& dir)> make;  // what the picture's name names
        std::string target;
        std::vector<std::string> options;  // before --png
        std::string template_name;         // empty: PLOVEN.ANS, found as the door finds it
        int status;
        std::string becomes_picture;  // the entry that holds the picture after; empty: none
        rlim_t file_size = RLIM_INFINITY;
        bool needs_root = false;
    };
    const auto nothing = [](const std::string&) { return true; };
    const auto link_to = [](const char* to, const char* name) {
        return [=](const std::string& dir) { return ::symlink(to, (dir + name).c_str()) == 0; };
    };
    const row rows[] = {
        {"a new file", nothing, "new.png", {}, "STATS.ANS", 0, "new.png"},
        {"an older picture, replaced", nothing, "old.png", {}, "STATS.ANS", 0, "old.png"},
        {"a link to a file: the file is replaced, the link kept",
         link_to("old.png", "l.png"),
         "l.png",
         {},
         "STATS.ANS",
         0,
         "old.png"},
        {"a link to nothing", link_to("none.png", "l.png"), "l.png", {}, "STATS.ANS", 2, ""},
        {"a link to the template", link_to("STATS.ANS", "l.png"), "l.png", {}, "STATS.ANS", 2, ""},
        {"the template itself", nothing, "STATS.ANS", {}, "STATS.ANS", 2, ""},
        {"another name of the template",
         [](const std::string& dir) {
             return ::link((dir + "STATS.ANS").c_str(), (dir + "h.png").c_str()) == 0;
         },
         "h.png",
         {},
         "STATS.ANS",
         2,
         ""},
        {"the template the door finds by default", nothing, "PLOVEN.ANS", {}, "", 2, ""},
        {"a new name the door would find as its template", nothing, "Ploven.Ans", {}, "", 2, ""},
        {"the sample caller's drop file", nothing, "dropfile.txt", {}, "STATS.ANS", 2, ""},
        {"the sample caller's user file", nothing, "USER.LST", {}, "STATS.ANS", 2, ""},
        {"a FIFO",
         [](const std::string& dir) { return ::mkfifo((dir + "f.png").c_str(), 0600) == 0; },
         "f.png",
         {},
         "STATS.ANS",
         2,
         ""},
        {"a directory",
         [](const std::string& dir) { return ::mkdir((dir + "d.png").c_str(), 0700) == 0; },
         "d.png",
         {},
         "STATS.ANS",
         2,
         ""},
        {"a device node",
         [](const std::string& dir) {
             return ::mknod((dir + "n.png").c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0;
         },
         "n.png",
         {},
         "STATS.ANS",
         2,
         "",
         RLIM_INFINITY,
         true},
        {"a full disk: the older picture stays", nothing, "old.png", {}, "STATS.ANS", 2, "", 2048},
        {"an unknown charset: nothing is written",
         nothing,
         "new.png",
         {"--charset", "UTF-16"},
         "STATS.ANS",
         2,
         ""},
    };
    const std::string art = read_file(EXAMPLES + "PLOVEN.ANS");
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.needs_root && ::geteuid() != 0) continue;  // only root makes device nodes
        // A user-mode emulator under the sanitizers' runtime ends the console by SIGXFSZ, which
        // it ignores while it writes: the build without sanitizers holds the limit there.
        if (PLOVEN_SANITIZED && machine_emulated() && r.file_size != RLIM_INFINITY) {
            std::printf("skipped under the emulator, sanitized: %s\n", r.name);
            continue;
        }
        temp_dir dir;
        dir.write("STATS.ANS", art);
        dir.write("PLOVEN.ANS", art);
        dir.write("dropfile.txt", read_file(EXAMPLES + "dropfile.txt"));
        dir.write("USER.LST", read_file(EXAMPLES + "USER.LST"));
        dir.write("old.png", "an older picture");
        ASSERT_TRUE(r.make(dir.path));
        std::map<std::string, std::string> expected = holdings(dir.path);
        if (!r.becomes_picture.empty()) expected[r.becomes_picture] = "a picture";
        std::vector<std::string> args{"check", "-q"};
        args.insert(args.end(), r.options.begin(), r.options.end());
        args.insert(args.end(), {"--png", r.target});
        if (!r.template_name.empty()) args.push_back(r.template_name);
        const ran run = run_sysop_in(dir.path, args,
                                     r.file_size == RLIM_INFINITY ? -1 : RLIMIT_FSIZE, r.file_size);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, r.status) << run.err;
        EXPECT_EQ(holdings(dir.path), expected);
        if (r.status == 2) {
            EXPECT_EQ(run.err.rfind("ploven-sysop: check: ", 0), 0u) << run.err;
        }
    }
}
