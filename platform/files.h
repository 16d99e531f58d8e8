// Reading the host's files: text mode for the drop file, binary for the user file and the template.
// Linux hosts keep DOS names in any case, so a name not found as written is looked up case-blind.
#pragma once

#include <cstddef>
#include <cstdint>

struct binary_file {
    int fd = -1;
};

// Text mode as DOS reads it: carriage returns vanish and a byte 26 ends the file.
struct text_file {
    int fd = -1;
    bool ended = false;
    std::size_t next = 0;
    std::size_t filled = 0;
    char chunk[512];
};

// Opens a readable file that is not a directory, case-blind; false otherwise.
bool binary_open(binary_file& file, const char* path);
// The size the file system reports for the open file.
std::uint64_t binary_size(const binary_file& file);
// False for a negative offset or a failed seek.
bool binary_seek(binary_file& file, std::int64_t offset);
// Reads until `count` bytes or the end of the file; returns the bytes read.
std::size_t binary_read(binary_file& file, void* into, std::size_t count);
void binary_close(binary_file& file);

// Opens the file exactly as named.
bool text_open(text_file& file, const char* path);
// The next character, or -1 at the end of the file.
int text_getc(text_file& file);
void text_close(text_file& file);
