// The twenty figures, written into fixed cells of the template.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "hostdata/caller_data.h"
#include "hostdata/user_record.h"
#include "platform/clock.h"

// Reads the clock once, then writes each cell in red; the cursor ends behind the last figure.
void draw_stats(const caller_data& caller, const user_record& record);

// How a cell's figure is made.
enum class figure {
    header_line,      // the drop file's header line, literally
    date_time,        // "Fri Mar 08 14:05:09 1996" and a line feed, or that the date is unknown
    name_and_number,  // text, " #", the user number
    text,             // a record text, literally
    u8,               // "%u" of a byte
    u16,              // "%u" of a word
    speed,            // "%ubps"
    kilobytes,        // "%luK" of a 32-bit count
    minutes,          // seconds as a float, "%.0f minutes" of a sixtieth
    forwarding,       // "%u@%u" of two words, or "<not forwarded>" when the first is 0
    sum_of_three,     // three words added in 16 bits, "%lu"
    character,        // the byte itself, a zero byte included
};

struct stats_cell {
    int column;
    int row;
    figure kind;
    int offset;  // in the record; the second and third words follow in `offset2`, `offset3`
    int offset2;
    int offset3;
};

// Drawn in this order: after the date's line feed, cell 3 positions the cursor again.
inline constexpr stats_cell STATS_CELLS[] = {
    // column row  figure                    offsets in the record
    {46, 2, figure::header_line, 0, 0, 0},
    {46, 3, figure::date_time, 0, 0, 0},
    {57, 4, figure::name_and_number, 0, 0, 0},
    {57, 7, figure::text, 116, 0, 0},
    {57, 8, figure::u16, 694, 0, 0},
    {58, 20, figure::speed, 718, 0, 0},
    {57, 14, figure::kilobytes, 788, 0, 0},
    {57, 15, figure::kilobytes, 792, 0, 0},
    {57, 17, figure::minutes, 876, 0, 0},
    {59, 21, figure::forwarding, 688, 690, 0},
    {57, 9, figure::u16, 720, 0, 0},
    {57, 10, figure::sum_of_three, 696, 722, 698},
    {57, 6, figure::character, 496, 0, 0},
    {57, 5, figure::u8, 575, 0, 0},
    {57, 18, figure::u8, 584, 0, 0},
    {57, 19, figure::u8, 585, 0, 0},
    {57, 13, figure::u16, 714, 0, 0},
    {57, 16, figure::u16, 716, 0, 0},  // the one row no other cell uses
    {57, 12, figure::text, 174, 0, 0},
    {57, 11, figure::u8, 628, 0, 0},
};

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
