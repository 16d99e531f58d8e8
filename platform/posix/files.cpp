// File access through POSIX calls, with the case-blind fallback for DOS-style names.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

int open_regular(const char* path) {
    int fd;
    do fd = ::open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    // Linux opens a directory for reading; to the host it is a file that is not there.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The name in the same directory that equals `base` but for case; the smallest such name,
// so that the choice does not depend on the order of the directory.
bool find_case_blind(const std::string& dir, const std::string& base, std::string& found) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    while (const dirent* entry = ::readdir(d)) {
        if (::strcasecmp(entry->d_name, base.c_str()) != 0) continue;
        if (found.empty() || found > entry->d_name) found = entry->d_name;
    }
    ::closedir(d);
    return !found.empty();
}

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

}  // namespace

bool binary_open(binary_file& file, const char* path) {
    file.fd = open_any_case(path);
    return file.fd >= 0;
}

std::uint64_t binary_size(const binary_file& file) {
    struct stat st;
    if (::fstat(file.fd, &st) != 0 || st.st_size < 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

bool binary_seek(binary_file& file, std::int64_t offset) {
    return offset >= 0 && ::lseek(file.fd, offset, SEEK_SET) == offset;
}

std::size_t binary_read(binary_file& file, void* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(file.fd, static_cast<char*>(into) + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void binary_close(binary_file& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
}

bool text_open(text_file& file, const char* path) {
    file = text_file{};
    file.fd = open_regular(path);  // the host's own path, used exactly as given
    return file.fd >= 0;
}

int text_getc(text_file& file) {
    for (;;) {
        if (file.ended) return -1;
        if (file.next == file.filled) {
            ssize_t got;
            do got = ::read(file.fd, file.chunk, sizeof file.chunk);
            while (got < 0 && errno == EINTR);
            file.next = 0;
            file.filled = got > 0 ? static_cast<std::size_t>(got) : 0;
            file.ended = got <= 0;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(file.chunk[file.next++]);
        if (c == '\r') continue;
        if (c != 26) return c;
        file.ended = true;
    }
}

void text_close(text_file& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
}
