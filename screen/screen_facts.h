// The facts of the caller's screen that the door draws by and the sysop's console checks by: its
// size and colours, the twenty cells, one row per kind of figure (what it reads, its format, its
// widest forms, its name), the prompt's place, and the one reader of a template's SAUCE record.
// Pure: no platform calls, so the console links it without the door's console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/dos_text.h"
#include "screen/figure_format.h"

inline constexpr int SCREEN_WIDTH = 80;   // columns
inline constexpr int SCREEN_HEIGHT = 24;  // rows
// The text-mode colours a caller's screen starts in: light grey on black.
inline constexpr unsigned char DEFAULT_FOREGROUND = 7, DEFAULT_BACKGROUND = 0;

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

// Where a figure goes, and where in the record it reads: the first of its form's offsets_read
// at `offset`, the others at `offset2` and `offset3`.
struct stats_cell {
    int column;
    int row;
    figure kind;
    int offset;
    int offset2;
    int offset3;
};

// The cell's offset number `i`, counted from 0.
constexpr int cell_offset(const stats_cell& cell, int i) {
    return i == 0 ? cell.offset : i == 1 ? cell.offset2 : cell.offset3;
}

// Drawn in this order: after the date's line feed, cell 3 positions the cursor again.
inline constexpr stats_cell STATS_CELLS[] = {
    // column, row, figure, offsets in the record  what it shows
    {46, 2, figure::header_line, 0, 0, 0},          // the drop file's header line
    {46, 3, figure::date_time, 0, 0, 0},            // the date and time
    {57, 4, figure::name_and_number, 0, 0, 0},      // name and user number
    {57, 7, figure::text, 116, 0, 0},               // location
    {57, 8, figure::u16, 694, 0, 0},                // times called
    {58, 20, figure::speed, 718, 0, 0},             // connection speed
    {57, 14, figure::kilobytes, 788, 0, 0},         // kilobytes uploaded
    {57, 15, figure::kilobytes, 792, 0, 0},         // kilobytes downloaded
    {57, 17, figure::minutes, 876, 0, 0},           // time online today
    {59, 21, figure::forwarding, 688, 690, 0},      // mail forwarded to
    {57, 9, figure::u16, 720, 0, 0},                // calls today
    {57, 10, figure::sum_of_three, 696, 722, 698},  // messages posted
    {57, 6, figure::character, 496, 0, 0},          // sex
    {57, 5, figure::u8, 575, 0, 0},                 // security level
    {57, 18, figure::u8, 584, 0, 0},                // minutes per day
    {57, 19, figure::u8, 585, 0, 0},                // last message area
    {57, 13, figure::u16, 714, 0, 0},               // files uploaded
    {57, 16, figure::u16, 716, 0, 0},               // files downloaded
    {57, 12, figure::text, 174, 0, 0},              // computer
    {57, 11, figure::u8, 628, 0, 0},                // lines per screen
};

inline constexpr std::string_view WEEKDAY_NAMES[] = {"Sun", "Mon", "Tue", "Wed",
                                                     "Thu", "Fri", "Sat"};
inline constexpr std::string_view MONTH_NAMES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Where a figure's values come from.
enum class figure_source : std::uint8_t {
    drop_file,       // the drop file's header line
    clock,           // the local time, read once for all the cells
    record_text,     // a text of the record at the cell's offset, and the caller's user number
    record_numbers,  // numbers of the record, one at each offset the figure reads
};

// What the numbers read become in the format.
enum class figure_values : std::uint8_t {
    as_read,        // one argument each
    sum_16_bits,    // one argument: their sum, wrapping at 16 bits
    float_over_60,  // one argument: a float of seconds, divided by 60
};

