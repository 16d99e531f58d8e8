// The template is read whole (on DOS, one past the program's 64 KiB into the platform's pieces)
// and written through the console's CR LF rule: a byte 26 and what follows it are sent too. Only
// the SAUCE record that ANSI editors append, at the very end behind a byte 26 of its own, is left
// out: it was never meant to be shown.
#include "screen/screen_file.h"

#include <cstdint>
#include <cstring>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "screen/screen_facts.h"

namespace {

constexpr std::size_t SLACK = 1024;  // the buffer is the file's size plus this

// The art in the platform's pieces; only the few bytes of the SAUCE checks are copied.
struct art_in_pieces {
    const piece_buffer* held;
    unsigned char at(std::uint64_t i) const {
        unsigned char byte;
        pieces_copy(*held, i, &byte, 1);
        return byte;
    }
    bool starts_with(std::uint64_t i, const char* id) const {
        char copy[8];
        const std::size_t length = std::strlen(id);
        pieces_copy(*held, i, copy, length);
        return std::memcmp(copy, id, length) == 0;
    }
};

// A template that one buffer cannot hold: read into the platform's pieces, and sent a piece at
// a time through a small buffer of the program's own.
bool show_in_pieces(host_file& file, std::uint64_t size) {
    piece_buffer* held = pieces_alloc(size + SLACK);
    if (!held) return false;
    const std::uint64_t got = pieces_fill(*held, file, size);
    const std::uint64_t length = art_before_sauce(art_in_pieces{held}, got);
    static char piece[2048];
    for (std::uint64_t at = 0; at < length; at += sizeof piece) {
        const auto part =
            static_cast<std::size_t>(length - at < sizeof piece ? length - at : sizeof piece);
        pieces_copy(*held, at, piece, part);
        console_write(piece, part);
    }
    pieces_free(held);
    return true;
}

}  // namespace

bool show_screen_file(const char* name) {
    host_file* file = file_open(name);
    if (!file) return false;
    const std::uint64_t size = file_size(*file);
    // A size that fits a size_t with the slack is one buffer's; any other is the pieces'. The
    // buffer is the file's own pages where the platform holds them so: no copy to fill it.
    const bool fits = size <= SIZE_MAX - SLACK;
    const auto length = static_cast<std::size_t>(size);
    if (const unsigned char* pages = fits ? file_pages(*file, length) : nullptr) {
        console_write(reinterpret_cast<const char*>(pages), art_length(pages, length));
        file_pages_free(*file);
        file_close(file);
        return true;
    }
    auto* art = fits ? static_cast<unsigned char*>(buffer_alloc(length + SLACK)) : nullptr;
    if (!art) {
        const bool shown = show_in_pieces(*file, size);
        if (!shown) {
            console_write("\n");
            console_write(NO_MEMORY_MESSAGE);
            console_write("\n");
        }
        file_close(file);
        return shown;
    }
    const std::size_t got = file_read(*file, art, length);
    console_write(reinterpret_cast<const char*>(art), art_length(art, got));
    file_close(file);
    buffer_free(art);
    return true;
}
