// The twenty figures, written into fixed cells of the template (the cells and formats are the
// screen's facts: screen/screen_facts.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "hostdata/caller_data.h"
#include "hostdata/user_record.h"
#include "platform/clock.h"
#include "screen/screen_facts.h"

// Reads the clock once, then writes each cell in red; the cursor ends behind the last figure.
void draw_stats(const caller_data& caller, const user_record& record);

// Where a figure is made: the widest is a record's whole text followed by " #65535".
inline constexpr std::size_t FIGURE_ROOM = RECORD_SIZE + 16;
struct figure_room {
    char bytes[FIGURE_ROOM];
};

// The bytes of one cell's figure, without its cursor position; `now` is empty when the clock
// could not be read. The text lies in `room`, or in the record or the caller's data it shows.
std::string_view figure_text(const stats_cell& cell, const caller_data& caller,
                             const user_record& record, const std::optional<local_time>& now,
                             figure_room& room);
