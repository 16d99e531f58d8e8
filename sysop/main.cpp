// ploven-sysop, the sysop's console: `try` runs a visit of the door on the sysop's own terminal
// as a host would, `check` tells whether a template will hold on a caller's screen.
#include <fcntl.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "screen/screen_file.h"
#include "sysop/check.h"
#include "sysop/relay.h"

namespace {

namespace fs = std::filesystem;

constexpr int STATUS_BAD_INPUT = 2;
constexpr const char* DEFAULT_DROPFILE = "dropfile.txt";
constexpr const char* USAGE =
    "usage: ploven-sysop try [-t TEMPLATE] [--charset NAME] [DIR [DROPFILE]]\n"
    "       ploven-sysop check [-q] [--charset NAME] [TEMPLATE]\n";

int bad_input(const std::string& line) {
    std::fprintf(stderr, "ploven-sysop: %s\n", line.c_str());
    return STATUS_BAD_INPUT;
}

int usage_error(const std::string& line) {
    std::fprintf(stderr, "ploven-sysop: %s\n%s", line.c_str(), USAGE);
    return STATUS_BAD_INPUT;
}

std::string error_text() { return std::strerror(errno); }

fs::path own_directory() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

// The build tree's CMake cache names the source tree, whose examples/ is the sample directory.
fs::path source_tree(const fs::path& build) {
    std::ifstream cache(build / "CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
        if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
    return {};
}

// share/ploven of the installation, or examples/ when this runs from the build tree.
bool sample_directory(std::string& dir, std::string& tried) {
    const fs::path own = own_directory();
    std::vector<fs::path> candidates = {(own.parent_path() / "share" / "ploven")};
    if (const fs::path source = source_tree(own); !source.empty())
        candidates.push_back(source / "examples");
    for (const fs::path& c : candidates) {
        std::error_code ec;
        if (fs::is_directory(c, ec)) {
            dir = c.lexically_normal().string();
            return true;
        }
        tried += (tried.empty() ? "" : " and ") + c.lexically_normal().string();
    }
    return false;
}

bool regular_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The ploven beside this program (which must then be runnable), else the first runnable one on
// the PATH, as a shell would find it.
bool find_door(std::string& door, std::string& tried) {
    const fs::path beside = own_directory() / "ploven";
    tried = beside.string();
    if (regular_file(beside)) {
        door = beside.string();
        return true;
    }
    const char* path = std::getenv("PATH");
    tried += std::string(" and the PATH (") + (path ? path : "") + ")";
    std::string dirs = path ? path : "";
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const fs::path candidate = fs::path(at == end ? "." : dirs.substr(at, end - at)) / "ploven";
        if (regular_file(candidate) && ::access(candidate.c_str(), X_OK) == 0) {
            door = candidate.string();
            return true;
        }
        at = end + 1;
    }
    return false;
}

// A regular file's bytes, read as the door reads its template; false with errno set when it
// cannot be opened (a directory, a FIFO or a device included).
bool read_whole(const std::string& path, std::string& bytes) {
    host_file* file = file_open_as_named(path.c_str());
    if (!file) return false;
    bytes.resize(file_size(*file));
    bytes.resize(file_read(*file, bytes.data(), bytes.size()));
    file_close(file);
    return true;
}

// Opened and closed again without reading: the door is the one to read it (a FIFO included).
bool readable_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool directory = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    if (directory) errno = EISDIR;
    return !directory;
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

struct try_options {
    std::string template_path;
    std::string charset;
    std::string dir;
    std::string dropfile = DEFAULT_DROPFILE;
};

// `--charset NAME` or `--charset=NAME`; true when args[i] was it (i then moves past NAME).
bool charset_option(const std::vector<std::string>& args, std::size_t& i, std::string& name,
                    std::string& error) {
    const std::string& a = args[i];
    if (a.rfind("--charset=", 0) == 0) {
        name = a.substr(10);
    } else if (a == "--charset") {
        if (i + 1 >= args.size())
            error = "--charset needs a name";
        else
            name = args[++i];
    } else {
        return false;
    }
    if (error.empty() && name.empty()) error = "--charset needs a name";
    return true;
}

bool parse_try(const std::vector<std::string>& args, try_options& o, std::string& error) {
    std::vector<std::string> operands;
    bool options_end = false;
    for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
        const std::string& a = args[i];
        if (options_end || a.empty() || a[0] != '-' || a == "-") {
            operands.push_back(a);
        } else if (a == "--") {
            options_end = true;
        } else if (a == "-t") {
            if (i + 1 >= args.size())
                error = "-t needs a template";
            else
                o.template_path = args[++i];
        } else if (!charset_option(args, i, o.charset, error)) {
            error = "unknown option " + a;
        }
    }
    if (error.empty() && operands.size() > 2) error = "too many arguments";
    if (!error.empty()) return false;
    if (operands.size() > 0) o.dir = operands[0];
    if (operands.size() > 1) o.dropfile = operands[1];
    return true;
}

