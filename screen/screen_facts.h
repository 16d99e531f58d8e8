// The facts of the caller's screen that both the door and the sysop's console go by. Pure: no
// platform calls, so the console links it without the door's console.
#pragma once

#include <cstddef>
#include <cstdint>

// How much of `size` bytes of art is sent: all of it, or the art before a trailing SAUCE
// record.
std::size_t art_length(const unsigned char* art, std::size_t size);

// The same over art that is reached through `art.at(i)` (byte i) and `art.starts_with(i, id)`:
// a template that the door holds in pieces (DOS).
template <class Art>
std::uint64_t length_before_sauce(const Art& art, std::uint64_t size) {
    constexpr std::uint64_t SAUCE_SIZE = 128;
    constexpr std::uint64_t SAUCE_COMMENTS_AT = 104;  // count of 64-byte comment lines
    constexpr std::uint64_t COMMENT_LINE = 64;
    constexpr std::uint64_t COMMENT_ID = 5;  // "COMNT"
    constexpr unsigned char END_OF_FILE = 26;
    if (size < SAUCE_SIZE + 1) return size;
    const std::uint64_t sauce = size - SAUCE_SIZE;
    if (!art.starts_with(sauce, "SAUCE00")) return size;
    const std::uint64_t comments = art.at(sauce + SAUCE_COMMENTS_AT);
    std::uint64_t block = sauce;  // where the comment block, if any, begins
    if (comments > 0) {
        const std::uint64_t length = COMMENT_ID + comments * COMMENT_LINE;
        if (length >= sauce) return size;
        block = sauce - length;
        if (!art.starts_with(block, "COMNT")) return size;
    }
    if (block == 0 || art.at(block - 1) != END_OF_FILE) return size;
    return block - 1;
}
