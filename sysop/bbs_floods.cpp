// What the BBS screen counts rather than plays: scrolls of rows known blank, runs of line ends
// and of text lines, and repeats, which wait as a fill of cells to draw, so that a flood of any
// of them costs about what a flood of line feeds does.
#include "sysop/bbs_terminal.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

namespace bbs {

namespace {

// The cells [from, to), counted from the top left.
cell_set cells_between(long from, long to) {
    cell_set all;
    all.set();
    if (to <= from) return {};
    return (all >> static_cast<std::size_t>(SCREEN_HEIGHT * SCREEN_WIDTH - (to - from)))
           << static_cast<std::size_t>(from);
}

// Cells [from, to) written or erased by libvterm itself: a fill no longer holds them.
void fill_gives_up(bbs_terminal& t, long from, long to) {
    const cell_set kept = ~cells_between(from, to);
    t.fill.cells &= kept;
    t.fill.blanks &= kept;
}

}  // namespace

void fill_scrolls(bbs_terminal& t, int from, int to, long rows, bool up) {
    if (!t.fill.active) return;
    if (from != 0 || to != SCREEN_HEIGHT) return draw_fill(t);
    const std::size_t by =
        static_cast<std::size_t>(std::min<long>(rows, SCREEN_HEIGHT) * SCREEN_WIDTH);
    if (up) {
        t.fill.cells >>= by;
        t.fill.blanks >>= by;
    } else {
        t.fill.cells <<= by;
        t.fill.blanks <<= by;
    }
}

bool blank_scroll(bbs_terminal& t, int from, int to, long rows, bool up) {
    const auto& b = t.blank;
    if (b.plays != t.plays || !(b.all || (b.from == from && b.to == to && b.rows >= to - from)))
        return false;
    if (up && from == 0 && to == SCREEN_HEIGHT && rows < to - from) {
        t.scrolls += rows;
        tell(t, bbs_event_kind::scrolled, t.token_at, static_cast<int>(rows), "");
    }
    return true;
}

void note_scroll(bbs_terminal& t, int from, int to, long rows, bool up, long long plays) {
    auto& b = t.blank;
    const bool going_on = b.plays == plays && !b.all && b.from == from && b.to == to && b.up == up;
    b = {t.plays, from, to, (going_on ? b.rows : 0) + rows, up, false};
}

void play_scroll(bbs_terminal& t, int from, int to, long rows, bool up, std::string_view bytes) {
    if (blank_scroll(t, from, to, rows, up)) return;
    const long long plays = t.plays;
    fill_scrolls(t, from, to, rows, up);
    play(t, bytes, play_kind::glyphs);
    note_scroll(t, from, to, rows, up, plays);
}

namespace {

// The end of a run of CR and LF that goes on at `from`, and the line feeds in it: eight bytes at
// a time, as a run of line feeds can be all of a large template.
std::size_t line_ends_from(const unsigned char* bytes, std::size_t size, std::size_t from,
                           long long& feeds) {
    constexpr uint64_t LOW = 0x7f7f7f7f7f7f7f7full, HIGH = 0x8080808080808080ull;
    constexpr uint64_t ALL_CR = 0x0d0d0d0d0d0d0d0dull, ALL_LF = 0x0a0a0a0a0a0a0a0aull;
    const auto nonzero = [](uint64_t x) { return (((x & LOW) + LOW) | x) & HIGH; };
    for (; from + 8 <= size; from += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + from, 8);
        const uint64_t not_lf = nonzero(word ^ ALL_LF);
        if (nonzero(word ^ ALL_CR) & not_lf) break;
        feeds += static_cast<long long>((((~not_lf & HIGH) >> 7) * 0x0101010101010101ull) >> 56);
    }
    for (; from < size && line_end(bytes[from]); ++from) feeds += bytes[from] == LF;
    return from;
}

}  // namespace

