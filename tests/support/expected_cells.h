// The twenty cells as the tests know them, written apart from the program's table so that a
// wrong edit of either shows: where each figure goes, the record fields it is made from, and what
// user 1 of the sample data shows there.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

struct expected_cell {
    const char* name;
    int column;
    int row;
    int offset;  // of its field in the record, -1 for the drop file's and the clock's figures
    int offset2;
    int offset3;
    const char* sample;  // user 1 of the sample data; nullptr for the date, which is the clock's
};

// In drawing order.
inline constexpr expected_cell EXPECTED_CELLS[] = {
    // name             column row  offsets         user 1 of the sample data
    {"header", 46, 2, -1, -1, -1, "Harbourlight BBS - Node 1"},
    {"date", 46, 3, -1, -1, -1, nullptr},
    {"name", 57, 4, 0, -1, -1, "Lucia Marbrook #1"},
    {"location", 57, 7, 116, -1, -1, "Quenby Falls, WA"},
    {"times called", 57, 8, 694, -1, -1, "146"},
    {"speed", 58, 20, 718, -1, -1, "9600bps"},
    {"uploaded", 57, 14, 788, -1, -1, "1207K"},
    {"downloaded", 57, 15, 792, -1, -1, "6433K"},
    {"time online", 57, 17, 876, -1, -1, "45 minutes"},
    {"forwarded to", 59, 21, 688, 690, -1, "21@3"},
    {"calls today", 57, 9, 720, -1, -1, "2"},
    {"messages", 57, 10, 696, 722, 698, "55"},
    {"sex", 57, 6, 496, -1, -1, "F"},
    {"security", 57, 5, 575, -1, -1, "30"},
    {"minutes per day", 57, 18, 584, -1, -1, "60"},
    {"last message area", 57, 19, 585, -1, -1, "7"},
    {"files uploaded", 57, 13, 714, -1, -1, "9"},
    {"files downloaded", 57, 16, 716, -1, -1, "97"},
    {"computer", 57, 12, 174, -1, -1, "68000 home computer"},
    {"lines per screen", 57, 11, 628, -1, -1, "24"},
};

// The cell of that name; a name not in the table is a fault of the test itself.
inline const expected_cell& expected_cell_named(std::string_view name) {
    for (const expected_cell& c : EXPECTED_CELLS)
        if (name == c.name) return c;
    throw std::logic_error("no cell named " + std::string(name));
}

// The cursor sequence that goes to a cell.
inline std::string cell_place(const expected_cell& c) {
    return "\x1b[" + std::to_string(c.row) + ";" + std::to_string(c.column) + "H";
}
inline std::string cell_place(std::string_view name) {
    return cell_place(expected_cell_named(name));
}

// The bytes that put user 1's figure in its cell, as they reach the caller; the date is given,
// and its line feed goes out as CR LF.
inline std::string sample_cell_bytes(const expected_cell& c, const std::string& date) {
    return cell_place(c) + (c.sample ? std::string(c.sample) : date + "\r\n");
}
