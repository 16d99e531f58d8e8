// libvterm behind vterm_screen: byte-per-cell feeding of CP437 output and reading cells back.
#include "vterm_screen.h"

#include <vterm.h>

#include <cstdint>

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

char cell_byte(uint32_t cp) {
    if (cp == 0) return ' ';
    if (cp >= high_byte_base + 0x80 && cp <= high_byte_base + 0xFF)
        return static_cast<char>(cp - high_byte_base);
    return cp < 0x80 ? static_cast<char>(cp) : '?';
}

bool read_cell(const vterm_screen& s, int row, int col, VTermScreenCell& cell) {
    if (row < 1 || row > s.rows || col < 1 || col > s.cols) return false;
    return vterm_screen_get_cell(vterm_obtain_screen(s.vt), VTermPos{row - 1, col - 1}, &cell);
}

}  // namespace

vterm_screen::vterm_screen() {
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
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

std::string screen_text_at(const vterm_screen& s, int row, int col, int len) {
    std::string text;
    VTermScreenCell cell{};
    for (int c = col; c < col + len && read_cell(s, row, c, cell); ++c)
        text += cell_byte(cell.chars[0]);
    return text;
}

std::string screen_row_text(const vterm_screen& s, int row) {
    return screen_text_at(s, row, 1, s.cols);
}

bool cell_is_red(const vterm_screen& s, int row, int col) {
    VTermScreenCell cell{};
    if (!read_cell(s, row, col, cell) || VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ||
        !VTERM_COLOR_IS_INDEXED(&cell.fg))
        return false;
    return cell.fg.indexed.idx == 1 || cell.fg.indexed.idx == 9;
}

void screen_feed_utf8(vterm_screen& s, std::string_view bytes) {
    vterm_input_write(s.vt, bytes.data(), bytes.size());
}

uint32_t screen_code_point(const vterm_screen& s, int row, int col) {
    VTermScreenCell cell{};
    return read_cell(s, row, col, cell) ? cell.chars[0] : 0;
}

bool same_colours(const vterm_screen& a, int row_a, int col_a, const vterm_screen& b, int row_b,
                  int col_b) {
    VTermScreenCell x{}, y{};
    return read_cell(a, row_a, col_a, x) && read_cell(b, row_b, col_b, y) &&
           vterm_color_is_equal(&x.fg, &y.fg) && vterm_color_is_equal(&x.bg, &y.bg) &&
           x.attrs.bold == y.attrs.bold;
}

bool cell_is_plain(const vterm_screen& s, int row, int col) {
    VTermScreenCell cell{};
    return read_cell(s, row, col, cell) && VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) &&
           VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) && !cell.attrs.bold;
}
