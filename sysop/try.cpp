// The set-up of `ploven-sysop try`: the terminal, the sample directory, the drop file, the
// template and the door checked before the visit (found by sysop/try_find.h), the scratch copy
// made (sysop/try_scratch.h), then the relay run and its end reported.
#include "sysop/try.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "screen/screen_facts.h"
#include "screen/screen_file.h"
#include "sysop/charset_choice.h"
#include "sysop/door_files.h"
#include "sysop/exit_status.h"
#include "sysop/shown_name.h"
#include "sysop/try_endings.h"
#include "sysop/try_find.h"
#include "sysop/try_relay.h"
#include "sysop/try_scratch.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view REFUSAL_START = "ploven-sysop: try: ";

int bad_input(const std::string& line) {
    std::fprintf(stderr, "%s%s\n", std::string(REFUSAL_START).c_str(), line.c_str());
    return STATUS_CANNOT_RUN;
}

std::string error_text() { return std::strerror(errno); }

// Opened and closed again without reading, exactly as the door opens its drop file.
bool openable_by_door(const std::string& path) {
    host_file* file = file_open_as_named(path.c_str());
    file_close(file);
    return file != nullptr;
}

bool readable_directory(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return ::access(dir.c_str(), R_OK | X_OK) == 0;
}

// The caller's screen is 80x24: a smaller terminal would show part of it, so it is refused, on
// one line that fits the terminal. tmux's status line is the usual cause of a row short: inside
// tmux the line says so, where there is room for it.
bool terminal_fits_screen(std::string& error) {
    int rows = SCREEN_HEIGHT, columns = SCREEN_WIDTH;
    if (!terminal_size(rows, columns) || terminal_fits(rows, columns)) return true;
    const auto fits = [&](const std::string& line) {
        return REFUSAL_START.size() + line.size() <= static_cast<std::size_t>(columns);
    };
    const char* tmux = std::getenv("TMUX");
    const std::string notice = size_notice(rows, columns);
    // The longest that fits, else the last cut at the terminal's edge.
    const std::string lines[] = {
        tmux && *tmux ? notice + " (tmux: set status off)" : notice,
        notice,
        short_size_notice(rows, columns),
        std::to_string(columns) + "x" + std::to_string(rows),
    };
    for (const std::string& line : lines) {
        error = line;
        if (fits(line)) return false;
    }
    error.resize(std::max<int>(columns - int(REFUSAL_START.size()), 0));
    return false;
}

void report_end(const door_end& end) {
    report_line(std::string("ploven ended ") + (end.signalled ? "by signal " : "with status ") +
                std::to_string(end.number));
}

}  // namespace

int run_try(const try_options& o) {
    take_signals();
    if (!::isatty(STDIN_FILENO)) return bad_input("standard input is not a terminal");
    if (!::isatty(STDOUT_FILENO)) return bad_input("standard output is not a terminal");
    std::string error;
    if (!terminal_fits_screen(error)) return bad_input(error);

    // Every name is made absolute here, once: the door runs in DIR or in the scratch copy.
    std::string dir = o.dir, tried;
    if (dir.empty() && !sample_directory(dir, tried))
        return bad_input("no sample directory at " + shown_name(tried) +
                         "; name one, such as examples in the source tree");
    if (!readable_directory(dir))
        return bad_input("cannot read the directory " + shown_name(dir) + ": " + error_text());
    std::error_code ec;
    dir = fs::absolute(dir, ec).string();
    const std::string drop_path = (fs::path(dir) / o.dropfile).string();
    if (!openable_by_door(drop_path))
        return bad_input("cannot read the drop file " + shown_name(drop_path) + ": " +
                         why_unreadable(drop_path));
    std::string art;
    if (!o.template_path.empty() && !read_template_file(o.template_path, "try", art, error))
        return bad_input(error);
    std::string door;
    if (!find_door(door, error)) return bad_input(error);
    if (::access(door.c_str(), X_OK) != 0)
        return bad_input("cannot run " + shown_name(door) + ": " + error_text());

    // The terminal is asked nothing here: only once the door runs, just before the first frame.
    charset_table charset, eight_bit;
    bool ask = false;
    if (!choose_charsets(o.charset, charset, eight_bit, ask, error)) return bad_input(error);

    std::string scratch;
    if (!o.template_path.empty() && !make_scratch(dir, art, scratch, error)) {
        remove_scratch(scratch);
        return bad_input(error);
    }
    // The screen plays blink as the template the door shows asks: the sysop's, or DIR's own.
    const bool ice =
        o.template_path.empty()
            ? template_asks_ice((fs::path(dir) / SCREEN_FILE).string())
            : read_sauce_record(reinterpret_cast<const unsigned char*>(art.data()), art.size())
                  .ice_colours;
    door_end end;
    door_run run;
    run.door = door;
    run.dir = scratch.empty() ? dir : scratch;
    run.args = {drop_path};
    run.charset = &charset;
    run.eight_bit = ask ? &eight_bit : nullptr;
    run.wrap = o.wrap;
    run.depth = colour_depth_from_env();
    run.erases_in_background = erases_in_background_from_env();
    run.ice = ice;
    const bool ran = !ending_signal() && relay_door(run, end, error);
    remove_scratch(scratch);
    if (ran) report_end(end);
    if (const int sig = ending_signal()) end_by(sig);
    if (!ran) return bad_input(error);
    return exit_status(end);
}
