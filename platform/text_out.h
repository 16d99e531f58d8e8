// Text on its way out, the console's stream rule: every line feed goes out as CR LF. (The
// way in, for the drop file, is the text reader's: hostdata/text_in.h.)
#pragma once

#include <cstddef>

// Translates at most `count` input bytes into `out` (room for `room` bytes, at least 2).
// Returns how many input bytes were taken; `produced` receives the bytes written to `out`.
// Every loop of the rule takes and produces the same for the same call: as much as fits.
using line_feed_loop = std::size_t (*)(const char* in, std::size_t count, char* out,
                                       std::size_t room, std::size_t& produced);

// The portable loop, a run between line feeds at a time: every build has it.
std::size_t translate_line_feeds(const char* in, std::size_t count, char* out, std::size_t room,
                                 std::size_t& produced);

// The same rule 32 bytes at a time in the compiler's vectors, for large templates: the Linux
// builds' (platform/posix/text_out_blocks.cpp), not the DOS door's.
std::size_t translate_line_feeds_blocks(const char* in, std::size_t count, char* out,
                                        std::size_t room, std::size_t& produced);

// All of `count` bytes translated through `chunk` (room for `room` bytes) by `translate`, each
// translated piece handed to `take(piece, size)`: the one loop of every console that sends or
// collects.
template <class Take>
void translate_in_chunks(const char* in, std::size_t count, char* chunk, std::size_t room,
                         Take take, line_feed_loop translate = translate_line_feeds) {
    while (count > 0) {
        std::size_t produced;
        const std::size_t taken = translate(in, count, chunk, room, produced);
        take(chunk, produced);
        in += taken;
        count -= taken;
    }
}
