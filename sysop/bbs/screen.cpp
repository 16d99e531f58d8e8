// The BBS screen over libvterm: what is played reaches libvterm's screen here, its damage marks
// the rows to read again, and the cells and cursor are read back in the text-mode palette. It
// owns libvterm's handles, the plays and scrolls counted, and the events told (screen_state in
// terminal.h). The parser (parser.cpp) takes every byte first.
#include "sysop/bbs/screen.h"

#include <vterm.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "sysop/bbs/palette.h"
#include "sysop/bbs/terminal.h"
#include "sysop/cursor_moves.h"

namespace bbs {

void tell_at(bbs_terminal& t, bbs_event_kind kind, std::size_t at, bbs_position where, int count,
             const char* what, unsigned char glyph) {
    if (told(t, kind))
        t.screen.watcher({kind, at, where, count, what, glyph}, t.screen.watcher_user);
}

VTermPos cursor_of(const bbs_terminal& t) {
    VTermPos pos{};
    vterm_state_get_cursorpos(t.screen.state, &pos);
    pos.col = std::min(pos.col + t.screen.moved_right, SCREEN_WIDTH - 1);
    return pos;
}

void tell(bbs_terminal& t, bbs_event_kind kind, std::size_t at, int count, const char* what) {
    if (!told(t, kind)) return;
    const VTermPos pos = cursor_of(t);
    tell_at(t, kind, at, {pos.row, pos.col}, count, what);
}

void changed(bbs_terminal& t, const char* what) {
    tell(t, bbs_event_kind::changed, sequence_at(t), 0, what);
}

void play(bbs_terminal& t, std::string_view bytes, play_kind kind) {
    if (fill_waiting(t) && kind == play_kind::draws) draw_fill(t);
    ++t.screen.plays;
    if (t.screen.moved_right > 0) {  // the glyphs of a screen with no cells, as one move
        std::string move;
        add_cursor_right(move, t.screen.moved_right);
        t.screen.moved_right = 0;
        vterm_input_write(t.screen.vt, move.data(), move.size());
    }
    vterm_input_write(t.screen.vt, bytes.data(), bytes.size());
}

void play_move(bbs_terminal& t, std::string_view bytes) {
    play(t, bytes, play_kind::moves);
    --t.screen.plays;
}

void screen_scrolled(bbs_terminal& t, long long rows, std::size_t at, bbs_position where) {
    t.screen.scrolls += rows;
    tell_at(t, bbs_event_kind::scrolled, at, where,
            static_cast<int>(std::min<long long>(rows, INT_MAX)), "");
}

void screen_scrolled(bbs_terminal& t, long long rows, std::size_t at) {
    const VTermPos pos = cursor_of(t);
    screen_scrolled(t, rows, at, {pos.row, pos.col});
}

void move_right_later(bbs_terminal& t, std::size_t columns) {
    t.screen.moved_right = static_cast<int>(std::min<std::size_t>(
        static_cast<std::size_t>(t.screen.moved_right) + columns, SCREEN_WIDTH));
}

namespace {

int on_damage(VTermRect rect, void* user) {
    auto& t = *static_cast<bbs_terminal*>(user);
    const auto from = static_cast<unsigned char>(std::clamp(rect.start_col, 0, SCREEN_WIDTH));
    const auto to = static_cast<unsigned char>(std::clamp(rect.end_col, 0, SCREEN_WIDTH));
    for (int r = std::max(rect.start_row, 0); r < std::min(rect.end_row, SCREEN_HEIGHT); ++r) {
        bbs::screen_state::span& d = t.screen.damaged[r];
        if (!(t.screen.dirty & (1u << r))) d = {from, to};
        d.from = std::min(d.from, from);
        d.to = std::max(d.to, to);
        t.screen.dirty |= 1u << r;
    }
    return 1;
}

int on_moverect(VTermRect dest, VTermRect src, void* user) {
    auto& t = *static_cast<bbs_terminal*>(user);
    on_damage(dest, user);
    const int up = src.start_row - dest.start_row;
    if (up > 0 && dest.start_col == 0 && dest.end_col == SCREEN_WIDTH) {
        ++t.screen.moves;
        t.screen.moved_top = dest.start_row;
        t.screen.moved_bottom = src.end_row;
        if (dest.start_row == 0 && src.end_row == SCREEN_HEIGHT && !fill_scrolling(t)) {
            t.screen.scrolls += up;
            tell(t, bbs_event_kind::scrolled, t.screen.token_at, up, "");
        }
    }
    return 1;
}

// A screen with no cells: the state layer's scroll, told as the move of rows it would make
// (libvterm moves no rows when the scroll is the region's whole height or more).
int on_scrollrect(VTermRect rect, int downward, int rightward, void* user) {
    if (rightward != 0 || downward <= 0 || downward >= rect.end_row - rect.start_row) return 1;
    VTermRect dest = rect, src = rect;
    dest.end_row -= downward;
    src.start_row += downward;
    return on_moverect(dest, src, user);
}

void discard_output(const char*, size_t, void*) {}

void refresh(const bbs_terminal& t) {
    for (int r = 0; r < SCREEN_HEIGHT; ++r) {
        if (!(t.screen.dirty & (1u << r))) continue;
        for (int c = t.screen.damaged[r].from; c < t.screen.damaged[r].to; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(t.screen.vscreen, {r, c}, &cell);
            bbs_cell& out = t.screen.cells[r][c];
            const uint32_t ch = cell.chars[0];
            out.glyph = ch >= GLYPH_BASE && ch < GLYPH_BASE + 0x100
                            ? static_cast<unsigned char>(ch - GLYPH_BASE)
                        : ch == 0   ? ' '
                        : ch < 0x80 ? static_cast<unsigned char>(ch)
                                    : '?';
            int fg = VTERM_COLOR_IS_INDEXED(&cell.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)
                         ? text_mode_of_sgr(cell.fg.indexed.idx & 7, cell.fg.indexed.idx & 8)
                         : 7;
            int bg = VTERM_COLOR_IS_INDEXED(&cell.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)
                         ? text_mode_of_sgr(cell.bg.indexed.idx & 7, cell.bg.indexed.idx & 8)
                         : 0;
            if (cell.attrs.bold) fg |= 8;
            if (cell.attrs.reverse) {
                const int was = fg;
                fg = (bg & 7) | (fg & 8);
                bg = was & 7;
            }
            out.blink = cell.attrs.blink && !t.screen.ice;
            if (cell.attrs.blink && t.screen.ice) bg |= 8;
            if (!t.screen.ice) bg &= 7;
            out.fg = static_cast<unsigned char>(fg);
            out.bg = static_cast<unsigned char>(bg);
        }
    }
    t.screen.refreshed |= t.screen.dirty;
    t.screen.dirty = 0;
}

// The state layer alone: no cells to write, move or damage.
void start_state_only(bbs_terminal& t) {
    static const VTermStateCallbacks state_callbacks = {
        .putglyph = nullptr,
        .movecursor = nullptr,
        .scrollrect = on_scrollrect,
        .moverect = nullptr,
        .erase = nullptr,
        .initpen = nullptr,
        .setpenattr = nullptr,
        .settermprop = nullptr,
        .bell = nullptr,
        .resize = nullptr,
        .setlineinfo = nullptr,
    };
    vterm_state_set_callbacks(t.screen.state, &state_callbacks, &t);
    vterm_state_reset(t.screen.state, 1);
    t.screen.dirty = 0;
}

// The screen layer: cells, their damage and their moves.
void start_screen(bbs_terminal& t) {
    t.screen.vscreen = vterm_obtain_screen(t.screen.vt);
    static const VTermScreenCallbacks callbacks = {
        .damage = on_damage,
        .moverect = on_moverect,
        .movecursor = nullptr,
        .settermprop = nullptr,
        .bell = nullptr,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
    vterm_screen_set_callbacks(t.screen.vscreen, &callbacks, &t);
    // Damage is told cell by cell: libvterm 0.1.4's merging by row loses an erase's damage
    // (ESC[1J, then a glyph at 1:1, left the row unrefreshed).
    vterm_screen_set_damage_merge(t.screen.vscreen, VTERM_DAMAGE_CELL);
    vterm_screen_reset(t.screen.vscreen, 1);
}

}  // namespace

}  // namespace bbs

using namespace bbs;

bbs_screen::bbs_screen(wrap_rule rule, bool ice, bool cells)
    : terminal(std::make_unique<bbs_terminal>()) {
    bbs_terminal& t = *terminal;
    start_wrap(t, rule);
    t.screen.ice = ice;
    t.screen.vt = vterm_new(SCREEN_HEIGHT, SCREEN_WIDTH);
    vterm_set_utf8(t.screen.vt, 1);
    vterm_output_set_callback(t.screen.vt, discard_output, nullptr);
    t.screen.state = vterm_obtain_state(t.screen.vt);
    if (cells)
        start_screen(t);
    else
        start_state_only(t);
    play(t, WRAP_OFF);
}

bbs_screen::~bbs_screen() {
    if (terminal && terminal->screen.vt) vterm_free(terminal->screen.vt);
}

namespace {

// One step of a screen through `data` at `i`: a byte of a sequence, or a token on the ground.
void feed_step(bbs_terminal& t, const unsigned char* data, std::size_t size, std::size_t& i) {
    if (!in_sequence(t))
        feed_ground(t, data, size, i, t.screen.fed);
    else if (sequence_byte(t, data[i]))
        ++i;
}

}  // namespace

void bbs_feed(bbs_screen& screen, std::string_view bytes) {
    bbs_terminal& t = *screen.terminal;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) feed_step(t, data, bytes.size(), i);
    t.screen.fed += bytes.size();
}

