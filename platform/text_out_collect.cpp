// The console's rule for output that is collected rather than written, for the fuzz targets'
// fake console (platform/console_collect.h is the one console that collects). Apart from
// text_out.cpp, which a door without a heap links alone.
#include "platform/text_out.h"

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
