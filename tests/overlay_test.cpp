// The twenty figures: each format, the wraps and roundings, and the exact bytes of a drawing.
#include <gtest/gtest.h>

#include <cstring>

#include "screen/overlay.h"
#include "tests/fake_platform.h"

namespace {

void put_u16(user_record& r, int at, unsigned v) {
    r.bytes[at] = static_cast<std::uint8_t>(v);
    r.bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(user_record& r, int at, std::uint32_t v) {
    put_u16(r, at, v & 0xFFFF);
    put_u16(r, at + 2, v >> 16);
}

void put_f32(user_record& r, int at, float v) { std::memcpy(r.bytes + at, &v, sizeof v); }

void put_text(user_record& r, int at, const char* text) {
    std::memcpy(r.bytes + at, text, std::strlen(text) + 1);
}

std::tm date(int year, int month, int day, int wday, int h, int m, int s) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_wday = wday;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return t;
}

const stats_cell& cell_at(int column, int row) {
    for (const stats_cell& c : STATS_CELLS)
        if (c.column == column && c.row == row) return c;
    throw std::logic_error("no such cell");
}

struct format_case {
    const char* name;
    int column, row;
    void (*setup)(caller_data&, user_record&);
    std::string shows;
};

const format_case FORMAT_CASES[] = {
    {"header with per-cent signs", 46, 2,
     [](caller_data& c, user_record&) { std::strcpy(c.header_line, "100%s %d %%"); },
     "100%s %d %%"},
    {"name and number", 57, 4,
     [](caller_data& c, user_record& r) {
         put_text(r, 0, "Ann %s");
         c.user_number = 65535;
     },
     "Ann %s #65535"},
    {"text at 116 with per-cent", 57, 7,
     [](caller_data&, user_record& r) { put_text(r, 116, "%d%n"); }, "%d%n"},
    {"text at 174", 57, 12, [](caller_data&, user_record& r) { put_text(r, 174, "note"); }, "note"},
    {"speed", 58, 20, [](caller_data&, user_record& r) { put_u16(r, 718, 28800); }, "28800bps"},
    {"kilobytes at 788", 57, 14, [](caller_data&, user_record& r) { put_u32(r, 788, 4000000000u); },
     "4000000000K"},
    {"kilobytes at 792", 57, 15, [](caller_data&, user_record& r) { put_u32(r, 792, 0); }, "0K"},
    {"90 seconds round to even: 2", 57, 17,
     [](caller_data&, user_record& r) { put_f32(r, 876, 90); }, "2 minutes"},
    {"30 seconds round to even: 0", 57, 17,
     [](caller_data&, user_record& r) { put_f32(r, 876, 30); }, "0 minutes"},
    {"150 seconds round to even: 2", 57, 17,
     [](caller_data&, user_record& r) { put_f32(r, 876, 150); }, "2 minutes"},
    {"3600 seconds", 57, 17, [](caller_data&, user_record& r) { put_f32(r, 876, 3600); },
     "60 minutes"},
    {"forwarded", 59, 21,
     [](caller_data&, user_record& r) {
         put_u16(r, 688, 1);
         put_u16(r, 690, 5);
     },
     "1@5"},
    {"not forwarded", 59, 21, [](caller_data&, user_record& r) { put_u16(r, 690, 5); },
     "<not forwarded>"},
    {"sum wraps at 65536", 57, 10,
     [](caller_data&, user_record& r) {
         put_u16(r, 696, 65535);
         put_u16(r, 722, 1);
     },
     "0"},
    {"sum of three", 57, 10,
     [](caller_data&, user_record& r) {
         put_u16(r, 696, 1);
         put_u16(r, 722, 20);
         put_u16(r, 698, 300);
     },
     "321"},
    {"a character", 57, 6, [](caller_data&, user_record& r) { r.bytes[496] = 'M'; }, "M"},
    {"a zero byte goes out as one", 57, 6, [](caller_data&, user_record&) {}, std::string(1, '\0')},
    {"byte 255", 57, 5, [](caller_data&, user_record& r) { r.bytes[575] = 255; }, "255"},
    {"byte at 584", 57, 18, [](caller_data&, user_record& r) { r.bytes[584] = 7; }, "7"},
    {"byte at 585", 57, 19, [](caller_data&, user_record& r) { r.bytes[585] = 8; }, "8"},
    {"byte at 628", 57, 11, [](caller_data&, user_record& r) { r.bytes[628] = 9; }, "9"},
    {"word at 694", 57, 8, [](caller_data&, user_record& r) { put_u16(r, 694, 65535); }, "65535"},
    {"word at 720", 57, 9, [](caller_data&, user_record& r) { put_u16(r, 720, 12); }, "12"},
    {"word at 714", 57, 13, [](caller_data&, user_record& r) { put_u16(r, 714, 13); }, "13"},
    {"word at 716 on row 16", 57, 16, [](caller_data&, user_record& r) { put_u16(r, 716, 16); },
     "16"},
};

}  // namespace

