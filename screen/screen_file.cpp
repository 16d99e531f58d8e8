// The template goes out in one read and one write, byte for byte: a byte 26 and what follows it
// are sent too. Only the metadata record that ANSI editors append (SAUCE, at the very end and
// behind a byte 26 of its own) is left out, as it was never meant to be shown.
#include "screen/screen_file.h"

#include <cstring>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

constexpr std::size_t SLACK = 1024;  // the buffer is the file's size plus this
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

bool show_screen_file(const char* name) {
    host_file* file = file_open(name);
    if (!file) return false;
    const std::size_t size = file_size(*file);
    auto* art = static_cast<unsigned char*>(buffer_alloc(size + SLACK));
    if (!art) {
        console_write("\ncannot allocate memory\n");
        file_close(file);
        return false;
    }
    const std::size_t got = file_read(*file, art, size);
    console_write(reinterpret_cast<const char*>(art), art_length(art, got));
    file_close(file);
    buffer_free(art);
    return true;
}
