// The heap buffer of the screen file, behind a seam so that a refused allocation can be shown.
// Where the program cannot address a large buffer at all (DOS keeps its data within one 64 KiB
// segment), the platform holds the bytes beyond it and hands them over in pieces.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"

// What the door says, on a line of its own, when memory cannot be had: for the template's buffer,
// and on DOS for the program itself when the block DOS gave it is too small.
inline constexpr char NO_MEMORY_MESSAGE[] = "cannot allocate memory";

// nullptr when the memory cannot be had.
void* buffer_alloc(std::size_t size);
void buffer_free(void* buffer);

// An open file's first `size` bytes, held in place of a buffer filled by a read: the file's own
// pages, kept as they are at this call for as long as they are held, even if the file is
// rewritten meanwhile. Null where the platform cannot hold them so; a buffer and a read then take
// their place.
const unsigned char* file_pages(host_file& file, std::size_t size);
// Gives them back, before the file is closed.
void file_pages_free(host_file& file);

// Memory the program reaches only in pieces, for what buffer_alloc cannot hold: DOS paragraphs
// above the program. nullptr when it cannot be had, which on Linux is always (a buffer that
// malloc refuses cannot be had in pieces either).
struct piece_buffer;
piece_buffer* pieces_alloc(std::uint64_t size);
// Reads up to `count` bytes of the file into the buffer from its start; returns the bytes read.
std::uint64_t pieces_fill(piece_buffer& buffer, host_file& file, std::uint64_t count);
// Copies `count` bytes from offset `at` of the buffer into the program's memory.
void pieces_copy(const piece_buffer& buffer, std::uint64_t at, void* into, std::size_t count);
// Takes null.
void pieces_free(piece_buffer* buffer);
