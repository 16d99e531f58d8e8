// The record read by the door's own reader, then looked at from around it: a record behind a
// stray line end is one the door no longer sees.
#include "sysop/check_sauce.h"

#include <cstddef>

#include "platform/dos_text.h"

sauce_info read_sauce(std::string_view file) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    sauce_info s;
    s.facts = read_sauce_record(bytes, file.size());
    if (!s.facts.present) {
        for (const std::size_t extra : {1, 2})
            s.stray_line_end |= file.size() > extra && (file.back() == '\n') &&
                                read_sauce_record(bytes, file.size() - extra).present;
        return s;
    }
    const std::size_t art = s.facts.art_length;
    s.left_off = art < file.size();
    s.two_ends = s.left_off && art > 0 && bytes[art - 1] == DOS_END_OF_FILE;
    return s;
}
