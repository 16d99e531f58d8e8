// The template read as the door reads it, its SAUCE record's iCE flag, and a refusal's reason.
#include "sysop/door_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "screen/screen_facts.h"
#include "screen/screen_file.h"
#include "sysop/shown_name.h"

// Reads a file whole or just its tail. When the whole read cannot open its file, a second look at
// the path supplies the reason for the error line. The tail read gives no reason and answers false
// instead. Both close the handle before they return.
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
    const int err = errno;
    struct stat st {};
    // stat follows links, so a link to a directory counts as a directory. A regular file, or a
    // path stat cannot reach, gets the text of the saved errno.
    if (::stat(path.c_str(), &st) == 0)
        for (const kind& k : KINDS)
            if ((st.st_mode & S_IFMT) == k.type)
                return std::string(k.name) + ", not a regular file";
    return std::strerror(err);
}

bool read_template_file(const std::string& path, const char* command, std::string& bytes,
                        std::string& error) {
    const std::string name = path.empty() ? std::string(SCREEN_FILE) : path;
    host_file* file = path.empty() ? file_open(SCREEN_FILE) : file_open_as_named(path.c_str());
    if (!file) {
        error = "cannot read the template " + shown_name(name) + ": " + why_unreadable(name);
        return false;
    }
    const std::uint64_t size = file_size(*file);
    // Exactly 67108864 bytes still passes; one more is refused with bytes untouched.
    if (size > LARGEST_TEMPLATE) {
        file_close(file);
        error = "the template " + shown_name(name) + " is " + std::to_string(size) + " bytes; " +
                command + " takes templates of at most " + std::to_string(LARGEST_TEMPLATE >> 20) +
                " MiB";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    // Trims to what was really read: sized for 5000 with 4800 read, bytes ends at 4800, with no
    // zeros trailing.
    bytes.resize(file_read(*file, bytes.data(), bytes.size()));
    file_close(file);
    return true;
}

bool template_asks_ice(const std::string& path) {
    host_file* file = file_open(path.c_str());
    if (!file) return false;
    unsigned char record[sauce_layout::SIZE];
    const std::uint64_t size = file_size(*file);
    // The size is tested first, since in a file shorter than the record the unsigned subtraction
    // would wrap.
    const bool read = size >= sizeof record &&
                      file_seek(*file, static_cast<std::int64_t>(size - sizeof record)) &&
                      file_read(*file, record, sizeof record) == sizeof record;
    file_close(file);
    // record holds nothing defined unless read is true, so the order of this test matters.
    return read && read_sauce_record(record, sizeof record).ice_colours;
}
