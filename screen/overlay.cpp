// Each figure is formatted from its source; texts go out byte for byte, so a per-cent sign in
// a caller's name or the host's header is shown, never read as a directive.
#include "screen/overlay.h"

#include <iterator>

#include "platform/clock.h"
#include "platform/console.h"
#include "screen/figure_format.h"
#include "screen/terminal.h"

namespace {

// The door's part of each kind's row, taken when compiled, so that the names the console gives
// the figures are not linked into the door.
struct door_form {
    figure_source source;
    figure_values values;
    std::uint8_t field_width;
    std::uint8_t offsets_read;
    std::string_view format;
    std::string_view instead;
};

struct door_forms {
    door_form of[std::size(FIGURE_FORMS)];
};

constexpr door_forms DOOR_FORMS = [] {
    door_forms forms{};
    for (std::size_t i = 0; i < std::size(FIGURE_FORMS); ++i) {
        const figure_form& f = FIGURE_FORMS[i];
        forms.of[i] = {f.source, f.values, f.field_width, f.offsets_read, f.format, f.instead};
    }
    return forms;
}();

// The index of a clock's field within its table, also for a value the clock should never give.
constexpr int wrapped(int value, int count) { return (value % count + count) % count; }

std::string_view made(figure_room& room, std::string_view format,
                      std::initializer_list<format_arg> args) {
    const std::size_t length = format_text(room.bytes, sizeof room.bytes, format, args);
    return {room.bytes, length < sizeof room.bytes ? length : sizeof room.bytes};
}

std::string_view date_text(const door_form& form, const std::optional<local_time>& now,
                           figure_room& room) {
    if (!now) return form.instead;
    return made(room, form.format,
                {arg_text(WEEKDAY_NAMES[wrapped(now->weekday, 7)]),
                 arg_text(MONTH_NAMES[wrapped(now->month - 1, 12)]), arg_signed(now->day),
                 arg_signed(now->hour), arg_signed(now->minute), arg_signed(now->second),
                 arg_signed(now->year)});
}

std::uint32_t field(const user_record& record, int offset, int width) {
    if (width == 1) return record_u8(record, offset);
    return width == 2 ? record_u16(record, offset) : record_u32(record, offset);
}

std::string_view numbers_text(const door_form& form, const stats_cell& cell,
                              const user_record& record, figure_room& room) {
    std::uint32_t values[3] = {};
    for (int i = 0; i < form.offsets_read; ++i)
        values[i] = field(record, cell_offset(cell, i), form.field_width);
    if (values[0] == 0 && !form.instead.empty()) return form.instead;
    if (form.values == figure_values::sum_16_bits)
        values[0] = static_cast<std::uint16_t>(values[0] + values[1] + values[2]);
    else if (form.values == figure_values::float_over_60)
        values[0] = float_over_60(values[0]);
    // A format takes as many of them as it has directives.
    return made(room, form.format,
                {arg_number(values[0]), arg_number(values[1]), arg_number(values[2])});
}

}  // namespace

std::string_view figure_text(const stats_cell& cell, const caller_data& caller,
                             const user_record& record, const std::optional<local_time>& now,
                             figure_room& room) {
    const door_form& form = DOOR_FORMS.of[static_cast<int>(cell.kind)];
    switch (form.source) {
        case figure_source::drop_file: return caller.header_line;
        case figure_source::clock: return date_text(form, now, room);
        case figure_source::record_text: {
            const std::string_view text = record_text(record, cell.offset);
            if (form.format.empty()) return text;
            return made(room, form.format, {arg_text(text), arg_number(caller.user_number)});
        }
        case figure_source::record_numbers: return numbers_text(form, cell, record, room);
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