bool parse_check(const std::vector<std::string>& args, check_options& o, std::string& error) {
    std::vector<std::string> operands;
    bool options_end = false;
    for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
        const std::string& a = args[i];
        if (options_end || a.empty() || a[0] != '-' || a == "-")
            operands.push_back(a);
        else if (a == "--")
            options_end = true;
        else if (a == "-q")
            o.quiet = true;
        else if (!charset_option(args, i, o.charset, error))
            error = "unknown option " + a;
    }
    if (error.empty() && operands.size() > 1) error = "too many arguments";
    if (!error.empty()) return false;
    if (!operands.empty()) o.template_path = operands[0];
    return true;
}

bool make_charset_for(const std::string& requested, charset_table& charset, std::string& error) {
    const std::string codeset = terminal_codeset(requested);
    if (make_charset(codeset, charset)) return true;
    error = "cannot convert code page 437 to " + codeset + " (iconv knows no such conversion)";
    return false;
}

// The visit runs here when the sysop brings a template: DIR's entries as links, the template
// copied in as PLOVEN.ANS. DIR itself is never written to.
bool make_scratch(const std::string& dir, const std::string& art, std::string& scratch,
                  std::string& error) {
    std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    pattern += "/ploven-try.XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error = "cannot make a scratch directory " + pattern + ": " + error_text();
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
        error = "cannot set up the scratch directory " + scratch;
        return false;
    }
    return true;
}

void remove_scratch(const std::string& scratch) {
    std::error_code ec;
    if (!scratch.empty()) fs::remove_all(scratch, ec);  // removes the links, not what they name
}

void warn_small_terminal() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return;
    if (size.ws_col >= DOOR_COLUMNS && size.ws_row >= DOOR_ROWS) return;
    std::fprintf(stderr,
                 "ploven-sysop: this terminal is %ux%u; the door draws an 80x24 screen, so part "
                 "of it will not show\n",
                 size.ws_col, size.ws_row);
}

int print_end(const door_end& end) {
    std::printf("ploven ended %s %d\n", end.signalled ? "by signal" : "with status", end.number);
    std::fflush(stdout);
    return exit_status(end);
}

int run_try(const try_options& o) {
    catch_stop_signals();
    if (!::isatty(STDIN_FILENO)) return bad_input("try: standard input is not a terminal");
    if (!::isatty(STDOUT_FILENO)) return bad_input("try: standard output is not a terminal");
    std::string error;
    charset_table charset;
    if (!make_charset_for(o.charset, charset, error)) return bad_input("try: " + error);

    std::string dir = o.dir, tried;
    if (dir.empty() && !sample_directory(dir, tried))
        return bad_input("try: no sample directory: tried " + tried);
    if (!readable_directory(dir))
        return bad_input("try: cannot read the directory " + dir + ": " + error_text());
    const std::string drop_path =
        fs::path(o.dropfile).is_absolute() ? o.dropfile : (fs::path(dir) / o.dropfile).string();
    if (!readable_file(drop_path))
        return bad_input("try: cannot read the drop file " + drop_path + ": " + error_text());
    std::string art;
    if (!o.template_path.empty() && !read_whole(o.template_path, art))
        return bad_input("try: cannot read the template " + o.template_path + ": " + error_text());
    std::string door;
    if (!find_door(door, tried)) return bad_input("try: no ploven to run: tried " + tried);
    if (::access(door.c_str(), X_OK) != 0)
        return bad_input("try: cannot run " + door + ": " + error_text());

    std::string scratch;
    if (!o.template_path.empty() && !make_scratch(dir, art, scratch, error)) {
        remove_scratch(scratch);
        return bad_input("try: " + error);
    }
    warn_small_terminal();
    door_end end;
    bool ran = false;
    if (!stop_requested())
        ran =
            relay_door({door, scratch.empty() ? dir : scratch, {o.dropfile}, &charset}, end, error);
    remove_scratch(scratch);
    if (!ran && stop_requested()) return 128 + stop_requested();
    if (!ran) return bad_input("try: " + error);
    return print_end(end);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> args(argv + (argc > 1 ? 2 : argc), argv + argc);
    const std::string command = argc > 1 ? argv[1] : "";
    std::string error;
    if (command == "try") {
        try_options o;
        if (!parse_try(args, o, error)) return usage_error("try: " + error);
        return run_try(o);
    }
    if (command == "check") {
        check_options o;
        if (!parse_check(args, o, error)) return usage_error("check: " + error);
        return run_check(o);
    }
    if (command == "-h" || command == "--help") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    return usage_error(command.empty() ? "a command is needed" : "unknown command " + command);
}
