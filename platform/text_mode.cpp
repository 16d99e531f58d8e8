// LF to CR LF, in chunks, so that any size of output needs only a small fixed buffer.
#include "platform/text_mode.h"

std::size_t translate_line_feeds(const char* in, std::size_t count, char* out, std::size_t room,
                                 std::size_t& produced) {
    std::size_t taken = 0;
    produced = 0;
    while (taken < count) {
        const bool line_feed = in[taken] == '\n';
        if (produced + (line_feed ? 2 : 1) > room) break;
        if (line_feed) out[produced++] = '\r';
        out[produced++] = in[taken++];
    }
    return taken;
}
