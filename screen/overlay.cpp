// Each figure is formatted from its source; texts go out byte for byte, so a per-cent sign in
// a caller's name or the host's header is shown, never read as a directive.
#include "screen/overlay.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "screen/terminal.h"

namespace {

constexpr const char* WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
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
constexpr const char* NO_DATE = "date and time unknown\n";

// The directive is checked against its arguments like printf's; a text longer than the buffer
// is cut, never read past.
[[gnu::format(printf, 1, 2)]] std::string format(const char* directive, ...) {
    char text[96];  // the widest is a float's "%.0f": 39 digits
    std::va_list args;
    va_start(args, directive);
    const int length = std::vsnprintf(text, sizeof text, directive, args);
    va_end(args);
    if (length <= 0) return {};
    return std::string(text, std::min(static_cast<std::size_t>(length), sizeof text - 1));
}

std::string date_text(const std::optional<std::tm>& now) {
    if (!now) return NO_DATE;
    const char* weekday = WEEKDAYS[(now->tm_wday % 7 + 7) % 7];
    const char* month = MONTHS[(now->tm_mon % 12 + 12) % 12];
    // The year in 64 bits: a clock far enough ahead puts tm_year near the top of an int.
    return format("%s %s %02d %02d:%02d:%02d %4lld\n", weekday, month, now->tm_mday, now->tm_hour,
                  now->tm_min, now->tm_sec, static_cast<long long>(now->tm_year) + 1900);
}

std::string forwarding_text(const user_record& record, const stats_cell& cell) {
    const unsigned node = record_u16(record, cell.offset);
    if (node == 0) return "<not forwarded>";
    return format("%u@%u", node, unsigned{record_u16(record, cell.offset2)});
}

}  // namespace

std::string figure_text(const stats_cell& cell, const caller_data& caller,
                        const user_record& record, const std::optional<std::tm>& now) {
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
    std::tm local{};
    std::optional<std::tm> now;
    if (local_now(local)) now = local;
    console_write(COLOUR_RED);
    for (const stats_cell& cell : STATS_CELLS) {
        cursor_to(cell.column, cell.row);
        console_write(figure_text(cell, caller, record, now));
    }
}