void bbs_feed_both(bbs_screen& one, bbs_screen& other, std::string_view bytes) {
    bbs_terminal &a = *one.terminal, &b = *other.terminal;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // Each screen's place in the bytes: where they stand together on the ground, a token that
    // plays alike is read once for both; elsewhere the one behind takes its own step.
    std::size_t i = 0, j = 0;
    while (i < size || j < size) {
        if (i == j && !in_sequence(a) && !in_sequence(b) &&
            feed_ground_both(a, b, data, size, i, a.screen.fed, b.screen.fed)) {
            j = i;
        } else if (i <= j && i < size) {
            feed_step(a, data, size, i);
        } else {
            feed_step(b, data, size, j);
        }
    }
    a.screen.fed += size;
    b.screen.fed += size;
}

std::string bbs_take_replies(bbs_screen& screen) { return take_replies(*screen.terminal); }

const bbs_grid& bbs_cells(const bbs_screen& screen) {
    if (!screen.terminal->screen.vscreen) return screen.terminal->screen.cells;
    if (fill_waiting(*screen.terminal)) draw_fill(*screen.terminal);
    vterm_screen_flush_damage(screen.terminal->screen.vscreen);
    if (screen.terminal->screen.dirty) refresh(*screen.terminal);
    return screen.terminal->screen.cells;
}

unsigned bbs_rows_changed(bbs_screen& screen) {
    const unsigned rows = screen.terminal->screen.refreshed;
    screen.terminal->screen.refreshed = 0;
    return rows;
}

bbs_position bbs_cursor(const bbs_screen& screen) {
    const VTermPos pos = cursor_of(*screen.terminal);
    return {pos.row, pos.col};
}

void bbs_watch(bbs_screen& screen, bbs_watcher watcher, void* user, bool scrolls_only) {
    screen.terminal->screen.watcher = watcher;
    screen.terminal->screen.watcher_user = user;
    screen.terminal->screen.scrolls_only = scrolls_only;
}

long long bbs_scrolls(const bbs_screen& screen) { return screen.terminal->screen.scrolls; }
