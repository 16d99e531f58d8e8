// LF to CR LF, in chunks, so that any size of output needs only a small fixed buffer. The runs
// between line feeds are copied whole: a large template is mostly such runs. Where the processor
// has SSE2 (every x86-64 one), 16 bytes are taken at a time, with no call for each line.
#include "platform/text_out.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

std::size_t translate_runs(const char* in, std::size_t count, char* out, std::size_t room,
                           std::size_t& produced) {
    std::size_t taken = 0;
    produced = 0;
    while (taken < count && produced < room) {
        // Only as far as the room left: a line feed beyond it could not be written this time.
        const std::size_t window = std::min(count - taken, room - produced);
        const char* from = in + taken;
        const auto* line_feed = static_cast<const char*>(std::memchr(from, '\n', window));
        const std::size_t run = line_feed ? static_cast<std::size_t>(line_feed - from) : window;
        std::memcpy(out + produced, from, run);
        produced += run;
        taken += run;
        if (!line_feed || produced + 2 > room) break;
        out[produced++] = '\r';
        out[produced++] = '\n';
        ++taken;
    }
    return taken;
}

#if defined(__SSE2__)
// Each block of 16 is stored as it is, then, for each line feed in it, its CR is put in its
// place and the 16 bytes from the line feed on are stored again one place further. Every load
// stays within the input and every store within the room, the last block's spill included:
// hence the margins, the rest going by runs.
constexpr std::size_t BLOCK = 16;
constexpr std::size_t IN_MARGIN = 2 * BLOCK;   // a line feed's 16 bytes read from its block
constexpr std::size_t OUT_MARGIN = 3 * BLOCK;  // 16 CRs added, and 16 bytes stored after them

std::size_t translate_blocks(const char* in, std::size_t count, char* out, std::size_t room,
                             std::size_t& produced) {
    std::size_t taken = 0, made = 0;
    const __m128i line_feed = _mm_set1_epi8('\n');
    while (count - taken >= IN_MARGIN && room - made >= OUT_MARGIN) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + taken));
        auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, line_feed)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + made), block);
        std::size_t added = 0;
        for (; feeds != 0; feeds &= feeds - 1) {
            const auto at = static_cast<std::size_t>(__builtin_ctz(feeds));
            const __m128i from_here =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + taken + at));
            out[made + at + added] = '\r';
            ++added;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + made + at + added), from_here);
        }
        made += BLOCK + added;
        taken += BLOCK;
    }
    std::size_t rest;
    taken += translate_runs(in + taken, count - taken, out + made, room - made, rest);
    produced = made + rest;
    return taken;
}
#endif

}  // namespace

std::size_t translate_line_feeds(const char* in, std::size_t count, char* out, std::size_t room,
                                 std::size_t& produced) {
#if defined(__SSE2__)
    return translate_blocks(in, count, out, room, produced);
#else
    return translate_runs(in, count, out, room, produced);
#endif
}
