// The SAUCE record that ANSI editors append: at the very end, behind a byte 26 of its own and its
// comment block, if any.
#include "screen/screen_facts.h"

#include <cstring>

namespace {

// The art as one buffer in the program's memory.
struct art_in_memory {
    const unsigned char* bytes;
    unsigned char at(std::uint64_t i) const { return bytes[i]; }
    bool starts_with(std::uint64_t i, const char* id) const {
        return std::memcmp(bytes + i, id, std::strlen(id)) == 0;
    }
};

}  // namespace

std::size_t art_length(const unsigned char* art, std::size_t size) {
    return static_cast<std::size_t>(length_before_sauce(art_in_memory{art}, size));
}
