// Reading the host's files as raw bytes; text mode is built on these reads (hostdata/text_in.h).
// Linux hosts keep DOS names in any case, so a name not found as written is looked up case-blind.
#pragma once

#include <cstddef>
#include <cstdint>

// An open host file. What it holds is the platform's own, reached only through these functions.
struct host_file;

// Only a regular file, once links are followed, opens; a directory, a FIFO, a socket or a device
// is a file that cannot be opened, as a missing one is. No open waits for a writer or a line.
// Looked up case-blind, among regular files, when no file of that exact name exists.
host_file* file_open(const char* path);
// The same, exactly as named.
host_file* file_open_as_named(const char* path);
// The size the file system reports for the open file. DOS finds it by seeking to the end and
// then leaves the file at its start, whatever was read before: ask before reading, or seek after.
std::uint64_t file_size(const host_file& file);
// False for a negative offset or a failed seek.
bool file_seek(host_file& file, std::int64_t offset);
// Reads until `count` bytes or the end of the file; returns the bytes read.
std::size_t file_read(host_file& file, void* into, std::size_t count);
// Takes null, for a file that did not open.
void file_close(host_file* file);
