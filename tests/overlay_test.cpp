// The twenty figures: each format, the wraps and roundings, and the exact bytes of a drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "screen/overlay.h"
#include "tests/support/expected_bytes.h"
#include "tests/support/expected_cells.h"
#include "tests/support/fake_platform.h"
#include "tests/support/test_files.h"

namespace {

// Fills caller data and user records by hand and compares the text of each statistics figure, then
// the bytes of a whole drawing, with expectations kept apart from the program's own table. The put
// helpers write values at the offsets given by the expected cells, program_cell finds the
// program's cell by its screen position, and figure_at formats it. A wrong offset or position in
// the program's table therefore shows up as a wrong figure or a missing cell. The drawing tests go
// through the global fake and need fake_reset before they set its clock.
void put_u16(user_record& r, int at, unsigned v) {
    r.bytes[at] = static_cast<std::uint8_t>(v);
    r.bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Low half first, so the four bytes end up little-endian: 4000000000 is EE6B2800 in hex and is
// stored as 00 28 6B EE.
void put_u32(user_record& r, int at, std::uint32_t v) {
    put_u16(r, at, v & 0xFFFF);
    put_u16(r, at + 2, v >> 16);
}

// Copies the float in the host's own byte order, unlike the integer helpers, which fix theirs.
void put_f32(user_record& r, int at, float v) { std::memcpy(r.bytes + at, &v, sizeof v); }

void put_text(user_record& r, int at, const char* text) {
    // The extra byte is the terminating zero, which ends the text inside the record.
    std::memcpy(r.bytes + at, text, std::strlen(text) + 1);
}

// Months count from 1 and weekdays from 0 for Sunday, so 3 is March and 5 is Friday. Nothing
// checks the weekday against the date.
local_time date(int year, int month, int day, int weekday, int h, int m, int s) {
    return {year, month, day, weekday, h, m, s};
}

// The program's cell at the place the tests expect a figure; none is a failure of the test.
const stats_cell* program_cell(const expected_cell& expected) {
    // Matches by position alone, so the order of the program's table does not matter here; the
    // drawing test at the end covers the order.
    for (const stats_cell& c : STATS_CELLS)
        if (c.column == expected.column && c.row == expected.row) return &c;
    ADD_FAILURE() << "no cell at column " << expected.column << ", row " << expected.row;
    // ADD_FAILURE does not stop the test, so callers have to cope with a null cell.
    return nullptr;
}

std::string figure_at(const expected_cell& expected, const caller_data& caller,
                      const user_record& record, const local_time& now) {
    const stats_cell* cell = program_cell(expected);
    // One room serves all calls, so the figure is copied into a string of its own before the next
    // call can reuse it.
    static figure_room room;
    return cell ? std::string(figure_text(*cell, caller, record, now, room)) : "(no cell)";
}

// Each row sets only what its cell reads, at the places the tests expect, with a value no other
// field holds, so a cell that reads elsewhere shows something else.
struct format_case {
    const char* name;
    // The name by which expected_cell_named looks up the place and offsets.
    const char* cell;
    // Receives the expected cell so that the offsets come from the tests' table and not from the
    // program's. The lambdas below capture nothing, which lets them convert to this plain function
    // pointer.
    void (*setup)(caller_data&, user_record&, const expected_cell&);
    // A std::string and not a char pointer, because one row expects a single zero byte.
    std::string shows;
};

// The time rows pin down rounding to even: 30 seconds are 0.5 minutes and show 0, 90 are 1.5 and
// show 2, and 150 are 2.5 and also show 2. Rounding halves up would give 1, 2 and 3.
const format_case FORMAT_CASES[] = {
    {"header with per-cent signs", "header",
     [](caller_data& c, user_record&, const expected_cell&) {
         // Text that would be altered if it were ever used as a format string.
         std::strcpy(c.header_line, "100%s %d %%");
     },
     "100%s %d %%"},
    {"name and number", "name",
     [](caller_data& c, user_record& r, const expected_cell& at) {
         put_text(r, at.offset, "Ann %s");
         // The largest 16-bit number; read as signed it would show as -1.
         c.user_number = 65535;
     },
     "Ann %s #65535"},
    {"location with per-cent", "location",
     [](caller_data&, user_record& r, const expected_cell& at) { put_text(r, at.offset, "%d%n"); },
     "%d%n"},
    {"computer", "computer",
     [](caller_data&, user_record& r, const expected_cell& at) { put_text(r, at.offset, "note"); },
     "note"},
    {"speed", "speed",
     [](caller_data&, user_record& r, const expected_cell& at) { put_u16(r, at.offset, 28800); },
     "28800bps"},
    {"kilobytes uploaded", "uploaded",
     [](caller_data&, user_record& r, const expected_cell& at) {
         // Above 2147483647, so a signed reading would show -294967296.
         put_u32(r, at.offset, 4000000000u);
     },
     "4000000000K"},
    {"kilobytes downloaded", "downloaded",
     [](caller_data&, user_record& r, const expected_cell& at) {
         put_u32(r, at.offset, 3000000001u);
     },
     "3000000001K"},
    {"90 seconds round to even: 2", "time online",
     [](caller_data&, user_record& r, const expected_cell& at) { put_f32(r, at.offset, 90); },
     "2 minutes"},
    {"30 seconds round to even: 0", "time online",
     [](caller_data&, user_record& r, const expected_cell& at) { put_f32(r, at.offset, 30); },
     "0 minutes"},
    {"150 seconds round to even: 2", "time online",
     [](caller_data&, user_record& r, const expected_cell& at) { put_f32(r, at.offset, 150); },
     "2 minutes"},
    {"3600 seconds", "time online",
     [](caller_data&, user_record& r, const expected_cell& at) { put_f32(r, at.offset, 3600); },
     "60 minutes"},
    {"forwarded", "forwarded to",
     [](caller_data&, user_record& r, const expected_cell& at) {
         put_u16(r, at.offset, 1);
         // Nonzero here and in the next row alike: the first number alone decides whether the mail
         // counts as forwarded.
         put_u16(r, at.offset2, 5);
     },
     "1@5"},
    {"not forwarded", "forwarded to",
     [](caller_data&, user_record& r, const expected_cell& at) { put_u16(r, at.offset2, 5); },
     "<not forwarded>"},
    {"sum wraps at 65536", "messages",
     [](caller_data&, user_record& r, const expected_cell& at) {
         // 65535 + 1 is 65536, which leaves 0 in 16 bits.
         put_u16(r, at.offset, 65535);
         put_u16(r, at.offset2, 1);
     },
     "0"},
    {"sum of three", "messages",
     [](caller_data&, user_record& r, const expected_cell& at) {
         // Each number fills a different decimal digit of 321, so a wrong total tells which one
         // was left out.
         put_u16(r, at.offset, 1);
         put_u16(r, at.offset2, 20);
         put_u16(r, at.offset3, 300);
     },
     "321"},
    {"a character", "sex",
     [](caller_data&, user_record& r, const expected_cell& at) { r.bytes[at.offset] = 'M'; }, "M"},
    {"a zero byte goes out as one", "sex",
     [](caller_data&, user_record& r, const expected_cell& at) {
         // With x all around the zero, a cell that read its neighbour or ran on as text would show
         // an x.
         std::memset(r.bytes, 'x', sizeof r.bytes);
         r.bytes[at.offset] = 0;
     },
     std::string(1, '\0')},
    {"byte 255", "security",
     [](caller_data&, user_record& r, const expected_cell& at) { r.bytes[at.offset] = 255; },
     "255"},
    {"minutes per day", "minutes per day",
     [](caller_data&, user_record& r, const expected_cell& at) { r.bytes[at.offset] = 7; }, "7"},
    {"last message area", "last message area",
     [](caller_data&, user_record& r, const expected_cell& at) { r.bytes[at.offset] = 8; }, "8"},
    {"lines per screen", "lines per screen",
     [](caller_data&, user_record& r, const expected_cell& at) { r.bytes[at.offset] = 9; }, "9"},
    {"times called", "times called",
     [](caller_data&, user_record& r, const expected_cell& at) { put_u16(r, at.offset, 65535); },
     "65535"},
    {"calls today", "calls today",
     [](caller_data&, user_record& r, const expected_cell& at) { put_u16(r, at.offset, 12); },
     "12"},
    {"files uploaded", "files uploaded",
     [](caller_data&, user_record& r, const expected_cell& at) { put_u16(r, at.offset, 13); },
     "13"},
    {"files downloaded, the one row no other cell uses", "files downloaded",
     [](caller_data&, user_record& r, const expected_cell& at) { put_u16(r, at.offset, 16); },
     "16"},
};

}  // namespace

TEST(Overlay, EachFigureInItsFormat) {
    const local_time now = date(1996, 3, 8, 5, 14, 5, 9);
    for (const format_case& c : FORMAT_CASES) {
        SCOPED_TRACE(c.name);
        // Both start zeroed for each row, so nothing a previous row set can reach this one.
        caller_data caller{};
        user_record record{};
        const expected_cell& cell = expected_cell_named(c.cell);
        c.setup(caller, record, cell);
        EXPECT_EQ(figure_at(cell, caller, record, now), c.shows);
    }
}

TEST(Overlay, DateTextIsZeroPaddedAndEndsTheLine) {
    const caller_data caller{};
    const user_record record{};
    struct row {
        // The years cover the width of the field: 999 is padded with a space to four places, while
        // 10000 and the largest int take the room they need.
        local_time when;
        const char* shows;
    } const rows[] = {
        {date(1996, 3, 8, 5, 14, 5, 9), "Fri Mar 08 14:05:09 1996\n"},
        {date(2026, 12, 5, 6, 0, 0, 0), "Sat Dec 05 00:00:00 2026\n"},
        {date(2027, 1, 31, 0, 23, 59, 59), "Sun Jan 31 23:59:59 2027\n"},
        {date(10000, 1, 1, 6, 0, 0, 0), "Sat Jan 01 00:00:00 10000\n"},
        {date(999, 1, 1, 2, 0, 0, 0), "Tue Jan 01 00:00:00  999\n"},
        {date(std::numeric_limits<int>::max(), 12, 31, 0, 23, 59, 59),
         "Sun Dec 31 23:59:59 2147483647\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.shows);
        EXPECT_EQ(figure_at(expected_cell_named("date"), caller, record, r.when), r.shows);
    }
}

TEST(Overlay, AClockThatCannotBeConvertedShowsThatTheDateIsUnknown) {
    fake_reset();
    // A valid date is set although the conversion fails, so a drawing that ignored the failure
    // would print 1996 and be caught by the last check.
    fake.clock = date(1996, 3, 8, 5, 14, 5, 9);
    fake.clock_fails = true;
    draw_stats(caller_data{}, user_record{});
    // The line feed after the date goes out as CR LF, and the name cell still follows; with a
    // blank record and number 0 it is just a space and #0.
    EXPECT_NE(fake.output.find(cell_place("date") + "date and time unknown\r\n" +
                               cell_place("name") + " #0"),
              std::string::npos);
    EXPECT_EQ(fake.output.find("1996"), std::string::npos);
}

TEST(Overlay, TextWithoutZeroByteStopsAtTheRecordEnd) {
    caller_data caller{};
    user_record record{};
    std::memset(record.bytes, 'x', sizeof record.bytes);
    const expected_cell& computer = expected_cell_named("computer");
    // With no zero byte anywhere, the text may run from its offset to the record's last byte and
    // no further. The empty date is enough, as this cell does not show it.
    EXPECT_EQ(figure_at(computer, caller, record, {}),
              std::string(RECORD_SIZE - computer.offset, 'x'));
}

TEST(Overlay, DrawsRedThenEachCellInTableOrder) {
    fake_reset();
    // Has to agree with the date text passed to sample_cell_bytes below.
    fake.clock = date(1996, 3, 8, 5, 14, 5, 9);
    caller_data caller{};
    caller.user_number = 1;
    std::strcpy(caller.header_line, expected_cell_named("header").sample);
    user_record record{};
    const std::string users = read_file(std::string(PLOVEN_SOURCE_DIR) + "/examples/USER.LST");
    // Fatal, because the copy below reads up to the end of the second record.
    ASSERT_GE(users.size(), 2u * RECORD_SIZE);
    // Records are counted from 0, so user 1 is the second one, in step with user_number above.
    std::memcpy(record.bytes, users.data() + RECORD_SIZE, RECORD_SIZE);
    draw_stats(caller, record);
    std::string expected = RED;
    for (const expected_cell& c : EXPECTED_CELLS)
        expected += sample_cell_bytes(c, "Fri Mar 08 14:05:09 1996");
    // Compares the whole output, so a cell out of order, a missing one or a stray byte after the
    // last would each fail.
    EXPECT_EQ(fake.output, expected);
}
