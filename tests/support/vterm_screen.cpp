// libvterm behind vterm_screen: byte-per-cell feeding of CP437 output and reading cells back.
#include "vterm_screen.h"

#include <vterm.h>

namespace {

// libvterm has no byte-per-glyph mode: with UTF-8 off it strips the high bit of bytes >= 0xA0
// (0xC9 shows as 'I') and runs 0x80-0x9F as C1 controls (0x9B starts a CSI), and in UTF-8 mode
// U+0080-U+009F still misbehave. So each high byte travels as a private-use code point and is
// turned back into the byte when a cell is read.
constexpr uint32_t high_byte_base = 0xF700;

void append_high_byte(std::string& out, unsigned char b) {
    uint32_t cp = high_byte_base + b;
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
}

uint32_t cell_byte(uint32_t cp) {
    if (cp == 0) return ' ';
    if (cp >= high_byte_base + 0x80 && cp <= high_byte_base + 0xFF) return cp - high_byte_base;
    return cp;
}

int colour_index(const VTermColor& c) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return colour_default;
    return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : colour_rgb;
}

void collect_reply(const char* bytes, size_t len, void* user) {
    static_cast<std::string*>(user)->append(bytes, len);
}

bool on_screen(const vterm_screen& s, int row, int col) {
    return row >= 1 && row <= s.rows && col >= 1 && col <= s.cols;
}

}  // namespace

vterm_screen::vterm_screen(int rows_, int cols_) : rows(rows_), cols(cols_) {
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, collect_reply, &replies);
    vterm_screen_reset(vterm_obtain_screen(vt), 1);
}

vterm_screen::~vterm_screen() { vterm_free(vt); }

void screen_feed(vterm_screen& s, std::string_view bytes) {
    std::string wire;
    wire.reserve(bytes.size());
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 0x80)
            append_high_byte(wire, b);
        else
            wire += c;
    }
    vterm_input_write(s.vt, wire.data(), wire.size());
}

bool screen_cell_at(const vterm_screen& s, int row, int col, screen_cell& out) {
    if (!on_screen(s, row, col)) return false;
    VTermScreenCell cell{};
    if (!vterm_screen_get_cell(vterm_obtain_screen(s.vt), VTermPos{row - 1, col - 1}, &cell))
        return false;
    out.ch = cell_byte(cell.chars[0]);
    out.fg = colour_index(cell.fg);
    out.bg = colour_index(cell.bg);
    out.bold = cell.attrs.bold;
    out.underline = cell.attrs.underline != VTERM_UNDERLINE_OFF;
    out.blink = cell.attrs.blink;
    out.reverse = cell.attrs.reverse;
    return true;
}

std::string screen_text_at(const vterm_screen& s, int row, int col, int len) {
    std::string text;
    screen_cell cell;
    for (int c = col; c < col + len && screen_cell_at(s, row, c, cell); ++c)
        text += cell.ch < 0x100 ? static_cast<char>(cell.ch) : '?';
    return text;
}

std::string screen_row_text(const vterm_screen& s, int row) {
    return screen_text_at(s, row, 1, s.cols);
}

std::string screen_dump(const vterm_screen& s) {
    std::string dump;
    for (int r = 1; r <= s.rows; ++r) {
        std::string line = screen_row_text(s, r);
        line.erase(line.find_last_not_of(' ') + 1);
        dump += line + '\n';
    }
    return dump;
}

bool screen_find(const vterm_screen& s, std::string_view text, screen_pos& at) {
    for (int r = 1; r <= s.rows; ++r) {
        size_t c = screen_row_text(s, r).find(text);
        if (c != std::string::npos) {
            at = {r, static_cast<int>(c) + 1};
            return true;
        }
    }
    return false;
}

screen_pos screen_cursor(const vterm_screen& s) {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(s.vt), &pos);
    return {pos.row + 1, pos.col + 1};
}

bool cell_is_red(const vterm_screen& s, int row, int col) {
    screen_cell cell;
    return screen_cell_at(s, row, col, cell) && (cell.fg == 1 || cell.fg == 9);
}

std::string screen_take_replies(vterm_screen& s) {
    std::string taken;
    taken.swap(s.replies);
    return taken;
}
