// LF to CR LF, in chunks, so that any size of output needs only a small fixed buffer. The runs
// between line feeds are copied whole: a large template is mostly such runs.
#include "platform/text_out.h"

#include <algorithm>
#include <cstring>

std::size_t translate_line_feeds(const char* in, std::size_t count, char* out, std::size_t room,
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