std::size_t play_line_ends(bbs_terminal& t, const unsigned char* bytes, std::size_t size,
                           std::size_t at) {
    watch_move(t, "a line end");
    if (t.run_end != at) t.in_a_row = 0, t.settled = false;  // not the last feed's run going on
    std::size_t i = 0;
    for (; i < size && line_end(bytes[i]) && !t.settled; ++i) {
        t.token_at = at + i;
        const long long moves = t.moves, plays = t.plays;
        const VTermPos before = cursor_of(t);
        const bool at_bottom = bytes[i] == LF && before.row == t.bottom - 1;
        bool scrolled = at_bottom && blank_scroll(t, t.top, t.bottom, 1, true);
        if (scrolled) {
            t.moved_top = t.top, t.moved_bottom = t.bottom;
        } else if (at_bottom) {
            fill_scrolls(t, t.top, t.bottom, 1, true);
            play(t, "\n", play_kind::glyphs);
        } else {
            play_move(t, std::string_view(reinterpret_cast<const char*>(bytes + i), 1));
        }
        if (bytes[i] != LF) continue;
        const VTermPos after = cursor_of(t);
        scrolled = scrolled || (t.moves == moves + 1 && after.row == before.row);
        if (at_bottom && t.plays != plays) note_scroll(t, t.top, t.bottom, 1, true, plays);
        t.in_a_row = scrolled ? t.in_a_row + 1 : 0;
        t.settled = scrolled && t.in_a_row >= t.moved_bottom - t.moved_top && after.col == 0;
    }
    if (t.settled) {
        long long rest = 0;
        const std::size_t from = i;
        i = line_ends_from(bytes, size, i, rest);
        if (rest > 0 && t.moved_top == 0 && t.moved_bottom == SCREEN_HEIGHT) {
            t.scrolls += rest;
            tell(t, bbs_event_kind::scrolled, at + from,
                 static_cast<int>(std::min<long long>(rest, INT_MAX)), "");
        }
    }
    t.run_end = at + i;
    return i;
}

void draw_fill(bbs_terminal& t) {
    t.fill.active = false;
    const VTermPos at = cursor_of(t);
    const auto& f = t.fill;
    const auto holds = [](const auto& set, int r, int c) {
        return c < SCREEN_WIDTH && set.test(static_cast<std::size_t>(r * SCREEN_WIDTH + c));
    };
    std::string out = (t.insert ? "\x1b[4l" : "") + f.pen;
    for (int r = 0; r < SCREEN_HEIGHT; ++r)
        for (int c = 0; c < SCREEN_WIDTH;) {
            if (!holds(f.cells, r, c) && !holds(f.blanks, r, c)) {
                ++c;
                continue;
            }
            out += cursor_to(t, r, c);
            int blanks = 0;
            for (; holds(f.blanks, r, c); ++c) ++blanks;
            if (blanks > 0) {  // erased in the pen; the cursor stays
                out += "\x1b[" + std::to_string(blanks) + "X";
                continue;
            }
            for (; holds(f.cells, r, c); ++c) out += f.glyph;
        }
    out += pen_sgr(t) + cursor_to(t, at.row, at.col) + (t.insert ? "\x1b[4h" : "");
    play(t, out, play_kind::glyphs);
}

