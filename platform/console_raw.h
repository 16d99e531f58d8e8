// The seam under the portable console (platform/console.cpp): what each platform's raw half
// (platform/posix/, platform/dos/) gives it, and the two controls the raw halves call back.
// No POSIX or DOS type in it.
#pragma once

#include <cstddef>

#include "platform/text_out.h"

// Where the console translates a chunk of output, the most that one raw_write is given, and the
// platform's loop of the rule that does it.
struct raw_chunk_room {
    char* bytes;
    std::size_t size;
    line_feed_loop translate;
};
raw_chunk_room raw_chunk();

// Writes all of `count` bytes to the caller's line; what the line does not take is lost, as
// the caller's hang-up is.
void raw_write(const char* bytes, std::size_t count);

// The platform's key test, key read and wait, for the console to call after its flush.
bool raw_key_ready();
int raw_read_key();
void raw_wait_ms(unsigned milliseconds);

// Set by the platform's start: true when the line takes every write at once (a terminal, a
// DOS device), false when writes are gathered in blocks (a file, a pipe, a socket).
void console_start(bool write_through);
// Sends what the console has gathered; the platform's end calls it.
void console_flush();
