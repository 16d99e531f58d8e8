// Writing the picture without losing a file: it goes to a new file beside FILE, renamed over
// FILE only when whole, and only a regular file that this run does not read is replaced.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

// A file the run reads, and what it is to the sysop ("the template"...).
struct read_file {
    std::string path;
    const char* what;
};

// Where the picture goes: the file named, or the file a link names (the link is kept).
struct picture_target {
    std::string named;
    std::string path;
    bool exists = false;
    mode_t mode = 0;  // of the file replaced, which the picture keeps
};

// Whether the picture may be written to `named`: it is not there (a new file is made), or it
// is a regular file, or a link to one, and none of `reads` (the same device and inode, or a
// name the door would find as theirs in the same directory). False, with `error`, otherwise;
// nothing is written.
bool choose_picture_target(const std::string& named, const std::vector<read_file>& reads,
                           picture_target& target, std::string& error);

// Writes `bytes` to a new file beside the target and renames it over the target once they are
// all written and synced; on any failure only that new file is removed.
bool write_picture_file(const picture_target& target, std::string_view bytes, std::string& error);