namespace {

// Where a repeat of `count` glyphs from `from` takes the cursor, within the scroll region and
// under the screen's wrap rule, with wrapping on: places as runs of cells from the region's first
// row, past its last once it scrolls.
struct repeat_path {
    long start, last;  // of the first and last glyph
    long scrolls;      // of the region
    long filled;       // at the end the region's first `filled` cells hold the glyph
    int row, column;   // of the cursor at the end
    bool full_row;     // the last glyph is in column 80
};

// `pending`: it began waiting to wrap.
bool repeat_path_of_begun(const bbs_terminal& t, long count, VTermPos from, bool pending,
                          repeat_path& p) {
    if (!t.autowrap || from.row < t.top || from.row >= t.bottom) return false;
    const bool at_once = t.rule == wrap_rule::at_once;
    const long height = t.bottom - t.top;
    // Waiting to wrap, the first glyph goes to the next row's start.
    p.start = pending ? (from.row - t.top + 1) * SCREEN_WIDTH
                      : (from.row - t.top) * SCREEN_WIDTH + from.col;
    p.last = p.start + count - 1;
    p.full_row = p.last % SCREEN_WIDTH == SCREEN_WIDTH - 1;
    // At once a full row wraps right away; later, the cursor waits in column 80.
    const long scrolled_to = at_once ? p.last + 1 : p.last;
    const long end = at_once || !p.full_row ? p.last + 1 : p.last;
    p.scrolls = std::max(0L, scrolled_to / SCREEN_WIDTH - (height - 1));
    p.filled =
        (height - 1) * SCREEN_WIDTH + (at_once && p.full_row ? 0 : p.last % SCREEN_WIDTH + 1);
    p.row = t.top + static_cast<int>(std::min(end / SCREEN_WIDTH, height - 1));
    p.column = static_cast<int>(end % SCREEN_WIDTH);
    return true;
}

bool repeat_path_of(const bbs_terminal& t, long count, VTermPos from, repeat_path& p) {
    return repeat_path_of_begun(t, count, from, t.pending_wrap, p);
}

// What a repeat along its path tells and leaves for the wrap watch, as its glyphs would.
void tell_repeat(bbs_terminal& t, long count, const repeat_path& p) {
    const long height = t.bottom - t.top;
    const auto row_of = [&](long place) {
        return t.top + static_cast<int>(std::min(place / SCREEN_WIDTH, height - 1));
    };
    watch_glyph(t);
    t.pending_wrap = false;
    // The control glyphs, one event for each row they are written on.
    for (long k = 0; t.watcher && control_glyph(t.last_glyph) && k < count;) {
        const long place = p.start + k;
        const long on_row = row_of(place) < t.bottom - 1
                                ? std::min(count - k, SCREEN_WIDTH - place % SCREEN_WIDTH)
                                : count - k;
        tell_at(t, bbs_event_kind::control_glyph, t.sequence_at + static_cast<std::size_t>(k),
                {row_of(place), static_cast<int>(place % SCREEN_WIDTH)}, static_cast<int>(on_row),
                "", t.last_glyph);
        k += on_row;
    }
    // The screen's scrolls: the first comes with the glyph in the last row's column 80, or
    // (waiting to wrap) with the one after it.
    if (p.scrolls > 0 && t.top == 0 && t.bottom == SCREEN_HEIGHT) {
        const long first = height * SCREEN_WIDTH - (t.rule == wrap_rule::at_once ? 1 : 0) - p.start;
        t.token_at = t.sequence_at + static_cast<std::size_t>(first);
        t.scrolls += p.scrolls;
        tell_at(t, bbs_event_kind::scrolled, t.token_at, {SCREEN_HEIGHT - 1, 0},
                static_cast<int>(std::min<long>(p.scrolls, INT_MAX)), "");
    }
    if (p.full_row) {
        t.wrap_watch = column_80::waiting;
        t.column_80_at = t.sequence_at + static_cast<std::size_t>(count - 1);
        t.column_80_row = row_of(p.last);
        t.pending_wrap = t.rule == wrap_rule::deferred;
    }
}

// A repeat on a screen with no cells: where the cursor ends and how often the screen scrolls
// follow from where it begins, and it is played as one cursor move.
bool move_repeat(bbs_terminal& t, long count, VTermPos from) {
    repeat_path p;
    if (t.vscreen || !repeat_path_of(t, count, from, p)) return false;
    tell_repeat(t, count, p);
    t.moved_right = 0;
    play(t, cursor_to(t, p.row, p.column));
    return true;
}

// A repeat that leaves some of the fill as it was: its scrolls are played, and its cells join
// the fill's.
void fill_adds(bbs_terminal& t, const repeat_path& p, long first) {
    if (p.scrolls > 0) {
        const long long plays = t.plays;
        fill_scrolls(t, 0, SCREEN_HEIGHT, p.scrolls, true);
        t.fill.scrolling = true;
        play(t, "\x1b[" + std::to_string(std::min<long>(p.scrolls, SCREEN_HEIGHT)) + "S",
             play_kind::glyphs);
        t.fill.scrolling = false;
        t.plays = plays;  // one play with the glyphs' own
    }
    // Each glyph ends where it was written, moved up by the scrolls that came after it.
    const long shift = p.scrolls * SCREEN_WIDTH;
    const cell_set written =
        cells_between(first + std::max(0L, p.start - shift), first + p.last + 1 - shift);
    t.fill.cells |= written;
    t.fill.blanks &= ~written;
}

// A repeat kept as a fill (see bbs_terminal), drawn once its cells are wanted. One that scrolls
// its region and covers every cell of it that it does not scroll in blank leaves nothing of the
// region as it was; insert mode changes nothing there, as each glyph but the last row's pushes
// what it moves past the row's end. Any other, outside insert mode, adds its cells to the fill
// (drawn first when its glyph or pen differs), and scrolls the fill with the whole screen.
bool fill_repeat(bbs_terminal& t, long count, VTermPos from) {
    repeat_path p;
    if (!t.vscreen || !repeat_path_of(t, count, from, p)) return false;
    const bool covers = p.scrolls >= 1 && count >= p.filled;
    const bool whole_screen = t.top == 0 && t.bottom == SCREEN_HEIGHT;
    if (!covers && (t.insert || (p.scrolls > 0 && !whole_screen))) return false;
    char bytes[2];
    const std::string glyph(bytes, add_glyph(bytes, t.last_glyph)), pen = pen_sgr(t);
    const long first = long{t.top} * SCREEN_WIDTH, end = long{t.bottom} * SCREEN_WIDTH;
    if (t.fill.active &&
        (covers ? ((t.fill.cells | t.fill.blanks) & ~cells_between(first, end)).any()
                : t.fill.glyph != glyph || t.fill.pen != pen))
        draw_fill(t);  // what it holds that this one does not cover stays
    if (!t.fill.active) t.fill.cells.reset(), t.fill.blanks.reset();
    tell_repeat(t, count, p);
    if (covers) {
        t.fill.cells = cells_between(first, first + p.filled);
        t.fill.blanks = cells_between(first + p.filled, end);
    } else {
        fill_adds(t, p, first);
    }
    t.fill.glyph = glyph;
    t.fill.pen = pen;
    t.fill.active = true;
    play(t, cursor_to(t, p.row, p.column), play_kind::glyphs);
    return true;
}

// The same repeat, with nothing played since one that began here and ended here (a colour
// code that changes nothing may come between): every cell it reaches it writes with the same
// glyph in the same colours, and when it scrolls, it writes every cell it does not scroll in
// blank, so it leaves the screen as that one did. Only its scrolls are counted: a flood of repeats
// costs no more than a flood of line feeds. (Of a control glyph it is played again, for its glyphs
// are told.)
bool same_as_last(const bbs_terminal& t, long count, VTermPos from) {
    const auto& last = t.last_repeat;
    return last.again_alike && last.plays == t.plays && last.glyph == t.last_glyph &&
           !control_glyph(t.last_glyph) && last.count == count && last.from.row == from.row &&
           last.from.col == from.col && last.pending == t.pending_wrap &&
           last.watch == t.wrap_watch && last.autowrap == t.autowrap;
}

}  // namespace

