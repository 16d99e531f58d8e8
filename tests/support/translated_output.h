// The console's rule for output that is collected rather than written, for the fakes of the
// tests and of the fuzz targets: all of it through the door's own LF to CR LF translation.
#pragma once

#include <cstddef>
#include <string>

#include "platform/text_out.h"

// All of `count` bytes translated, added to the end of `out`.
inline void append_translated(std::string& out, const char* bytes, std::size_t count) {
    char chunk[256];
    while (count > 0) {
        std::size_t produced;
        const std::size_t taken = translate_line_feeds(bytes, count, chunk, sizeof chunk, produced);
        out.append(chunk, produced);
        bytes += taken;
        count -= taken;
    }
}
