// The template played through libvterm twice: as terminals that wrap when the next character
// comes (xterm and its kin), and as terminals that wrap at once when column 80 is written (BBS
// terminal programs), which is a CR LF injected after every character in column 80.
#include "sysop/check.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/text_mode.h"
#include "screen/key_wait.h"
#include "screen/overlay.h"
#include "screen/screen_file.h"
#include "screen/terminal.h"

namespace {

// High bytes travel through libvterm as private-use code points, one cell each; in UTF-8 mode
// it would otherwise take 0x80-0x9F as C1 controls, and with UTF-8 off strip their high bit.
constexpr uint32_t HIGH_BYTE_BASE = 0xF700;
constexpr unsigned char END_OF_FILE = 26;
constexpr std::size_t SAUCE_SIZE = 128;
constexpr std::size_t SAUCE_WIDTH_AT = 96;
constexpr std::size_t SAUCE_HEIGHT_AT = 98;

struct figure_width {
    figure kind;
    int width;  // its widest form; 0: a text, as long as the record or the drop file holds
};

constexpr figure_width FIGURE_WIDTHS[] = {
    // figure                 widest form
    {figure::header_line, 0},     {figure::date_time, 24},  // "Fri Mar 08 14:05:09 1996"
    {figure::name_and_number, 0}, {figure::text, 0},       {figure::u8, 3}, {figure::u16, 5},
    {figure::speed, 8},         // "65535bps"
    {figure::kilobytes, 11},    // "4294967295K"
    {figure::minutes, 12},      // a whole day online: "1440 minutes"
    {figure::forwarding, 15},   // "<not forwarded>"
    {figure::sum_of_three, 5},  // the sum wraps at 16 bits
    {figure::character, 1},
};

int widest(figure kind) {
    for (const figure_width& w : FIGURE_WIDTHS)
        if (w.kind == kind) return w.width;
    return 0;
}

using grid = std::array<std::array<unsigned char, SCREEN_COLUMNS>, SCREEN_ROWS>;

// One terminal: libvterm's state layer drawing into a grid of code page 437 bytes.
struct player {
    VTerm* vt = nullptr;
    VTermState* state = nullptr;
    grid cells{};
    bool wrote_last_column = false;  // by the character just fed
    int scrolls = 0;
    VTermPos first_scroll{};  // where the byte that first scrolled it stands in the template
};

VTermPos cursor(const player& p) {
    VTermPos pos{};
    vterm_state_get_cursorpos(p.state, &pos);
    return pos;
}

int put_glyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    auto& p = *static_cast<player*>(user);
    if (pos.row < 0 || pos.row >= SCREEN_ROWS || pos.col < 0 || pos.col >= SCREEN_COLUMNS) return 1;
    const uint32_t ch = info->chars[0];
    unsigned char byte = '?';
    if (ch >= HIGH_BYTE_BASE + 0x80 && ch <= HIGH_BYTE_BASE + 0xFF)
        byte = static_cast<unsigned char>(ch - HIGH_BYTE_BASE);
    else if (ch < 0x80)
        byte = static_cast<unsigned char>(ch);
    p.cells[pos.row][pos.col] = byte;
    if (pos.col == SCREEN_COLUMNS - 1) p.wrote_last_column = true;
    return 1;
}

int erase(VTermRect rect, int, void* user) {
    auto& p = *static_cast<player*>(user);
    for (int r = rect.start_row; r < rect.end_row; ++r)
        for (int c = rect.start_col; c < rect.end_col; ++c) p.cells[r][c] = ' ';
    return 1;
}

// Content moves up by `down` rows (down by -down) and left by `right` columns within rect.
int scroll_rect(VTermRect rect, int down, int right, void* user) {
    auto& p = *static_cast<player*>(user);
    if (down > 0 && rect.start_row == 0 && rect.end_row == SCREEN_ROWS) ++p.scrolls;
    grid before = p.cells;
    for (int r = rect.start_row; r < rect.end_row; ++r)
        for (int c = rect.start_col; c < rect.end_col; ++c) {
            const int from_r = r + down, from_c = c + right;
            const bool inside = from_r >= rect.start_row && from_r < rect.end_row &&
                                from_c >= rect.start_col && from_c < rect.end_col;
            p.cells[r][c] = inside ? before[from_r][from_c] : ' ';
        }
    return 1;
}

const VTermStateCallbacks CALLBACKS = {
    put_glyph, nullptr, scroll_rect, nullptr, erase,   nullptr,
    nullptr,   nullptr, nullptr,     nullptr, nullptr,
};

void start(player& p) {
    p.vt = vterm_new(SCREEN_ROWS, SCREEN_COLUMNS);
    vterm_set_utf8(p.vt, 1);
    p.state = vterm_obtain_state(p.vt);
    vterm_state_set_callbacks(p.state, &CALLBACKS, &p);
    vterm_state_reset(p.state, 1);
    for (auto& row : p.cells) row.fill(' ');
}