void repeat(bbs_terminal& t, const csi& s) {
    if (!t.have_glyph) return changed(t, "a repeat (ESC[b) with nothing to repeat; left out");
    long count = value_or(s, 0, 1);
    if (count > MOST_REPEATS) {
        changed(t, text_of(REPEATS_CUT));
        count = MOST_REPEATS;
    }
    const VTermPos from = cursor_of(t);
    const bool pending = t.pending_wrap;
    auto& last = t.last_repeat;
    if (same_as_last(t, count, from)) {
        if (last.scrolls == 0) return;
        t.scrolls += last.scrolls;
        return tell(t, bbs_event_kind::scrolled, t.sequence_at,
                    static_cast<int>(std::min<long long>(last.scrolls, INT_MAX)), "");
    }
    const long long scrolls_before = t.scrolls;
    if (!fill_repeat(t, count, from) && !move_repeat(t, count, from)) {
        const std::string glyphs(static_cast<std::size_t>(count), static_cast<char>(t.last_glyph));
        put_glyphs(t, reinterpret_cast<const unsigned char*>(glyphs.data()), glyphs.size(),
                   t.sequence_at);
    }
    const VTermPos to = cursor_of(t);
    // A repeat that scrolls and leaves some cells as they were would scroll them on if played
    // again. Below the scroll region nothing scrolls, nor with wrapping off.
    repeat_path p;
    const bool no_scrolls_left =
        !t.autowrap || from.row >= t.bottom ||
        (repeat_path_of_begun(t, count, from, pending, p) && (p.scrolls == 0 || count >= p.filled));
    last = {
        t.plays,
        t.last_glyph,
        from,
        pending,
        count,
        t.scrolls - scrolls_before,
        no_scrolls_left && to.row == from.row && to.col == from.col && t.pending_wrap == pending,
        t.wrap_watch,
        t.autowrap};
}

