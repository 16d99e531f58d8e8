// LF to CR LF, in chunks, so that any size of output needs only a small fixed buffer. The runs
// between line feeds are copied whole: a large template is mostly such runs.
#include "platform/text_mode.h"

#include <cstring>

std::size_t translate_line_feeds(const char* in, std::size_t count, char* out, std::size_t room,
                                 std::size_t& produced) {
    std::size_t taken = 0;
    produced = 0;
    while (taken < count && produced < room) {
        const void* line_feed = std::memchr(in + taken, '\n', count - taken);
        const std::size_t run =
            (line_feed ? static_cast<const char*>(line_feed) - in : count) - taken;
        const std::size_t part = run < room - produced ? run : room - produced;
        std::memcpy(out + produced, in + taken, part);
        produced += part;
        taken += part;
        if (part < run || !line_feed || produced + 2 > room) break;
        out[produced++] = '\r';
        out[produced++] = '\n';
        ++taken;
    }
    return taken;
}

void append_translated(std::string& out, const char* bytes, std::size_t count) {
    char chunk[256];
    while (count > 0) {
        std::size_t produced;
        const std::size_t taken = translate_line_feeds(bytes, count, chunk, sizeof chunk, produced);
        out.append(chunk, produced);
        bytes += taken;
        count -= taken;
    }
}