void feed(player& p, unsigned char byte) {
    p.wrote_last_column = false;
    char wire[3];
    size_t length = 1;
    wire[0] = static_cast<char>(byte);
    if (byte >= 0x80) {
        const uint32_t cp = HIGH_BYTE_BASE + byte;
        wire[0] = static_cast<char>(0xE0 | (cp >> 12));
        wire[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        wire[2] = static_cast<char>(0x80 | (cp & 0x3F));
        length = 3;
    }
    vterm_input_write(p.vt, wire, length);
}

bool printable(unsigned char byte) { return byte >= 0x20 && byte != 0x7F; }

void add(template_check& check, VTermPos at, severity level, std::string text) {
    check.findings.push_back({at.row + 1, at.col + 1, level, std::move(text)});
}

struct sauce_info {
    bool present = false;
    bool left_off = false;  // the door does not send it
    int width = 0;
    int height = 0;
};

sauce_info read_sauce(std::string_view file) {
    sauce_info s;
    if (file.size() < SAUCE_SIZE || file.substr(file.size() - SAUCE_SIZE, 7) != "SAUCE00") return s;
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    const std::size_t at = file.size() - SAUCE_SIZE;
    s.present = true;
    s.left_off = art_length(bytes, file.size()) < file.size();
    s.width = bytes[at + SAUCE_WIDTH_AT] | bytes[at + SAUCE_WIDTH_AT + 1] << 8;
    s.height = bytes[at + SAUCE_HEIGHT_AT] | bytes[at + SAUCE_HEIGHT_AT + 1] << 8;
    return s;
}

// A UTF-8 box-drawing or block character: U+2500 to U+259F.
bool utf8_box_at(std::string_view bytes, std::size_t i) {
    if (i + 2 >= bytes.size() || static_cast<unsigned char>(bytes[i]) != 0xE2) return false;
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    const auto third = static_cast<unsigned char>(bytes[i + 2]);
    return second >= 0x94 && second <= 0x96 && third >= 0x80 && third <= 0xBF &&
           !(second == 0x96 && third > 0x9F);
}

struct byte_counts {
    int utf8_boxes = 0, nuls = 0, ends = 0;
    VTermPos first_utf8{}, first_nul{}, first_end{};
};

void count_byte(byte_counts& counts, std::string_view sent, std::size_t i, VTermPos at) {
    const auto byte = static_cast<unsigned char>(sent[i]);
    if (utf8_box_at(sent, i) && counts.utf8_boxes++ == 0) counts.first_utf8 = at;
    if (byte == 0 && counts.nuls++ == 0) counts.first_nul = at;
    if (byte == END_OF_FILE && counts.ends++ == 0) counts.first_end = at;
}

// Both players get every byte; the one that wraps at once gets a CR LF after each character
// written in column 80. What follows such a character is a finding of its own.
void play(template_check& check, std::string_view sent, player& late, player& early,
          byte_counts& counts) {
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const auto byte = static_cast<unsigned char>(sent[i]);
        const VTermPos at = cursor(late);
        count_byte(counts, sent, i, at);
        const int late_scrolls = late.scrolls, early_scrolls = early.scrolls;
        feed(late, byte);
        feed(early, byte);
        if (early.wrote_last_column) {
            feed(early, '\r');
            feed(early, '\n');
        }
        if (late_scrolls == 0 && late.scrolls > 0) late.first_scroll = at;
        if (early_scrolls == 0 && early.scrolls > 0) early.first_scroll = at;
        if (!late.wrote_last_column || i + 1 >= sent.size()) continue;
        const auto next = static_cast<unsigned char>(sent[i + 1]);
        const VTermPos column_80 = cursor(late);
        if (next == '\r' || next == '\n')
            add(check, column_80, severity::error,
                "column 80, then a line end: terminals that wrap at once go down two rows");
        else if (printable(next))
            add(check, column_80, severity::error,
                "text goes on past column 80 and wraps onto the next row");
    }
}

void report_scrolls(template_check& check, const player& p, const char* rule) {
    if (p.scrolls == 0) return;
    add(check, p.first_scroll, severity::error,
        "the screen scrolls " + std::to_string(p.scrolls) + (p.scrolls == 1 ? " time" : " times") +
            " " + rule + "; every row moves up");
}

void report_bytes(template_check& check, const byte_counts& counts, const sauce_info& sauce,
                  VTermPos end) {
    if (sauce.left_off) {
        add(check, end, severity::note,
            "a SAUCE record (" + std::to_string(sauce.width) + " columns, " +
                std::to_string(sauce.height) + " rows) follows; the door leaves it off");
    } else if (sauce.present) {
        add(check, end, severity::warning,
            "a SAUCE record without a byte 26 before it is sent as text");
    }
    if (sauce.present && sauce.height > SCREEN_ROWS)
        add(check, end, severity::warning,
            "the SAUCE record says the art is " + std::to_string(sauce.height) +
                " rows high; a caller's screen has 24");
    if (counts.utf8_boxes > 0)
        add(check, counts.first_utf8, severity::error,
            "saved as UTF-8: " + std::to_string(counts.utf8_boxes) +
                " box and block characters, each three wrong glyphs in code page 437");
    if (counts.nuls > 0)
        add(check, counts.first_nul, severity::warning,
            std::to_string(counts.nuls) + " NUL bytes, which terminals show as nothing");
    if (counts.ends > 0)
        add(check, counts.first_end, severity::warning,
            "a byte 26 is sent, as no SAUCE record follows; terminals show a glyph or stop here");
}

