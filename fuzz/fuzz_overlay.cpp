// Fuzz target: a 1024-byte record, the caller's data and a clock reading, through the drawing of
// the twenty figures. Each cell's bytes are rebuilt from the input and must follow its cursor
// position exactly; the record sits in a heap block of its own size, so a read past it is reported.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "fuzz/fuzz_platform.h"
#include "fuzz/fuzz_text.h"
#include "screen/overlay.h"

namespace {

// The input, in order; a short input leaves the rest zero, as a short USER.LST does.
constexpr std::size_t USER_NUMBER_AT = RECORD_SIZE;  // 2 bytes, little-endian
constexpr std::size_t TIME_AT = USER_NUMBER_AT + 2;  // 8 bytes of seconds since 1970
constexpr std::size_t HEADER_AT = TIME_AT + 8;       // up to 50 bytes, to a zero byte
constexpr std::size_t DIR_AT = HEADER_AT + 50;       // up to 80 bytes, to a zero byte
// Clock readings within some seventeen thousand years of 1970: any date a host's clock can give,
// and years that fit the four-digit column or overflow it both ways. A last byte of 7F or FF takes
// the reading whole, mostly beyond any year the conversion can give.
constexpr std::int64_t TIME_REACH = std::int64_t{1} << 39;

[[noreturn]] void fail(int cell, const char* what, const std::string& got,
                       const std::string& expected) {
    std::fprintf(stderr, "fuzz_overlay: cell %d: %s\n  got      \"%s\"\n  expected \"%s\"\n", cell,
                 what, visible(got).c_str(), visible(expected).c_str());
    std::abort();
}

std::uint64_t little_endian(const std::uint8_t* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// Bytes up to the first zero, within `room`.
std::string zero_ended(const std::uint8_t* bytes, std::size_t room) {
    std::size_t length = 0;
    while (length < room && bytes[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

std::string with_cr_lf(const std::string& raw) {
    std::string out;
    for (const char c : raw) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The date as "Fri Mar 08 14:05:09 1996", the year right-aligned in four columns.
std::string date_figure(const std::optional<std::tm>& now) {
    if (!now || now->tm_year > INT_MAX - 1900) return "date and time unknown\n";
    char text[64];
    std::strftime(text, sizeof text, "%a %b %d %H:%M:%S ", &*now);
    std::string year = std::to_string(std::int64_t{now->tm_year} + 1900);
    if (year.size() < 4) year.insert(0, 4 - year.size(), ' ');
    return text + year + "\n";
}

// What a cell shows, from the input alone.
std::string expected_figure(const stats_cell& cell, const caller_data& caller,
                            const std::uint8_t* record, const std::optional<std::tm>& now) {
    const auto u16 = [&](int at) { return little_endian(record + at, 2); };
    const auto text = [&](int at) { return zero_ended(record + at, RECORD_SIZE - at); };
    switch (cell.kind) {
        case figure::header_line: return caller.header_line;
        case figure::date_time: return date_figure(now);
        case figure::name_and_number:
            return text(cell.offset) + " #" + std::to_string(caller.user_number);
        case figure::text: return text(cell.offset);
        case figure::u8: return std::to_string(record[cell.offset]);
        case figure::u16: return std::to_string(u16(cell.offset));
        case figure::speed: return std::to_string(u16(cell.offset)) + "bps";
        case figure::kilobytes: return std::to_string(little_endian(record + cell.offset, 4)) + "K";
        case figure::minutes: {
            // The float formula itself: a division in single precision, then "%.0f".
            float seconds;
            std::memcpy(&seconds, record + cell.offset, sizeof seconds);
            char minutes[64];
            std::snprintf(minutes, sizeof minutes, "%.0f minutes", double{seconds / 60.0f});
            return minutes;
        }
        case figure::forwarding:
            if (u16(cell.offset) == 0) return "<not forwarded>";
            return std::to_string(u16(cell.offset)) + "@" + std::to_string(u16(cell.offset2));
        case figure::sum_of_three:
            return std::to_string((u16(cell.offset) + u16(cell.offset2) + u16(cell.offset3)) &
                                  0xFFFF);
        case figure::character: return std::string(1, static_cast<char>(record[cell.offset]));
    }
    return {};
}

std::optional<std::tm> clock_reading(const std::uint8_t* bytes) {
    const auto raw = static_cast<std::int64_t>(little_endian(bytes, 8));
    const std::time_t when = (bytes[7] & 0x7F) == 0x7F ? raw : raw % TIME_REACH;
    std::tm now{};
    if (!::localtime_r(&when, &now)) return std::nullopt;
    return now;
}

// What the platform hands the door: nothing for a year beyond an int.
std::optional<local_time> as_local_time(const std::optional<std::tm>& now) {
    if (!now || now->tm_year > INT_MAX - 1900) return std::nullopt;
    return local_time{now->tm_year + 1900, now->tm_mon + 1, now->tm_mday, now->tm_wday,
                      now->tm_hour,        now->tm_min,     now->tm_sec};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t input[DIR_AT + 80] = {};
    std::memcpy(input, data, size < sizeof input ? size : sizeof input);

    user_record* record = new user_record;
    std::memcpy(record->bytes, input, RECORD_SIZE);
    caller_data caller{};
    caller.user_number = static_cast<std::uint16_t>(little_endian(input + USER_NUMBER_AT, 2));
    const std::string header = zero_ended(input + HEADER_AT, 50);
    const std::string dir = zero_ended(input + DIR_AT, 80);
    std::memcpy(caller.header_line, header.c_str(), header.size() + 1);
    std::memcpy(caller.data_dir, dir.c_str(), dir.size() + 1);
    const std::optional<std::tm> now = clock_reading(input + TIME_AT);

    fuzz_reset(as_local_time(now));
    draw_stats(caller, *record);
    const std::string& out = fuzz_host.output;

    const std::string red = "\x1b[0m\x1b[31m";
    if (out.compare(0, red.size(), red) != 0) fail(-1, "no red first", out.substr(0, 16), red);
    std::size_t at = red.size();
    int index = 0;
    for (const stats_cell& cell : STATS_CELLS) {
        const std::string cursor =
            "\x1b[" + std::to_string(cell.row) + ";" + std::to_string(cell.column) + "H";
        if (out.compare(at, cursor.size(), cursor) != 0)
            fail(index, "cursor", out.substr(at, cursor.size()), cursor);
        at += cursor.size();
        const std::string figure = with_cr_lf(expected_figure(cell, caller, input, now));
        if (out.compare(at, figure.size(), figure) != 0)
            fail(index, "figure", out.substr(at, figure.size()), figure);
        at += figure.size();
        ++index;
    }
    if (at != out.size()) fail(index, "bytes after the last figure", out.substr(at), "");
    delete record;
    return 0;
}
