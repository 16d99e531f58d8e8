// The walk from what is sent to the file: in strides while what the door sends of a stride ends
// before the offset asked for, byte by byte after that.
#include "sysop/check_places.h"

#include <utility>

#include "sysop/check_visit.h"

namespace {

// A stretch of the file the walk takes whole while what the door sends of it ends before the
// offset asked for; byte by byte after that.
constexpr std::size_t WALK_STRIDE = 4096;

void walk_over(file_walk& w, std::size_t length, std::size_t sent_length) {
    for (std::size_t i = 0; i < length; ++i)
        if (w.bytes[w.file + i] == '\n')
            ++w.line, w.line_start = static_cast<long long>(w.file + i) + 1;
    w.file += length;
    w.sent += sent_length;
}

}  // namespace

void add_placed(std::vector<placed>& all, std::size_t sent, bbs_position at, finding_kind kind,
                std::string text, long long count) {
    all.push_back({sent,
                   {at.row + 1, at.column + 1, kind, entry_of(kind).level, std::move(text), -1, 0,
                    0, count}});
}

void place(file_walk& w, std::size_t sent, finding& f) {
    while (w.file + WALK_STRIDE < w.bytes.size()) {
        const std::size_t width = sent_size(w.bytes.substr(w.file, WALK_STRIDE));
        if (w.sent + width > sent) break;
        walk_over(w, WALK_STRIDE, width);
    }
    while (w.file + 1 < w.bytes.size()) {
        const std::size_t width = sent_size(w.bytes.substr(w.file, 1));
        if (w.sent + width > sent) break;
        walk_over(w, 1, width);
    }
    f.offset = static_cast<long long>(w.file);
    f.line = w.line;
    f.line_column = f.offset - w.line_start + 1;
}
