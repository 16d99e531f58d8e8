// The facts of the caller's screen that the door draws by and the sysop's console checks by: its
// size, the twenty cells, each figure's format with its widest form, the prompt's place, and the
// one reader of a template's SAUCE record. Pure: no platform calls, so the console links it
// without the door's console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/dos_text.h"
#include "screen/figure_format.h"

inline constexpr int SCREEN_WIDTH = 80;   // columns
inline constexpr int SCREEN_HEIGHT = 24;  // rows

// The animated prompt: 1-based, as cursor_to takes them.
inline constexpr std::string_view PROMPT = "press a key";
inline constexpr int PROMPT_COLUMN = 37;
inline constexpr int PROMPT_ROW = 24;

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

inline constexpr std::string_view WEEKDAY_NAMES[] = {"Sun", "Mon", "Tue", "Wed",
                                                     "Thu", "Fri", "Sat"};
inline constexpr std::string_view MONTH_NAMES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The formats that are more than a directive, and the texts shown in their place: the date
// when the clock cannot be read, the forwarding when its first word is 0.
inline constexpr std::string_view DATE_FORMAT = "%s %s %02d %02d:%02d:%02d %4d\n";
inline constexpr std::string_view NO_DATE = "date and time unknown\n";
inline constexpr std::string_view MINUTES_FORMAT = "%.0f minutes";
inline constexpr std::string_view FORWARDING_FORMAT = "%u@%u";
inline constexpr std::string_view NOT_FORWARDED = "<not forwarded>";

// A figure kind's format (none for a text written as it is) and its widest form in columns: of
// what real data gives, and of what any record or clock can give. A text is as wide as it is: 0.
struct figure_form {
    figure kind;
    std::string_view format;
    int widest;
    int widest_damaged;
};

// The widest forms, from the widest arguments through the formats themselves.
namespace widest_forms {

// Columns on the screen: a line feed at the end takes none.
constexpr int columns(std::string_view format, std::initializer_list<format_arg> args = {}) {
    const auto length = static_cast<int>(formatted_length(format, args));
    return format.ends_with('\n') ? length - 1 : length;
}
constexpr int larger(int a, int b) { return a > b ? a : b; }

// Every name has three letters, every field but the year two digits at most.
constexpr int date(std::int32_t year) {
    return larger(
        columns(NO_DATE),
        columns(DATE_FORMAT, {arg_text(WEEKDAY_NAMES[3]), arg_text(MONTH_NAMES[8]), arg_signed(28),
                              arg_signed(23), arg_signed(59), arg_signed(59), arg_signed(year)}));
}
constexpr int minutes(std::uint32_t seconds_bits) {
    return columns(MINUTES_FORMAT, {arg_number(float_over_60(seconds_bits))});
}
constexpr int number(std::string_view format, std::uint32_t largest) {
    return columns(format, {arg_number(largest)});
}
constexpr int forwarding() {
    return larger(columns(FORWARDING_FORMAT, {arg_number(UINT16_MAX), arg_number(UINT16_MAX)}),
                  columns(NOT_FORWARDED));
}
constexpr figure_form bounded(figure kind, std::string_view format, int widest) {
    return {kind, format, widest, widest};
}
constexpr figure_form text(figure kind, std::string_view format) { return {kind, format, 0, 0}; }

inline constexpr std::uint32_t A_WHOLE_DAY = 0x47A8C000;       // 86400.0f seconds
inline constexpr std::uint32_t LARGEST_NEGATIVE = 0xFF7FFFFF;  // -3.4028235e38f

}  // namespace widest_forms

// In the order of the kinds.
inline constexpr figure_form FIGURE_FORMS[] = {
    // figure, format, widest of real data, widest of any
    widest_forms::text(figure::header_line, ""),
    {figure::date_time, DATE_FORMAT, widest_forms::date(9999), widest_forms::date(INT32_MIN)},
    widest_forms::text(figure::name_and_number, "%s #%u"),
    widest_forms::text(figure::text, ""),
    widest_forms::bounded(figure::u8, "%u", widest_forms::number("%u", UINT8_MAX)),
    widest_forms::bounded(figure::u16, "%u", widest_forms::number("%u", UINT16_MAX)),
    widest_forms::bounded(figure::speed, "%ubps", widest_forms::number("%ubps", UINT16_MAX)),
    widest_forms::bounded(figure::kilobytes, "%luK", widest_forms::number("%luK", UINT32_MAX)),
    // A whole day online; a damaged record may hold any float, the largest negative the widest.
    {figure::minutes, MINUTES_FORMAT, widest_forms::minutes(widest_forms::A_WHOLE_DAY),
     widest_forms::minutes(widest_forms::LARGEST_NEGATIVE)},
    widest_forms::bounded(figure::forwarding, FORWARDING_FORMAT, widest_forms::forwarding()),
    widest_forms::bounded(figure::sum_of_three, "%lu", widest_forms::number("%lu", UINT16_MAX)),
    widest_forms::bounded(figure::character, "%c", widest_forms::number("%c", 0)),
};

constexpr const figure_form& form_of(figure kind) { return FIGURE_FORMS[static_cast<int>(kind)]; }

// What a template's SAUCE record says, and how much of the file is art. The door sends the
// art alone; the console checks the record's size against the screen's.
struct sauce_facts {
    bool present = false;        // a "SAUCE00" record ends the file
    std::size_t art_length = 0;  // all the file, or the bytes before the record's byte 26
    int width = 0;               // its character width and number of lines (TInfo1, TInfo2)
    int height = 0;
    bool ice_colours = false;  // blink's bit shows a bright background instead
};

sauce_facts read_sauce_record(const unsigned char* file, std::size_t size);
// The door's part of it: how much of `size` bytes of art is sent.
std::size_t art_length(const unsigned char* art, std::size_t size);

// The record's layout, and the art's length over a file reached through `file.at(i)` (byte i)
// and `file.starts_with(i, id)`: in one buffer, or in the pieces that the DOS door holds a large
// template in. The one reader of where the art ends.
namespace sauce_layout {
inline constexpr std::uint64_t SIZE = 128;
inline constexpr std::uint64_t WIDTH_AT = 96;      // TInfo1, 16 bits
inline constexpr std::uint64_t HEIGHT_AT = 98;     // TInfo2, 16 bits
inline constexpr std::uint64_t COMMENTS_AT = 104;  // count of 64-byte comment lines
inline constexpr std::uint64_t FLAGS_AT = 105;     // TFlags
inline constexpr unsigned char ICE_COLOURS = 1;    // its bit 0
inline constexpr std::uint64_t COMMENT_LINE = 64;
inline constexpr std::uint64_t COMMENT_ID = 5;  // "COMNT"
}  // namespace sauce_layout

// All the file, or the bytes before the byte 26 in front of its record or of the record's
// comment block.
template <class File>
std::uint64_t art_before_sauce(const File& file, std::uint64_t size) {
    using namespace sauce_layout;
    if (size < SIZE || !file.starts_with(size - SIZE, "SAUCE00")) return size;
    const std::uint64_t sauce = size - SIZE;
    const std::uint64_t comments = file.at(sauce + COMMENTS_AT);
    std::uint64_t block = sauce;  // where the comment block, if any, begins
    if (comments > 0) {
        const std::uint64_t length = COMMENT_ID + comments * COMMENT_LINE;
        if (length >= sauce) return size;
        block = sauce - length;
        if (!file.starts_with(block, "COMNT")) return size;
    }
    if (block == 0 || file.at(block - 1) != DOS_END_OF_FILE) return size;
    return block - 1;
}
