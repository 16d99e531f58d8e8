// The set-up of `ploven-sysop try`: the sample directory, the door beside the console or on the
// PATH, the drop file and the template checked before the visit, and the scratch copy of DIR
// that a template of the sysop's is shown from.
#include "sysop/try.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/files.h"
#include "screen/screen_file.h"
#include "sysop/relay.h"

namespace {

namespace fs = std::filesystem;

constexpr int STATUS_BAD_INPUT = 2;

int bad_input(const std::string& line) {
    std::fprintf(stderr, "ploven-sysop: try: %s\n", line.c_str());
    return STATUS_BAD_INPUT;
}

std::string error_text() { return std::strerror(errno); }

fs::path own_directory() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

// share/ploven of the installation. From a build tree there is none: `make demo` names examples/.
bool sample_directory(std::string& dir, std::string& tried) {
    const fs::path installed =
        (own_directory().parent_path() / "share" / "ploven").lexically_normal();
    std::error_code ec;
    if (fs::is_directory(installed, ec)) {
        dir = installed.string();
        return true;
    }
    tried = installed.string();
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

}  // namespace

int run_try(const try_options& o) {
    catch_stop_signals();
    if (!::isatty(STDIN_FILENO)) return bad_input("standard input is not a terminal");
    if (!::isatty(STDOUT_FILENO)) return bad_input("standard output is not a terminal");
    std::string error;
    charset_table charset;
    if (!make_charset_for(o.charset, charset, error)) return bad_input(error);

    std::string dir = o.dir, tried;
    if (dir.empty() && !sample_directory(dir, tried))
        return bad_input("no sample directory at " + tried +
                         "; name one, such as examples in the source tree");
    if (!readable_directory(dir))
        return bad_input("cannot read the directory " + dir + ": " + error_text());
    const std::string drop_path =
        fs::path(o.dropfile).is_absolute() ? o.dropfile : (fs::path(dir) / o.dropfile).string();
    if (!readable_file(drop_path))
        return bad_input("cannot read the drop file " + drop_path + ": " + error_text());
    std::string art;
    if (!o.template_path.empty() && !read_whole(o.template_path, art))
        return bad_input("cannot read the template " + o.template_path + ": " + error_text());
    std::string door;
    if (!find_door(door, tried)) return bad_input("no ploven to run: tried " + tried);
    if (::access(door.c_str(), X_OK) != 0)
        return bad_input("cannot run " + door + ": " + error_text());

    std::string scratch;
    if (!o.template_path.empty() && !make_scratch(dir, art, scratch, error)) {
        remove_scratch(scratch);
        return bad_input(error);
    }
    warn_small_terminal();
    door_end end;
    bool ran = false;
    if (!stop_requested())
        ran =
            relay_door({door, scratch.empty() ? dir : scratch, {o.dropfile}, &charset}, end, error);
    remove_scratch(scratch);
    if (!ran && stop_requested()) return 128 + stop_requested();
    if (!ran) return bad_input(error);
    return print_end(end);
}
