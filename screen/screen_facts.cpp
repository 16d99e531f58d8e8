// The SAUCE record that ANSI editors append: at the very end, behind a byte 26 of its own and its
// comment block, if any.
#include "screen/screen_facts.h"

#include <cstring>

namespace {

constexpr std::size_t SAUCE_SIZE = 128;
constexpr std::size_t SAUCE_COMMENTS_AT = 104;  // count of 64-byte comment lines
constexpr std::size_t COMMENT_LINE = 64;
constexpr std::size_t COMMENT_ID = 5;  // "COMNT"
constexpr unsigned char END_OF_FILE = 26;

bool starts_with(const unsigned char* bytes, const char* id) {
    return std::memcmp(bytes, id, std::strlen(id)) == 0;
}

}  // namespace

std::size_t art_length(const unsigned char* art, std::size_t size) {
    if (size < SAUCE_SIZE + 1) return size;
    const std::size_t sauce = size - SAUCE_SIZE;
    if (!starts_with(art + sauce, "SAUCE00")) return size;
    const std::size_t comments = art[sauce + SAUCE_COMMENTS_AT];
    std::size_t block = sauce;  // where the comment block, if any, begins
    if (comments > 0) {
        const std::size_t length = COMMENT_ID + comments * COMMENT_LINE;
        if (length >= sauce) return size;
        block = sauce - length;
        if (!starts_with(art + block, "COMNT")) return size;
    }
    if (block == 0 || art[block - 1] != END_OF_FILE) return size;
    return block - 1;
}
