// The set-up of `ploven-sysop try`: the sample directory, the door beside the console or on the
// PATH, the drop file and the template checked before the visit, and the scratch copy of DIR
// that a template of the sysop's is shown from.
#include "sysop/try.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/files.h"
#include "screen/screen_facts.h"
#include "screen/screen_file.h"
#include "sysop/charset_choice.h"
#include "sysop/door_files.h"
#include "sysop/exit_status.h"
#include "sysop/samples.h"
#include "sysop/shown_name.h"
#include "sysop/try_endings.h"
#include "sysop/try_relay.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view REFUSAL_START = "ploven-sysop: try: ";

int bad_input(const std::string& line) {
    std::fprintf(stderr, "%s%s\n", std::string(REFUSAL_START).c_str(), line.c_str());
    return STATUS_CANNOT_RUN;
}

std::string error_text() { return std::strerror(errno); }

// The installed samples, when they are there; else `tried` names where they were looked for.
bool sample_directory(std::string& dir, std::string& tried) {
    const fs::path installed = installed_samples();
    std::error_code ec;
    if (fs::is_directory(installed, ec)) {
        dir = installed.string();
        return true;
    }
    tried = installed.string();
    return false;
}

// The ploven beside this program (which must then be runnable), else the first runnable one in
// an absolute directory of the PATH. The door runs in DIR, so a relative entry (".", or an empty
// one) would name DIR's own ploven there: a door found only through one is refused. `door` is
// always an absolute name.
bool find_door(std::string& door, std::string& error) {
    const fs::path beside = own_directory() / "ploven";
    if (regular_file(beside)) {
        door = beside.string();
        return true;
    }
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "";
    std::string relative_entry;
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string entry = dirs.substr(at, end - at);
        at = end + 1;
        const fs::path candidate = fs::path(entry.empty() ? "." : entry) / "ploven";
        if (!regular_file(candidate) || ::access(candidate.c_str(), X_OK) != 0) continue;
        if (!candidate.is_absolute()) {
            if (relative_entry.empty())
                relative_entry = std::string("\"") + shown_name(entry) + "\"";
            continue;
        }
        door = candidate.lexically_normal().string();
        return true;
    }
    if (!relative_entry.empty()) {
        error = "the only ploven on the PATH is found through its relative entry " +
                relative_entry +
                ", which would name another file once the door runs in DIR; put the door's "
                "directory on the PATH as an absolute name";
        return false;
    }
    error = "no ploven to run: tried " + shown_name(beside.string()) + " and the PATH (" +
            shown_name(dirs) + ")";
    return false;
}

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

// The visit runs here when the sysop brings a template: DIR's entries as links, the template
// copied in as PLOVEN.ANS. DIR itself is never written to.
bool make_scratch(const std::string& dir, const std::string& art, std::string& scratch,
                  std::string& error) {
    // An empty TMPDIR is no setting at all, as for the shell's own tools, not the root.
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = tmpdir && *tmpdir ? tmpdir : "/tmp";
    std::error_code absolute_ec;
    pattern = fs::absolute(pattern, absolute_ec).string() + "/ploven-try.XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error = "cannot make a scratch directory " + shown_name(pattern) + ": " + error_text();
        return false;
    }
    scratch = pattern;
    std::error_code ec;
    const fs::path from = fs::absolute(dir, ec);
    for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
        const std::string name = e.path().filename().string();
        if (strcasecmp(name.c_str(), SCREEN_FILE) == 0) continue;
        std::error_code link_ec;
        fs::create_symlink(e.path(), fs::path(scratch) / name, link_ec);
    }
    std::ofstream copy(fs::path(scratch) / SCREEN_FILE, std::ios::binary);
    copy.write(art.data(), static_cast<std::streamsize>(art.size()));
    copy.close();
    if (ec || !copy) {
        error = "cannot set up the scratch directory " + shown_name(scratch);
        return false;
    }
    return true;
}

void remove_scratch(const std::string& scratch) {
    std::error_code ec;
    if (!scratch.empty()) fs::remove_all(scratch, ec);  // removes the links, not what they name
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
