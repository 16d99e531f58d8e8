// Each figure is formatted from its source; texts go out byte for byte, so a per-cent sign in
// a caller's name or the host's header is shown, never read as a directive.
#include "screen/overlay.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "screen/figure_format.h"
#include "screen/terminal.h"

namespace {

// The index of a clock's field within its table, also for a value the clock should never give.
constexpr int wrapped(int value, int count) { return (value % count + count) % count; }

std::string_view made(figure_room& room, std::string_view format,
                      std::initializer_list<format_arg> args) {
    const std::size_t length = format_text(room.bytes, sizeof room.bytes, format, args);
    return {room.bytes, length < sizeof room.bytes ? length : sizeof room.bytes};
}

std::string_view date_text(const std::optional<local_time>& now, figure_room& room) {
    if (!now) return NO_DATE;
    return made(room, DATE_FORMAT,
                {arg_text(WEEKDAY_NAMES[wrapped(now->weekday, 7)]),
                 arg_text(MONTH_NAMES[wrapped(now->month - 1, 12)]), arg_signed(now->day),
                 arg_signed(now->hour), arg_signed(now->minute), arg_signed(now->second),
                 arg_signed(now->year)});
}

std::string_view forwarding_text(const user_record& record, const stats_cell& cell,
                                 figure_room& room) {
    const unsigned node = record_u16(record, cell.offset);
    if (node == 0) return NOT_FORWARDED;
    return made(room, FORWARDING_FORMAT,
                {arg_number(node), arg_number(record_u16(record, cell.offset2))});
}

}  // namespace

std::string_view figure_text(const stats_cell& cell, const caller_data& caller,
                             const user_record& record, const std::optional<local_time>& now,
                             figure_room& room) {
    const std::string_view format = form_of(cell.kind).format;
    const auto u8 = [&](int offset) { return arg_number(record_u8(record, offset)); };
    const auto u16 = [&](int offset) { return arg_number(record_u16(record, offset)); };
    const auto u32 = [&](int offset) { return arg_number(record_u32(record, offset)); };
    switch (cell.kind) {
        case figure::header_line: return caller.header_line;
        case figure::date_time: return date_text(now, room);
        case figure::name_and_number:
            return made(
                room, format,
                {arg_text(record_text(record, cell.offset)), arg_number(caller.user_number)});
        case figure::text: return record_text(record, cell.offset);
        case figure::u8:
        case figure::character: return made(room, format, {u8(cell.offset)});
        case figure::u16:
        case figure::speed: return made(room, format, {u16(cell.offset)});
        case figure::kilobytes: return made(room, format, {u32(cell.offset)});
        case figure::minutes:
            return made(room, format, {arg_number(float_over_60(record_u32(record, cell.offset)))});
        case figure::forwarding: return forwarding_text(record, cell, room);
        case figure::sum_of_three: {
            const auto total = static_cast<std::uint16_t>(record_u16(record, cell.offset) +
                                                          record_u16(record, cell.offset2) +
                                                          record_u16(record, cell.offset3));
            return made(room, format, {arg_number(total)});
        }
    }
    return {};
}

void draw_stats(const caller_data& caller, const user_record& record) {
    local_time clock{};
    std::optional<local_time> now;
    if (local_now(clock)) now = clock;
    console_write(COLOUR_RED);
    static figure_room room;  // the size of a record: kept off the stack of a small program
    for (const stats_cell& cell : STATS_CELLS) {
        cursor_to(cell.column, cell.row);
        console_write(figure_text(cell, caller, record, now, room));
    }
}
