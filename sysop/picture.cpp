// The caller's screen as a PNG: the BBS screen's cells after the visit's bytes, with the figures
// of the sample caller made by the door's own code, drawn by libansilove in the PC's font and
// palette, and written so that no file is lost.
#include "sysop/picture.h"

#include <ansilove.h>
#include <dlfcn.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "hostdata/drop_file.h"
#include "hostdata/user_record.h"
#include "platform/clock.h"
#include "screen/overlay.h"
#include "screen/screen_file.h"
#include "sysop/bbs/cell.h"
#include "sysop/check_visit.h"
#include "sysop/picture_file.h"
#include "sysop/samples.h"
#include "sysop/shown_name.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* SAMPLE_DROP_FILE = "dropfile.txt";
constexpr int PICTURE_WIDTH = SCREEN_WIDTH * PICTURE_CELL_WIDTH;
constexpr int PICTURE_HEIGHT = SCREEN_HEIGHT * PICTURE_CELL_HEIGHT;

// The sample caller: the drop file beside the template (as in the samples' own directory), else
// that of the installed samples, share/ploven.
bool sample_drop_file(const std::string& template_path, fs::path& found, std::string& error) {
    const fs::path beside =
        fs::path(template_path.empty() ? "x" : template_path).parent_path() / SAMPLE_DROP_FILE;
    const fs::path installed = installed_samples() / SAMPLE_DROP_FILE;
    for (const fs::path& p : {beside, installed})
        if (regular_file(p)) {
            found = p;
            return true;
        }
    error = "--png: no sample caller: neither " + shown_name(beside.string()) + " nor " +
            shown_name(installed.string()) + " is there; --widest shows the widest figures";
    return false;
}

// The sample caller as the door reads them: its data directory from where the door would run,
// the drop file's own directory.
struct sample_caller {
    caller_data caller{};
    user_record record{};
    std::optional<local_time> now;
};

bool read_sample_caller(const fs::path& drop_file, sample_caller& sample, std::string& error) {
    caller_data& caller = sample.caller;
    if (!read_caller_data(drop_file.c_str(), caller)) {
        error = "--png: cannot read the sample caller's " + shown_name(drop_file.string());
        return false;
    }
    std::string dir = caller.data_dir;
    if (!fs::path(dir).is_absolute()) dir = (drop_file.parent_path() / dir).string();
    if (dir.size() >= sizeof caller.data_dir) {
        error = "--png: the sample caller's data directory is too long: " + shown_name(dir);
        return false;
    }
    std::memcpy(caller.data_dir, dir.c_str(), dir.size() + 1);
    if (!read_user_record(caller, sample.record)) {
        error =
            "--png: cannot read the sample caller's " + shown_name(dir + std::string(USER_FILE));
        return false;
    }
    local_time clock{};
    if (local_now(clock)) sample.now = clock;
    return true;
}

// libansilove, loaded the first time a picture is drawn (PLOVEN_ANSILOVE_SONAME, the library's
// name at build time). Linked in, it would bring libgd and its image libraries, some fifty of
// them, into every run of the console, and their initialisers would run before main whether a
// picture is asked for or not. Once loaded it stays, as a linked library would.
struct ansilove_calls {
    decltype(&ansilove_init) init = nullptr;
    decltype(&ansilove_binary) binary = nullptr;
    decltype(&ansilove_error) error = nullptr;
    decltype(&ansilove_clean) clean = nullptr;
};

template <class Call>
bool find_call(void* library, const char* name, Call& call, std::string& error) {
    call = reinterpret_cast<Call>(dlsym(library, name));
    if (!call) error = std::string("--png: libansilove has no ") + name;
    return call != nullptr;
}

bool load_ansilove(ansilove_calls& calls, std::string& error) {
    static void* const library = dlopen(PLOVEN_ANSILOVE_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        error =
            std::string("--png: cannot load libansilove: ") + (why ? why : PLOVEN_ANSILOVE_SONAME);
        return false;
    }
    return find_call(library, "ansilove_init", calls.init, error) &&
           find_call(library, "ansilove_binary", calls.binary, error) &&
           find_call(library, "ansilove_error", calls.error, error) &&
           find_call(library, "ansilove_clean", calls.clean, error);
}

