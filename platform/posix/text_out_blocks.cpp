// The Linux door's loop of the LF to CR LF rule: 32 bytes at a time in the compiler's generic
// vectors (SSE2 on x86-64, NEON on arm64, plain words where the processor has neither), with no
// call for each line. The DOS door keeps the portable loop of platform/text_out.cpp, smaller.
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/text_out.h"

namespace {

using bytes16 = unsigned char __attribute__((vector_size(16)));
// A comparison's result: all ones in each byte where it holds, else zero.
using feeds16 = decltype(std::declval<bytes16>() == std::declval<bytes16>());
using feed_byte = std::remove_cvref_t<decltype(feeds16{}[0])>;

// Each block of 32 is stored as it is, then, for each line feed in it, its CR is put in its
// place and the 32 bytes from the line feed on are stored again one place further. Every load
// stays within the input and every store within the room, the last block's spill included:
// hence the margins, the rest going by the portable loop.
constexpr std::size_t BLOCK = 32;
constexpr std::size_t IN_MARGIN = 2 * BLOCK;   // a line feed's 32 bytes read from its block
constexpr std::size_t OUT_MARGIN = 3 * BLOCK;  // 32 CRs added, and 32 bytes stored after them
// Kept where a byte is a line feed, each byte of a lane gives its own bit, the first byte's
// lowest; times SUM, the lane's top byte is then the sum of its bytes, that is those bits
// together, whatever the order of bytes in a word.
constexpr feed_byte bit(unsigned k) { return static_cast<feed_byte>(1u << k); }
constexpr feeds16 BYTE_BITS = {bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), bit(6), bit(7),
                               bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), bit(6), bit(7)};
constexpr std::uint64_t SUM = 0x0101010101010101u;

// A block's line feeds, its bytes' bits in four lanes of 8, as one bit per byte.
std::uint32_t feeds_of(const std::uint64_t (&lanes)[4]) {
    std::uint32_t feeds = 0;
    for (std::size_t lane = 0; lane < 4; ++lane)
        feeds |= static_cast<std::uint32_t>(lanes[lane] * SUM >> 56) << (8 * lane);
    return feeds;
}

// The block's bytes, already stored at `out`, with a CR put before each of its line feeds.
// Returns the CRs added.
std::size_t spread_feeds(const char* in, char* out, std::uint32_t feeds) {
    std::size_t added = 0;
    for (; feeds != 0; feeds &= feeds - 1) {
        const auto at = static_cast<std::size_t>(std::countr_zero(feeds));
        out[at + added] = '\r';
        ++added;
        std::memcpy(out + at + added, in + at, BLOCK);
    }
    return added;
}

}  // namespace

std::size_t translate_line_feeds_blocks(const char* in, std::size_t count, char* out,
                                        std::size_t room, std::size_t& produced) {
    const bytes16 line_feeds = bytes16{} + '\n';
    std::size_t taken = 0, made = 0;
    while (count - taken >= IN_MARGIN && room - made >= OUT_MARGIN) {
        bytes16 first, second;
        std::memcpy(&first, in + taken, sizeof first);
        std::memcpy(&second, in + taken + sizeof first, sizeof second);
        std::memcpy(out + made, &first, sizeof first);
        std::memcpy(out + made + sizeof first, &second, sizeof second);
        // All ones where a byte is a line feed. The vectors stay in this function, whose
        // lanes are read by copies: a vector handed to a function would change its calling
        // convention where the processor has no vector registers.
        const auto low = first == line_feeds, high = second == line_feeds, either = low | high;
        std::uint64_t lanes[4];
        static_assert(sizeof lanes == sizeof low + sizeof high);
        std::memcpy(lanes, &either, sizeof either);
        if ((lanes[0] | lanes[1]) != 0) {
            const auto low_bits = low & BYTE_BITS, high_bits = high & BYTE_BITS;
            std::memcpy(lanes, &low_bits, sizeof low_bits);
            std::memcpy(lanes + 2, &high_bits, sizeof high_bits);
            made += spread_feeds(in + taken, out + made, feeds_of(lanes));
        }
        made += BLOCK;
        taken += BLOCK;
    }
    std::size_t rest;
    taken += translate_line_feeds(in + taken, count - taken, out + made, room - made, rest);
    produced = made + rest;
    return taken;
}