bool fill_erase(bbs_terminal& t, const csi& s) {
    if (!t.fill.active || (s.final != 'K' && s.final != 'X' && s.final != 'J')) return false;
    const VTermPos at = cursor_of(t);
    const long row = at.row * SCREEN_WIDTH, here = row + at.col, how = value_or(s, 0, 0);
    if (s.final == 'X')
        fill_gives_up(t, here,
                      std::min(here + std::max(value_or(s, 0, 1), 1L), row + SCREEN_WIDTH));
    else if (s.final == 'K')
        fill_gives_up(t, how == 0 ? here : row, how == 1 ? here + 1 : row + SCREEN_WIDTH);
    else if (how == 0 || how == 1)
        fill_gives_up(t, how == 0 ? here : 0, how == 0 ? SCREEN_HEIGHT * SCREEN_WIDTH : here + 1);
    else
        return false;
    return true;
}

void clear_screen(bbs_terminal& t, const csi& s) {
    const bool cleared = t.blank.all && t.blank.plays == t.plays;
    t.fill.active = false;  // under the clear
    if (!cleared) play_written(t, s, 0, s.values.size());
    play_move(t, "\x1b[H");
    if (!cleared) t.blank = {t.plays, 0, SCREEN_HEIGHT, 0, false, true};
    watch_absolute(t);
}

namespace {

// Rows of plain text scrolled in, each at (`scrolls` % height), the last one last: 0 where
// nothing is written.
using text_rows = std::array<std::array<unsigned char, SCREEN_WIDTH>, SCREEN_HEIGHT>;

// The bytes that write the glyphs of those rows still on the screen after `scrolls` scrolls.
std::string rows_left(const text_rows& rows, long scrolls) {
    std::string out;
    for (long k = std::max(1L, scrolls - SCREEN_HEIGHT + 1); k <= scrolls; ++k) {
        const auto& row = rows[static_cast<std::size_t>(k % SCREEN_HEIGHT)];
        const int on_screen = SCREEN_HEIGHT - 1 - static_cast<int>(scrolls - k);
        for (int c = 0; c < SCREEN_WIDTH; ++c) {
            if (!row[c]) continue;
            if (c == 0 || !row[c - 1]) out += cursor_sequence(on_screen + 1, c + 1);
            char glyph[2];
            out.append(glyph, add_glyph(glyph, row[c]));
        }
    }
    return out;
}

}  // namespace

std::size_t text_lines(bbs_terminal& t, const unsigned char* bytes, std::size_t size,
                       std::size_t at) {
    VTermPos cursor = cursor_of(t);
    if (!t.vscreen || t.top != 0 || t.bottom != SCREEN_HEIGHT || cursor.row != SCREEN_HEIGHT - 1 ||
        t.insert || t.fill.active || t.pending_wrap || t.wrap_watch != column_80::none)
        return 0;
    text_rows rows{};
    long scrolls = 0;
    std::size_t i = 0;
    int column = cursor.col, first_column = cursor.col;
    std::size_t first_at = at;  // the first line feed
    unsigned char last = 0;
    for (; i < size; ++i) {
        const unsigned char b = bytes[i];
        if (b == LF) {
            if (scrolls++ == 0) first_column = column, first_at = at + i;
            rows[static_cast<std::size_t>(scrolls % SCREEN_HEIGHT)].fill(0);
        } else if (b == CR) {
            column = 0;
        } else if (scrolls > 0 && glyph_byte(b) && !control_glyph(b) && column < SCREEN_WIDTH - 1) {
            rows[static_cast<std::size_t>(scrolls % SCREEN_HEIGHT)][column++] = last = b;
        } else {
            break;
        }
    }
    if (scrolls <= 2) return 0;
    t.fill.scrolling = true;  // counted here, whatever its height
    play(t, "\x1b[" + std::to_string(std::min<long>(scrolls, SCREEN_HEIGHT)) + "S");
    t.fill.scrolling = false;
    t.scrolls += scrolls;
    tell_at(t, bbs_event_kind::scrolled, first_at, {SCREEN_HEIGHT - 1, first_column},
            static_cast<int>(std::min<long>(scrolls, INT_MAX)), "");
    play(t, rows_left(rows, scrolls) + cursor_sequence(SCREEN_HEIGHT, column + 1));
    if (last) t.have_glyph = true, t.last_glyph = last;
    t.in_a_row = 0;
    t.settled = false;
    t.run_end = SIZE_MAX;
    return i;
}

}  // namespace bbs
