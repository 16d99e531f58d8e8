// The screen's facts against what the door writes: each figure's widest form is the widest that
// the widest records and clocks make through the drawing's own code, and the SAUCE reader's
// fields come from their places in the record.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "screen/overlay.h"
#include "screen/screen_facts.h"
#include "tests/support/sauce_record.h"

namespace {

// The widths a caller's screen must leave each figure, as the formats state them.
const struct {
    figure kind;
    int widest;          // of real data
    int widest_damaged;  // of any record or clock
} EXPECTED_WIDEST[] = {
    // figure                widest  any   the widest form
    {figure::date_time, 24, 31},   // "Wed Sep 28 23:59:59 9999"; a year of -2147483648
    {figure::u8, 3, 3},            // "255"
    {figure::u16, 5, 5},           // "65535"
    {figure::speed, 8, 8},         // "65535bps"
    {figure::kilobytes, 11, 11},   // "4294967295K"
    {figure::minutes, 12, 46},     // a whole day, "1440 minutes"; minus the largest float
    {figure::forwarding, 15, 15},  // "<not forwarded>"
    {figure::sum_of_three, 5, 5},  // wraps at 16 bits
    {figure::character, 1, 1},
};

struct input {
    const char* name;
    bool damaged;
    std::optional<local_time> clock;
    void (*fill)(user_record&);
};

void put_float(user_record& r, float seconds) {
    for (const stats_cell& cell : STATS_CELLS)
        if (cell.kind == figure::minutes) std::memcpy(r.bytes + cell.offset, &seconds, 4);
}

const input INPUTS[] = {
    {"a record not found, no clock", false, std::nullopt, [](user_record&) {}},
    {"every field at its largest, a whole day online, the last year of four digits", false,
     local_time{9999, 12, 31, 3, 23, 59, 59},
     [](user_record& r) {
         std::memset(r.bytes, 0xFF, sizeof r.bytes);
         put_float(r, 86400);
     }},
    {"all bytes 255: a NaN for the time online", true, local_time{INT_MAX, 9, 28, 3, 23, 59, 59},
     [](user_record& r) { std::memset(r.bytes, 0xFF, sizeof r.bytes); }},
    {"the largest float", true, local_time{INT_MIN, 9, 28, 3, 23, 59, 59},
     [](user_record& r) { put_float(r, std::numeric_limits<float>::max()); }},
    {"minus the largest float", true, local_time{-1, 9, 28, 3, 23, 59, 59},
     [](user_record& r) { put_float(r, -std::numeric_limits<float>::max()); }},
};

int columns(std::string_view figure_bytes) {
    const bool line_feed = !figure_bytes.empty() && figure_bytes.back() == '\n';
    return static_cast<int>(figure_bytes.size()) - (line_feed ? 1 : 0);
}

}  // namespace

TEST(ScreenFacts, EachWidestFormIsWhatTheWidestInputsWrite) {
    for (const auto& expected : EXPECTED_WIDEST) {
        const figure_form& form = form_of(expected.kind);
        SCOPED_TRACE(form.format);
        EXPECT_EQ(form.kind, expected.kind);
        EXPECT_EQ(form.widest, expected.widest);
        EXPECT_EQ(form.widest_damaged, expected.widest_damaged);
    }
    static figure_room room;
    for (const stats_cell& cell : STATS_CELLS) {
        const figure_form& form = form_of(cell.kind);
        if (form.widest == 0) continue;  // a text, as wide as it is
        SCOPED_TRACE("the cell at column " + std::to_string(cell.column) + ", row " +
                     std::to_string(cell.row));
        int widest = 0, widest_damaged = 0;
        for (const input& in : INPUTS) {
            user_record record{};
            in.fill(record);
            const int width = columns(figure_text(cell, caller_data{}, record, in.clock, room));
            if (!in.damaged) widest = std::max(widest, width);
            widest_damaged = std::max(widest_damaged, width);
        }
        EXPECT_EQ(widest, form.widest);
        EXPECT_EQ(widest_damaged, form.widest_damaged);
    }
}

TEST(ScreenFacts, TheSauceRecordsFields) {
    const struct {
        const char* name;
        std::string file;
        bool present;
        std::size_t art_length;
        int width;
        int height;
        bool ice_colours;
    } rows[] = {
        {"no record", "art", false, 3, 0, 0, false},
        {"80 by 24", "art\x1a" + sauce_record(80, 24, 0), true, 3, 80, 24, false},
        {"wide and long, both bytes of each", "art\x1a" + sauce_record(0x1A0, 0x302, 0), true, 3,
         0x1A0, 0x302, false},
        {"iCE colours, among other flags", "art\x1a" + sauce_record(80, 25, 0x13), true, 3, 80, 25,
         true},
        {"flags without iCE colours", "art\x1a" + sauce_record(80, 25, 0x12), true, 3, 80, 25,
         false},
        {"after a comment block",
         "art\x1a"
         "COMNT" +
             std::string(64, 'c') + sauce_record(80, 50, 1, 1),
         true, 3, 80, 50, true},
        {"without its byte 26: sent as art", "art" + sauce_record(80, 24, 0), true, 131, 80, 24,
         false},
        {"the record alone", sauce_record(80, 24, 0), true, 128, 80, 24, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const sauce_facts facts =
            read_sauce_record(reinterpret_cast<const unsigned char*>(r.file.data()), r.file.size());
        EXPECT_EQ(facts.present, r.present);
        EXPECT_EQ(facts.art_length, r.art_length);
        EXPECT_EQ(facts.width, r.width);
        EXPECT_EQ(facts.height, r.height);
        EXPECT_EQ(facts.ice_colours, r.ice_colours);
    }
}
