// `ploven-sysop check --png`: the picture written is decoded, and its cells must show the colours
// a caller's screen shows there: the figures red, the sample's frame bright blue, a blinking
// background bright with iCE colours, on a canvas of the screen's 80x24 cells whatever the bytes.
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "screen/screen_facts.h"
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
        {"rows past 24: the canvas is cut to the screen", rows_down(30), false,
         every_figure_red({{1, 1, LIGHT_GREY, true}})},
        {"a byte 26 ends libansilove's drawing: the canvas is filled out",
         "ab\x1a"
         "cd",
         false,
         {{1, 1, LIGHT_GREY, true}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        set_clock();
        temp_dir dir;
        check_options o;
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
        check_options o;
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
