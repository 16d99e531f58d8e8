// The set-up both commands share: a file's kind for a refusal, and the codeset to draw in.
#include "sysop/console_setup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "sysop/shown_name.h"

// Finds the reason for a failed open by looking at the path again, and picks a codeset,
// questioning the terminal only when neither the request nor the locale settles it.
std::string why_unreadable(const std::string& path) {
    struct kind {
        mode_t type;
        const char* name;
    };
    static constexpr kind KINDS[] = {
        // type    what it is
        {S_IFDIR, "a directory"},    {S_IFIFO, "a FIFO"},    {S_IFCHR, "a character device"},
        {S_IFBLK, "a block device"}, {S_IFSOCK, "a socket"},
    };
    // Kept before stat, which overwrites errno when it fails in turn.
    const int err = errno;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        for (const kind& k : KINDS)
            if ((st.st_mode & S_IFMT) == k.type)
                return std::string(k.name) + ", not a regular file";
    return std::strerror(err);
}

bool choose_charset(const std::string& requested, int terminal_fd, charset_table& charset,
                    std::string& error) {
    // A named codeset or a non-ASCII locale leaves ask false, so the terminal is not questioned
    // and the flag passed on is true.
    const bool ask = requested.empty() && is_ascii_codeset(locale_codeset());
    const bool takes_utf8 = ask && terminal_fd >= 0 && terminal_takes_utf8(terminal_fd);
    const std::string codeset = terminal_codeset(requested, !ask || takes_utf8);
    if (make_charset(codeset, charset, error)) return true;
    if (error.empty()) error = "cannot draw in " + shown_name(codeset);
    return false;
}
