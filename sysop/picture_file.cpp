// The picture's file: the target checked before anything is written, then a new file beside it,
// written, synced and renamed over it, so that a failure leaves the target as it was.
#include "sysop/picture_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "sysop/door_files.h"
#include "sysop/shown_name.h"

namespace {

namespace fs = std::filesystem;

// The new file's name, beside the target; mkstemp fills in the X's.
constexpr const char* NEW_FILE = ".ploven-sysop-XXXXXX";

std::string directory_of(const std::string& path) {
    const std::string dir = fs::path(path).parent_path().string();
    return dir.empty() ? "." : dir;
}

bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A name the door would find as `read`'s: in the same directory, the same but for case.
bool named_alike(const std::string& target, const std::string& read) {
    const std::string target_name = fs::path(target).filename(), name = fs::path(read).filename();
    struct stat target_dir {};
    struct stat read_dir {};
    return ::strcasecmp(target_name.c_str(), name.c_str()) == 0 &&
           ::stat(directory_of(read).c_str(), &read_dir) == 0 &&
           ::stat(directory_of(target).c_str(), &target_dir) == 0 &&
           same_inode(read_dir, target_dir);
}

// Whether an entry of read's directory that the door would find as `read` (any in that name's
// case) is the file `target` is.
bool found_as(const struct stat& target, const std::string& read) {
    const std::string dir = directory_of(read), base = fs::path(read).filename().string();
    DIR* d = ::opendir(dir.c_str());
    bool same = false;
    while (const dirent* entry = d && !same ? ::readdir(d) : nullptr) {
        struct stat st {};
        same = ::strcasecmp(entry->d_name, base.c_str()) == 0 &&
               ::stat((dir + "/" + entry->d_name).c_str(), &st) == 0 && same_inode(st, target);
    }
    if (d) ::closedir(d);
    return same;
}

// Whether `target` is the file `read` names, or would be once written.
bool is_read_file(const std::string& target, const std::string& read) {
    struct stat st {};
    return named_alike(target, read) || (::stat(target.c_str(), &st) == 0 && found_as(st, read));
}

std::string cannot_write(const std::string& named, int err) {
    return "--png: cannot write " + shown_name(named) + ": " + std::strerror(err);
}

// Every byte, whatever the pieces write takes; SIGXFSZ, which would end the console at a file
// size limit, is held off for the while so that the write fails as a full disk does.
bool write_all(int fd, std::string_view bytes) {
    struct sigaction ignore {};
    struct sigaction was {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &was);
    bool written = true;
    while (written && !bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) bytes.remove_prefix(static_cast<std::size_t>(n));
        if (n == 0) errno = ENOSPC;
    }
    const int err = errno;
    ::sigaction(SIGXFSZ, &was, nullptr);
    errno = err;
    return written;
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The file a link names, the link itself kept; a link to no file is left as it is.
bool follow_link(const std::string& named, picture_target& target, std::string& error) {
    char* resolved = ::realpath(named.c_str(), nullptr);
    if (!resolved) {
        error = "--png: " + shown_name(named) + " is a link to no file (" + std::strerror(errno) +
                "); it is left as it is";
        return false;
    }
    target.path = resolved;
    std::free(resolved);
    return true;
}

bool there_to_replace(const std::string& named, picture_target& target, std::string& error) {
    struct stat st {};
    if (::lstat(named.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        error = cannot_write(named, errno);
        return false;
    }
    if (S_ISLNK(st.st_mode) && !follow_link(named, target, error)) return false;
    if (::stat(target.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "--png: " + shown_name(named) + " is " + why_unreadable(target.path) +
                "; it is left as it is";
        return false;
    }
    target.exists = true;
    target.mode = st.st_mode & 0777;
    return true;
}

// The new file made, written and renamed over the target, or removed.
bool write_beside(const picture_target& target, std::string_view bytes, std::string& error) {
    std::string temp = directory_of(target.path) + "/" + NEW_FILE;
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = cannot_write(target.named, errno);
        return false;
    }
    const bool written = ::fchmod(fd, target.exists ? target.mode : new_file_mode()) == 0 &&
                         write_all(fd, bytes) && ::fsync(fd) == 0;
    const int err = errno;
    const bool closed = ::close(fd) == 0;
    if (written && closed && ::rename(temp.c_str(), target.path.c_str()) == 0) return true;
    error = cannot_write(target.named, !written ? err : errno);
    ::unlink(temp.c_str());
    return false;
}

}  // namespace

bool choose_picture_target(const std::string& named, const std::vector<read_file>& reads,
                           picture_target& target, std::string& error) {
    target = {named, named};
    if (!there_to_replace(named, target, error)) return false;
    for (const read_file& r : reads)
        if (is_read_file(target.path, r.path)) {
            error = "--png: " + shown_name(named) + " is " + r.what +
                    " this check reads; it is left as it is";
            return false;
        }
    return true;
}

bool write_picture_file(const picture_target& target, std::string_view bytes, std::string& error) {
    // A signal that ends the console waits until the new file is renamed or removed, so that
    // none is left behind.
    sigset_t ending{}, was{};
    sigemptyset(&ending);
    for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&ending, sig);
    ::sigprocmask(SIG_BLOCK, &ending, &was);
    const bool written = write_beside(target, bytes, error);
    ::sigprocmask(SIG_SETMASK, &was, nullptr);
    return written;
}
