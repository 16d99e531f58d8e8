// The drop file's two passes. Lines are read with bounded reads, so a line longer than a read's
// limit is split and counted as two; hosts' files rely on the line counts this gives.
#include "hostdata/drop_file.h"

#include <cstring>

#include "hostdata/text_in.h"

namespace {

constexpr int GATE_LIMIT = 79;
constexpr int GATE_LINES_BEFORE = 13;  // line 14 comes next
constexpr int NUMBER_LIMIT = 5;
constexpr int DIR_READS = 17;    // lines 2 to 18
constexpr int HEADER_READS = 4;  // lines 19 to 22

// Up to `limit` characters, through the next line feed; `into` needs limit + 1 bytes. At the
// end of the file it reads nothing and leaves `into` as it was.
void read_bounded(text_file& file, char* into, int limit) {
    int count = 0;
    for (int c; count < limit && (c = text_getc(file)) >= 0;) {
        into[count++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (count > 0) into[count] = '\0';
}

void read_lines(text_file& file, char* into, int limit, int lines) {
    for (int i = 0; i < lines; ++i) read_bounded(file, into, limit);
}

// The line feed that ended the line, or whatever the last character is.
void drop_last(char* text) {
    const std::size_t length = std::strlen(text);
    if (length > 0) text[length - 1] = '\0';
}

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Decimal as a long conversion reads it: blanks, a sign, digits; no digits gives 0.
std::int32_t decimal_value(const char* text) {
    while (is_blank(*text)) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    std::uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + unsigned(*text - '0');
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

}  // namespace

ansi_answer ansi_gate(const char* path) {
    text_file file;
    if (!text_open(file, path)) return ansi_answer::unreadable;
    char scratch[GATE_LIMIT + 1] = {};
    read_lines(file, scratch, GATE_LIMIT, GATE_LINES_BEFORE);
    const bool has_ansi = text_getc(file) != '0';
    text_close(file);
    return has_ansi ? ansi_answer::ansi : ansi_answer::no_ansi;
}

bool read_caller_data(const char* path, caller_data& caller) {
    text_file file;
    if (!text_open(file, path)) return false;
    char number[NUMBER_LIMIT + 1] = {};
    read_bounded(file, number, NUMBER_LIMIT);
    caller.user_number = static_cast<std::uint16_t>(decimal_value(number));
    read_lines(file, caller.data_dir, DATA_DIR_LIMIT, DIR_READS);
    drop_last(caller.data_dir);
    read_lines(file, caller.header_line, HEADER_LINE_LIMIT, HEADER_READS);
    drop_last(caller.header_line);
    text_close(file);
    return true;
}
