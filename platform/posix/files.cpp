// File access through POSIX calls, with the case-blind fallback for DOS-style names. Only
// regular files are opened: a FIFO with no writer or a device would hold the program in open()
// or read(), and a socket brings no hang-up.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "platform/posix/host_file.h"

namespace {

// Why a file of another kind cannot be opened: Linux opens a directory for reading, and the rest
// open or block; to the host each is a file that is not there.
int kind_error(mode_t mode) { return S_ISDIR(mode) ? EISDIR : ENXIO; }

int refuse(int fd, int why) {
    ::close(fd);
    errno = why;
    return -1;
}

// -1 with errno set when `path` is not a readable regular file. Checked before the open, as
// opening some devices does something of its own, and again on what was opened, in case the name
// changed in between.
int open_regular(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = kind_error(st.st_mode);
        return -1;
    }
    int fd;
    // Without blocking: a regular file reads the same, and anything else is refused below.
    do fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0) return refuse(fd, errno);
    if (!S_ISREG(st.st_mode)) return refuse(fd, kind_error(st.st_mode));
    return fd;
}

bool is_regular(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The regular file in the same directory whose name equals `base` but for case; the smallest
// such name, so that the choice does not depend on the order of the directory.
bool find_case_blind(const std::string& dir, const std::string& base, std::string& found) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    while (const dirent* entry = ::readdir(d)) {
        if (::strcasecmp(entry->d_name, base.c_str()) != 0) continue;
        if (!found.empty() && found <= entry->d_name) continue;
        if (is_regular(dir + entry->d_name)) found = entry->d_name;
    }
    ::closedir(d);
    return !found.empty();
}

// A name that exists but is not a regular file ends the search: it is not looked up again.
int open_any_case(const char* path) {
    int fd = open_regular(path);
    if (fd >= 0 || errno != ENOENT) return fd;
    const std::string whole(path);
    const std::size_t slash = whole.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : whole.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? whole : whole.substr(slash + 1);
    std::string found;
    if (base.empty() || !find_case_blind(dir, base, found)) return -1;
    return open_regular((dir + found).c_str());
}

host_file* as_host_file(int fd) {
    if (fd < 0) return nullptr;
    host_file* file = new (std::nothrow) host_file{fd};
    if (!file) ::close(fd);
    return file;
}

}  // namespace

host_file* file_open(const char* path) { return as_host_file(open_any_case(path)); }

host_file* file_open_as_named(const char* path) { return as_host_file(open_regular(path)); }

std::uint64_t file_size(const host_file& file) {
    struct stat st;
    if (::fstat(file.fd, &st) != 0 || st.st_size < 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

bool file_seek(host_file& file, std::int64_t offset) {
    return offset >= 0 && ::lseek(file.fd, offset, SEEK_SET) == offset;
}

std::size_t file_read(host_file& file, void* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(file.fd, static_cast<char*>(into) + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void file_close(host_file* file) {
    if (!file) return;
    ::close(file->fd);
    delete file;
}