// Everything about one kind of figure. Its format is none for a text written as it is; its
// widest forms are in columns: of what real data gives, and of what any record or clock can give
// (a text is as wide as it is: 0). The console names the figure in its findings by `what` and,
// for what the record holds, by `held` at the offsets read.
struct figure_form {
    figure kind;
    figure_source source;
    figure_values values;
    std::uint8_t field_width;   // bytes read at each offset: a text at least its first
    std::uint8_t offsets_read;  // of the cell's three
    std::string_view format;
    std::string_view instead;  // shown when the clock cannot be read or the first number is 0
    std::string_view what;
    std::string_view held;
    int widest = 0;
    int widest_damaged = 0;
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
constexpr int date(std::string_view format, std::int32_t year) {
    return columns(format, {arg_text(WEEKDAY_NAMES[3]), arg_text(MONTH_NAMES[8]), arg_signed(28),
                            arg_signed(23), arg_signed(59), arg_signed(59), arg_signed(year)});
}

inline constexpr std::uint32_t A_WHOLE_DAY = 0x47A8C000;       // 86400.0f seconds
inline constexpr std::uint32_t LARGEST_NEGATIVE = 0xFF7FFFFF;  // -3.4028235e38f

// The largest number a field of that many bytes holds.
constexpr std::uint32_t largest(int field_width) {
    return field_width >= 4 ? UINT32_MAX : (std::uint32_t{1} << 8 * field_width) - 1;
}

// Real data stays within a whole day online; a damaged record may hold any float, the largest
// negative the widest. The numbers of the other kinds are widest at their largest.
constexpr int numbers(const figure_form& form, bool damaged) {
    const std::uint32_t top = largest(form.field_width);
    switch (form.values) {
        case figure_values::as_read:
            return columns(form.format, {arg_number(top), arg_number(top), arg_number(top)});
        case figure_values::sum_16_bits: return columns(form.format, {arg_number(UINT16_MAX)});
        case figure_values::float_over_60:
            return columns(form.format,
                           {arg_number(float_over_60(damaged ? LARGEST_NEGATIVE : A_WHOLE_DAY))});
    }
    return 0;
}

constexpr int widest(const figure_form& form, bool damaged) {
    int width = 0;
    if (form.source == figure_source::clock)
        width = date(form.format, damaged ? INT32_MIN : 9999);
    else if (form.source == figure_source::record_numbers)
        width = numbers(form, damaged);
    else
        return 0;  // a text
    return form.instead.empty() ? width : larger(width, columns(form.instead));
}

// The row with its widest forms worked out.
constexpr figure_form measured(figure_form form) {
    form.widest = widest(form, false);
    form.widest_damaged = widest(form, true);
    return form;
}

}  // namespace widest_forms

// In the order of the kinds. How many words a figure reads, and of how many bytes, is the
// row's; where they are is the cell's.
inline constexpr figure_form FIGURE_FORMS[] = {
    // kind, where from, values; bytes at each offset, offsets read; format, shown instead;
    // named in findings as, held in the record as
    widest_forms::measured({figure::header_line, figure_source::drop_file, figure_values::as_read,
                            0, 0, "", "", "the drop file's header line", ""}),
    widest_forms::measured({figure::date_time, figure_source::clock, figure_values::as_read, 0, 0,
                            "%s %s %02d %02d:%02d:%02d %4d\n", "date and time unknown\n",
                            "the date and time", ""}),
    widest_forms::measured({figure::name_and_number, figure_source::record_text,
                            figure_values::as_read, 1, 1, "%s #%u", "",
                            "the caller's name and user number", ""}),
    widest_forms::measured({figure::text, figure_source::record_text, figure_values::as_read, 1, 1,
                            "", "", "", "text"}),
    widest_forms::measured({figure::u8, figure_source::record_numbers, figure_values::as_read, 1, 1,
                            "%u", "", "", "byte"}),
    widest_forms::measured({figure::u16, figure_source::record_numbers, figure_values::as_read, 2,
                            1, "%u", "", "", "word"}),
    widest_forms::measured({figure::speed, figure_source::record_numbers, figure_values::as_read, 2,
                            1, "%ubps", "", "the speed", "word"}),
    widest_forms::measured({figure::kilobytes, figure_source::record_numbers,
                            figure_values::as_read, 4, 1, "%luK", "", "the kilobytes", "count"}),
    widest_forms::measured({figure::minutes, figure_source::record_numbers,
                            figure_values::float_over_60, 4, 1, "%.0f minutes", "",
                            "the time online", "float"}),
    widest_forms::measured({figure::forwarding, figure_source::record_numbers,
                            figure_values::as_read, 2, 2, "%u@%u", "<not forwarded>",
                            "the forwarding", "words"}),
    widest_forms::measured({figure::sum_of_three, figure_source::record_numbers,
                            figure_values::sum_16_bits, 2, 3, "%lu", "", "the sum", "words"}),
    widest_forms::measured({figure::character, figure_source::record_numbers,
                            figure_values::as_read, 1, 1, "%c", "", "", "character"}),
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