TEST(Overlay, EachFigureInItsFormat) {
    const std::tm now = date(1996, 3, 8, 5, 14, 5, 9);
    for (const format_case& c : FORMAT_CASES) {
        SCOPED_TRACE(c.name);
        caller_data caller{};
        user_record record{};
        c.setup(caller, record);
        EXPECT_EQ(figure_text(cell_at(c.column, c.row), caller, record, now), c.shows);
    }
}

TEST(Overlay, DateTextIsZeroPaddedAndEndsTheLine) {
    const caller_data caller{};
    const user_record record{};
    struct row {
        std::tm when;
        const char* shows;
    } const rows[] = {
        {date(1996, 3, 8, 5, 14, 5, 9), "Fri Mar 08 14:05:09 1996\n"},
        {date(2026, 12, 5, 6, 0, 0, 0), "Sat Dec 05 00:00:00 2026\n"},
        {date(2027, 1, 31, 0, 23, 59, 59), "Sun Jan 31 23:59:59 2027\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.shows);
        EXPECT_EQ(figure_text(cell_at(46, 3), caller, record, r.when), r.shows);
    }
}

TEST(Overlay, TextWithoutZeroByteStopsAtTheRecordEnd) {
    caller_data caller{};
    user_record record{};
    std::memset(record.bytes, 'x', sizeof record.bytes);
    EXPECT_EQ(figure_text(cell_at(57, 12), caller, record, {}),
              std::string(RECORD_SIZE - 174, 'x'));
}

TEST(Overlay, EveryCellHasItsOwnPlace) {
    for (const stats_cell& a : STATS_CELLS)
        for (const stats_cell& b : STATS_CELLS)
            if (&a != &b) {
                EXPECT_NE(a.row, b.row);
            }
}

TEST(Overlay, DrawsRedThenEachCellInTableOrder) {
    fake_reset();
    fake.clock = date(1996, 3, 8, 5, 14, 5, 9);
    caller_data caller{};
    caller.user_number = 3;
    std::strcpy(caller.header_line, "Head");
    user_record record{};
    put_text(record, 0, "Ann");
    draw_stats(caller, record);
    const std::string expected = std::string("\x1b[0m\x1b[31m") +
                                 "\x1b[2;46HHead"
                                 "\x1b[3;46HFri Mar 08 14:05:09 1996\r\n"
                                 "\x1b[4;57HAnn #3"
                                 "\x1b[7;57H"
                                 "\x1b[8;57H0"
                                 "\x1b[20;58H0bps"
                                 "\x1b[14;57H0K"
                                 "\x1b[15;57H0K"
                                 "\x1b[17;57H0 minutes"
                                 "\x1b[21;59H<not forwarded>"
                                 "\x1b[9;57H0"
                                 "\x1b[10;57H0"
                                 "\x1b[6;57H" +
                                 std::string(1, '\0') +
                                 "\x1b[5;57H0"
                                 "\x1b[18;57H0"
                                 "\x1b[19;57H0"
                                 "\x1b[13;57H0"
                                 "\x1b[16;57H0"
                                 "\x1b[12;57H"
                                 "\x1b[11;57H0";
    EXPECT_EQ(fake.output, expected);
}