bool blank(unsigned char byte) { return byte == ' ' || byte == 0; }

void check_cells(template_check& check, const grid& screen) {
    for (const stats_cell& cell : STATS_CELLS) {
        const auto& row = screen[cell.row - 1];
        const VTermPos at{cell.row - 1, cell.column - 1};
        if (cell.column < 2 || blank(row[cell.column - 2]))
            add(check, at, severity::warning,
                "no label ends in column " + std::to_string(cell.column - 1));
        int free = 0;
        while (cell.column - 1 + free < SCREEN_COLUMNS && blank(row[cell.column - 1 + free]))
            ++free;
        const int width = widest(cell.kind);
        check.cells.push_back({cell.row, cell.column, width, free});
        const std::string room = std::to_string(free) + (free == 1 ? " column" : " columns");
        if (width == 0 && free == 0)
            add(check, at, severity::error, "no room for a text");
        else if (width == 0)
            add(check, at, severity::note, room + " free for a text from the record");
        else if (free < width)
            add(check, at, severity::error,
                room + " free; the figure takes up to " + std::to_string(width));
    }
}

void check_prompt(template_check& check, const grid& screen) {
    const auto& row = screen[PROMPT_ROW - 1];
    const int last = PROMPT_COLUMN + static_cast<int>(PROMPT.size()) - 1;
    for (int column = PROMPT_COLUMN; column <= last; ++column) {
        if (blank(row[column - 1])) continue;
        add(check, {PROMPT_ROW - 1, column - 1}, severity::error,
            "the prompt's place (row 24, columns " + std::to_string(PROMPT_COLUMN) + " to " +
                std::to_string(last) + ") is not blank");
        return;
    }
}

}  // namespace

template_check check_template(std::string_view file) {
    template_check check;
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    std::string sent;  // as the door sends it: without a SAUCE record, every LF as CR LF
    append_translated(sent, file.data(), art_length(bytes, file.size()));

    player late, early;
    start(late);
    start(early);
    for (const char c : CLEAR_SCREEN) {  // the door clears the screen before the template
        feed(late, static_cast<unsigned char>(c));
        feed(early, static_cast<unsigned char>(c));
    }
    byte_counts counts;
    play(check, sent, late, early, counts);
    report_bytes(check, counts, read_sauce(file), cursor(late));
    report_scrolls(check, late, "on every terminal");
    if (late.scrolls == 0) report_scrolls(check, early, "on terminals that wrap at once");
    check_cells(check, late.cells);
    check_prompt(check, late.cells);
    std::stable_sort(check.findings.begin(), check.findings.end(),
                     [](const finding& a, const finding& b) {
                         return a.row != b.row ? a.row < b.row : a.column < b.column;
                     });
    check.screen = late.cells;
    vterm_free(late.vt);
    vterm_free(early.vt);
    return check;
}

bool breaks(const template_check& check) {
    for (const finding& f : check.findings)
        if (f.level == severity::error) return true;
    return false;
}

std::string severity_name(severity level) {
    switch (level) {
        case severity::error: return "error";
        case severity::warning: return "warning";
        case severity::note: return "note";
    }
    return "";
}

std::string check_picture(const template_check& check, const charset_table& charset, bool colour) {
    // Each cell's reach: 1 where its figure goes, 2 where the figure would cover the art.
    std::array<std::array<int, SCREEN_COLUMNS>, SCREEN_ROWS> marks{};
    for (const cell_room& cell : check.cells) {
        const int reach = cell.width > 0 ? cell.width : cell.free;
        for (int c = cell.column - 1;
             c < cell.column - 1 + std::max(reach, 1) && c < SCREEN_COLUMNS; ++c)
            marks[cell.row - 1][c] = blank(check.screen[cell.row - 1][c]) ? 1 : 2;
    }
    std::string out = "    ";
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) out += c % 10 == 0 ? char('0' + c / 10) : ' ';
    out += "\n    ";
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) out += char('0' + c % 10);
    out += '\n';
    const std::string red = colour ? "\x1b[31m" : "", reverse = colour ? "\x1b[7;31m" : "",
                      plain = colour ? "\x1b[0m" : "";
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        out += (r + 1 < 10 ? " " : "") + std::to_string(r + 1) + "  ";
        for (int c = 0; c < SCREEN_COLUMNS; ++c) {
            const unsigned char byte = check.screen[r][c];
            std::string glyph(1, static_cast<char>(byte));
            if (marks[r][c] == 1) glyph = colour ? "\xfa" : "_";  // a middle dot in colour
            if (marks[r][c] == 2 && !colour) glyph = "X";
            const std::string& before = marks[r][c] == 2 ? reverse : marks[r][c] ? red : plain;
            if (marks[r][c]) out += before;
            append_converted(charset, glyph, out);
            if (marks[r][c]) out += plain;
        }
        out += '\n';
    }
    return out;
}
