// The caller's screen as a PNG: the figures of the sample caller made by the door's own code,
// the visit's bytes drawn by libansilove, and its canvas cut (or filled out) to the 80x24 cells
// a caller's screen has, through libpng.
#include "sysop/picture.h"

#include <ansilove.h>
#include <png.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "hostdata/drop_file.h"
#include "hostdata/user_record.h"
#include "platform/clock.h"
#include "screen/overlay.h"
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

// libansilove's picture of the bytes: a PNG as wide as 80 columns and as high as the rows they
// reach. A clear screen starts the canvas anew; the cursor moves as a BBS terminal's.
bool draw(const std::string& bytes, bool ice, std::string& png, std::string& error) {
    ansilove_ctx ctx;
    ansilove_options options;
    ansilove_init(&ctx, &options);
    ctx.buffer = reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data()));
    ctx.length = bytes.size();
    options.columns = SCREEN_WIDTH;
    options.font = ANSILOVE_FONT_CP437;
    options.bits = PICTURE_CELL_WIDTH;
    options.icecolors = ice;
    const bool drawn = ansilove_ansi(&ctx, &options) == 0;
    if (drawn)
        png.assign(reinterpret_cast<const char*>(ctx.png.buffer),
                   static_cast<std::size_t>(ctx.png.length));
    else
        error = std::string("--png: libansilove cannot draw the screen: ") + ansilove_error(&ctx);
    ctx.buffer = nullptr;  // ours, not a mapped file of libansilove's
    ctx.maplen = 0;
    ansilove_clean(&ctx);
    return drawn;
}

// The picture cut to the screen's 24 rows (text past them, which scrolls a caller's screen,
// lengthens libansilove's canvas), or filled out with black to them, and written as RGB.
bool write_screen_sized(const std::string& png, const std::string& path, std::string& error) {
    png_image in{};
    in.version = PNG_IMAGE_VERSION;
    std::vector<png_byte> drawn;
    bool read = png_image_begin_read_from_memory(&in, png.data(), png.size()) != 0;
    if (read) {
        in.format = PNG_FORMAT_RGB;
        drawn.resize(PNG_IMAGE_SIZE(in));
        read = png_image_finish_read(&in, nullptr, drawn.data(), 0, nullptr) != 0;
    }
    if (!read) {
        error = std::string("--png: libansilove's picture does not decode: ") + in.message;
        png_image_free(&in);
        return false;
    }
    constexpr std::size_t ROW_BYTES = 3 * PICTURE_WIDTH;
    std::vector<png_byte> screen(ROW_BYTES * PICTURE_HEIGHT, 0);
    const std::size_t stride = PNG_IMAGE_ROW_STRIDE(in);
    const std::size_t width = std::min<std::size_t>(stride, ROW_BYTES);
    for (std::size_t y = 0; y < std::min<std::size_t>(in.height, PICTURE_HEIGHT); ++y)
        std::memcpy(&screen[y * ROW_BYTES], &drawn[y * stride], width);
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = PICTURE_WIDTH;
    out.height = PICTURE_HEIGHT;
    out.format = PNG_FORMAT_RGB;
    errno = 0;
    if (png_image_write_to_file(&out, path.c_str(), 0, screen.data(), ROW_BYTES, nullptr) != 0)
        return true;
    error = "--png: cannot write " + shown_name(path) + ": " +
            (errno != 0 ? std::strerror(errno) : out.message);
    return false;
}

}  // namespace

bool write_screen_png(const check_options& options, std::string_view file, std::string& error) {
    std::string bytes;
    if (options.widest) {
        bytes = door_visit_bytes(file);
    } else {
        fs::path drop_file;
        sample_caller sample;
        if (!sample_drop_file(options.template_path, drop_file, error) ||
            !read_sample_caller(drop_file, sample, error))
            return false;
        // The figures in the door's order, which the room between them follows.
        figure_room room;
        bytes = door_visit_bytes(file, [&](const stats_cell& cell) {
            return std::string(figure_text(cell, sample.caller, sample.record, sample.now, room));
        });
    }
    const auto* raw = reinterpret_cast<const unsigned char*>(file.data());
    const bool ice = read_sauce_record(raw, file.size()).ice_colours;
    std::string png;
    return draw(bytes, ice, png, error) && write_screen_sized(png, options.png_path, error);
}