// The cells in libansilove's binary form, a glyph and an attribute byte each (the foreground in
// the low four bits, the background in the high four), drawn in the PC font: a canvas of exactly
// the screen's cells. iCE colours where a cell's background is bright, as only iCE gives one.
bool draw(const bbs_grid& cells, std::string& png, std::string& error) {
    ansilove_calls ansilove;
    if (!load_ansilove(ansilove, error)) return false;
    std::string rendition;
    rendition.reserve(2 * SCREEN_WIDTH * SCREEN_HEIGHT);
    bool bright = false;
    for (const auto& row : cells)
        for (const bbs_cell& cell : row) {
            rendition += static_cast<char>(cell.glyph);
            rendition += static_cast<char>(cell.fg | cell.bg << 4);
            bright |= cell.bg > 7;
        }
    ansilove_ctx ctx;
    ansilove_options options;
    ansilove.init(&ctx, &options);
    ctx.buffer = reinterpret_cast<std::uint8_t*>(rendition.data());
    ctx.length = rendition.size();
    options.columns = SCREEN_WIDTH;
    options.font = ANSILOVE_FONT_CP437;
    options.bits = PICTURE_CELL_WIDTH;
    options.icecolors = bright;
    const bool drawn = ansilove.binary(&ctx, &options) == 0;
    if (drawn)
        png.assign(reinterpret_cast<const char*>(ctx.png.buffer),
                   static_cast<std::size_t>(ctx.png.length));
    else
        error = std::string("--png: libansilove cannot draw the screen: ") + ansilove.error(&ctx);
    ctx.buffer = nullptr;  // ours, not a mapped file of libansilove's
    ctx.maplen = 0;
    ansilove.clean(&ctx);
    return drawn;
}

// libansilove's canvas is to be the screen's, pixel for pixel.
bool sized_as_screen(const std::string& png, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const bool read = png_image_begin_read_from_memory(&image, png.data(), png.size()) != 0;
    const bool sized = read && image.width == PICTURE_WIDTH && image.height == PICTURE_HEIGHT;
    if (!sized)
        error = read
                    ? "--png: libansilove's picture is " + std::to_string(image.width) + "x" +
                          std::to_string(image.height) + " pixels, not the screen's " +
                          std::to_string(PICTURE_WIDTH) + "x" + std::to_string(PICTURE_HEIGHT)
                    : std::string("--png: libansilove's picture does not decode: ") + image.message;
    png_image_free(&image);
    return sized;
}

}  // namespace

bool write_screen_png(const picture_options& options, std::string_view file, std::string& error) {
    std::vector<read_file> reads{
        {options.template_path.empty() ? SCREEN_FILE : options.template_path, "the template"}};
    sample_caller sample;
    if (!options.widest) {
        fs::path drop_file;
        if (!sample_drop_file(options.template_path, drop_file, error) ||
            !read_sample_caller(drop_file, sample, error))
            return false;
        reads.push_back({drop_file.string(), "the sample caller's drop file"});
        reads.push_back({std::string(sample.caller.data_dir) + std::string(USER_FILE),
                         "the sample caller's user file"});
    }
    picture_target target;
    if (!choose_picture_target(options.png_path, reads, target, error)) return false;
    bbs_grid cells;
    if (options.widest) {
        cells = door_visit_screen(file);
    } else {
        // The figures in the door's order, which the room between them follows.
        figure_room room;
        cells = door_visit_screen(file, [&](const stats_cell& cell) {
            return std::string(figure_text(cell, sample.caller, sample.record, sample.now, room));
        });
    }
    std::string png;
    return draw(cells, png, error) && sized_as_screen(png, error) &&
           write_picture_file(target, png, error);
}
