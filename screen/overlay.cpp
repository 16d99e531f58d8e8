// Each figure is formatted from its source; texts go out byte for byte, so a per-cent sign in
// a caller's name or the host's header is shown, never read as a directive.
#include "screen/overlay.h"

#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "screen/terminal.h"

namespace {

constexpr const char* WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

template <typename... Args>
std::string format(const char* directive, Args... args) {
    char text[96];  // the widest is a float's "%.0f": 39 digits
    const int length = std::snprintf(text, sizeof text, directive, args...);
    return std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::string date_text(const std::tm& now) {
    const char* weekday = WEEKDAYS[(now.tm_wday % 7 + 7) % 7];
    const char* month = MONTHS[(now.tm_mon % 12 + 12) % 12];
    return format("%s %s %02d %02d:%02d:%02d %4d\n", weekday, month, now.tm_mday, now.tm_hour,
                  now.tm_min, now.tm_sec, now.tm_year + 1900);
}

std::string forwarding_text(const user_record& record, const stats_cell& cell) {
    const unsigned node = record_u16(record, cell.offset);
    if (node == 0) return "<not forwarded>";
    return format("%u@%u", node, unsigned{record_u16(record, cell.offset2)});
}

}  // namespace

std::string figure_text(const stats_cell& cell, const caller_data& caller,
                        const user_record& record, const std::tm& now) {
    switch (cell.kind) {
        case figure::header_line: return caller.header_line;
        case figure::date_time: return date_text(now);
        case figure::name_and_number:
            return std::string(record_text(record, cell.offset)) +
                   format(" #%u", unsigned{caller.user_number});
        case figure::text: return std::string(record_text(record, cell.offset));
        case figure::u8: return format("%u", unsigned{record_u8(record, cell.offset)});
        case figure::u16: return format("%u", unsigned{record_u16(record, cell.offset)});
        case figure::speed: return format("%ubps", unsigned{record_u16(record, cell.offset)});
        case figure::kilobytes:
            return format("%luK", static_cast<unsigned long>(record_u32(record, cell.offset)));
        case figure::minutes:
            return format("%.0f minutes", double{record_f32(record, cell.offset) / 60});
        case figure::forwarding: return forwarding_text(record, cell);
        case figure::sum_of_three: {
            const auto total = static_cast<std::uint16_t>(record_u16(record, cell.offset) +
                                                          record_u16(record, cell.offset2) +
                                                          record_u16(record, cell.offset3));
            return format("%lu", static_cast<unsigned long>(total));
        }
        case figure::character: return std::string(1, char(record_u8(record, cell.offset)));
    }
    return {};
}

void draw_stats(const caller_data& caller, const user_record& record) {
    const std::tm now = local_now();
    console_write(COLOUR_RED);
    for (const stats_cell& cell : STATS_CELLS) {
        cursor_to(cell.column, cell.row);
        console_write(figure_text(cell, caller, record, now));
    }
}
