// Each figure is formatted from its source; texts go out byte for byte, so a per-cent sign in
// a caller's name or the host's header is shown, never read as a directive.
#include "screen/overlay.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "screen/figure_format.h"
#include "screen/terminal.h"

namespace {

constexpr std::string_view WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The bytes a figure reads at each of its offsets: a text at least its first, the others their
// width; 0 for a figure that reads no field of the record.
constexpr int field_width(figure kind) {
    switch (kind) {
        case figure::header_line:
        case figure::date_time: return 0;
        case figure::name_and_number:
        case figure::text:
        case figure::u8:
        case figure::character: return 1;
        case figure::u16:
        case figure::speed:
        case figure::forwarding:
        case figure::sum_of_three: return 2;
        case figure::kilobytes:
        case figure::minutes: return 4;
    }
    return RECORD_SIZE + 1;  // a new kind that is not listed above fails the check below
}

constexpr int offsets_read(figure kind) {
    return kind == figure::sum_of_three ? 3 : kind == figure::forwarding ? 2 : 1;
}

constexpr bool within_record(const stats_cell& cell) {
    const int offsets[] = {cell.offset, cell.offset2, cell.offset3};
    for (int i = 0; i < offsets_read(cell.kind); ++i)
        if (offsets[i] < 0 || offsets[i] + field_width(cell.kind) > RECORD_SIZE) return false;
    return true;
}

constexpr bool every_cell_within_record() {
    for (const stats_cell& cell : STATS_CELLS)
        if (!within_record(cell)) return false;
    return true;
}

constexpr bool every_row_its_own() {
    for (const stats_cell& a : STATS_CELLS)
        for (const stats_cell& b : STATS_CELLS)
            if (&a != &b && a.row == b.row) return false;
    return true;
}

static_assert(every_cell_within_record(), "a cell reads past the end of the record");
static_assert(every_row_its_own(), "two cells share a row");

// Shown in the date's cell when the clock cannot be read or converted; it ends the line as a
// date does.
constexpr std::string_view NO_DATE = "date and time unknown\n";

constexpr std::string_view DATE_FORMAT = "%s %s %02d %02d:%02d:%02d %4d\n";

// The index of a clock's field within its table, also for a value the clock should never give.
constexpr int wrapped(int value, int count) { return (value % count + count) % count; }

std::string_view made(figure_room& room, std::string_view format,
                      std::initializer_list<format_arg> args) {
    const std::size_t length = format_text(room.bytes, sizeof room.bytes, format, args);
    return {room.bytes, length < sizeof room.bytes ? length : sizeof room.bytes};
}

std::string_view date_text(const std::optional<local_time>& now, figure_room& room) {
    if (!now) return NO_DATE;
    return made(
        room, DATE_FORMAT,
        {arg_text(WEEKDAYS[wrapped(now->weekday, 7)]),
         arg_text(MONTHS[wrapped(now->month - 1, 12)]), arg_signed(now->day), arg_signed(now->hour),
         arg_signed(now->minute), arg_signed(now->second), arg_signed(now->year)});
}

std::string_view forwarding_text(const user_record& record, const stats_cell& cell,
                                 figure_room& room) {
    const unsigned node = record_u16(record, cell.offset);
    if (node == 0) return "<not forwarded>";
    return made(room, "%u@%u", {arg_number(node), arg_number(record_u16(record, cell.offset2))});
}

}  // namespace

std::string_view figure_text(const stats_cell& cell, const caller_data& caller,
                             const user_record& record, const std::optional<local_time>& now,
                             figure_room& room) {
    const auto u16 = [&](int offset) { return arg_number(record_u16(record, offset)); };
    switch (cell.kind) {
        case figure::header_line: return caller.header_line;
        case figure::date_time: return date_text(now, room);
        case figure::name_and_number:
            return made(
                room, "%s #%u",
                {arg_text(record_text(record, cell.offset)), arg_number(caller.user_number)});
        case figure::text: return record_text(record, cell.offset);
        case figure::u8: return made(room, "%u", {arg_number(record_u8(record, cell.offset))});
        case figure::u16: return made(room, "%u", {u16(cell.offset)});
        case figure::speed: return made(room, "%ubps", {u16(cell.offset)});
        case figure::kilobytes:
            return made(room, "%luK", {arg_number(record_u32(record, cell.offset))});
        case figure::minutes:
            return made(room, "%.0f minutes",
                        {arg_number(float_over_60(record_u32(record, cell.offset)))});
        case figure::forwarding: return forwarding_text(record, cell, room);
        case figure::sum_of_three: {
            const auto total = static_cast<std::uint16_t>(record_u16(record, cell.offset) +
                                                          record_u16(record, cell.offset2) +
                                                          record_u16(record, cell.offset3));
            return made(room, "%lu", {arg_number(total)});
        }
        case figure::character:
            return made(room, "%c", {arg_number(record_u8(record, cell.offset))});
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
