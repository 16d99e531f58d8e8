// What the BBS screen counts rather than plays: scrolls of rows known blank, runs of line ends
// and of text lines, and repeats, clears and resets, whose cells wait as a fill to draw, so that
// a flood of any of them costs about what a flood of line feeds does.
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

// The fill's inks that some held cell still has, as the first ones, the rest freed.
void fill_keeps_used_inks(bbs_terminal& t) {
    auto& f = t.fill;
    std::array<int, MOST_INKS> renamed;
    renamed.fill(-1);
    for (std::size_t i = 0; i < f.ink.size(); ++i)
        if (f.held.test(i)) renamed[f.ink[i]] = 0;
    int used = 0;
    for (int k = 0; k < f.inks_used; ++k) {
        if (renamed[k] < 0) continue;
        renamed[k] = used;
        if (used != k) f.inks[used] = std::move(f.inks[k]);
        ++used;
    }
    f.inks_used = used;
    for (std::size_t i = 0; i < f.ink.size(); ++i)
        if (f.held.test(i)) f.ink[i] = static_cast<unsigned char>(renamed[f.ink[i]]);
}

// The fill's ink for a glyph in a pen, a new one when it holds none: -1 when it holds as many as
// it can, all of them in use.
int ink_for(bbs_terminal& t, const std::string& glyph, const std::string& pen) {
    auto& f = t.fill;
    for (int k = 0; k < f.inks_used; ++k)
        if (f.inks[k].glyph == glyph && f.inks[k].pen == pen) return k;
    if (f.inks_used == MOST_INKS) fill_keeps_used_inks(t);
    if (f.inks_used == MOST_INKS) return -1;
    f.inks[f.inks_used] = {glyph, pen};
    return f.inks_used++;
}

}  // namespace

void fill_gives_up(bbs_terminal& t, long from, long to) { t.fill.held &= ~cells_between(from, to); }

void fill_inserts(bbs_terminal& t, int row, int column, int count) {
    auto& f = t.fill;
    const long first = long{row} * SCREEN_WIDTH, here = first + column;
    const long moved = SCREEN_WIDTH - column - count;
    if (moved <= 0) return fill_gives_up(t, here, first + SCREEN_WIDTH);
    const cell_set rest = cells_between(here, first + SCREEN_WIDTH);
    f.held = (f.held & ~rest) | (((f.held & rest) << static_cast<std::size_t>(count)) & rest);
    std::memmove(f.ink.data() + here + count, f.ink.data() + here, static_cast<std::size_t>(moved));
}

void fill_deletes(bbs_terminal& t, int row, int column, int count) {
    auto& f = t.fill;
    const long first = long{row} * SCREEN_WIDTH, here = first + column;
    const long moved = SCREEN_WIDTH - column - count;
    if (moved <= 0) return fill_gives_up(t, here, first + SCREEN_WIDTH);
    const cell_set rest = cells_between(here, first + SCREEN_WIDTH);
    f.held = (f.held & ~rest) | (((f.held & rest) >> static_cast<std::size_t>(count)) & rest);
    fill_gives_up(t, here + moved, first + SCREEN_WIDTH);
    std::memmove(f.ink.data() + here, f.ink.data() + here + count, static_cast<std::size_t>(moved));
}

void fill_put(bbs_terminal& t, long from, long to, const std::string& glyph,
              const std::string& pen) {
    if (to <= from) return;
    auto& f = t.fill;
    if (!f.active) f.held.reset(), f.inks_used = 0;
    int ink = ink_for(t, glyph, pen);
    if (ink < 0) {  // as many inks as it holds: drawn, and begun again
        draw_fill(t);
        f.held.reset();
        f.inks_used = 0;
        ink = ink_for(t, glyph, pen);
    }
    f.active = true;
    f.held |= cells_between(from, to);
    std::memset(f.ink.data() + from, ink, static_cast<std::size_t>(to - from));
}

void fill_scrolls(bbs_terminal& t, int from, int to, long rows, bool up) {
    auto& f = t.fill;
    if (!f.active || to <= from) return;
    const long first = long{from} * SCREEN_WIDTH, end = long{to} * SCREEN_WIDTH;
    const std::size_t by = static_cast<std::size_t>(std::min<long>(rows, to - from) * SCREEN_WIDTH);
    const std::size_t left = static_cast<std::size_t>(end - first) - by;
    const cell_set region = cells_between(first, end);
    const cell_set in = f.held & region;
    f.held = (f.held & ~region) | ((up ? in >> by : in << by) & region);
    unsigned char* ink = f.ink.data() + first;
    if (up)
        std::memmove(ink, ink + by, left);
    else
        std::memmove(ink + by, ink, left);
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
    auto& f = t.fill;
    f.active = false;
    const VTermPos at = cursor_of(t);
    // Drawn with origin mode off, so that every row is reached.
    std::string out = std::string(t.insert ? "\x1b[4l" : "") + (t.origin ? "\x1b[?6l" : "");
    int pen = -1;  // the ink whose pen is set
    for (int r = 0; r < SCREEN_HEIGHT; ++r)
        for (int c = 0; c < SCREEN_WIDTH;) {
            const std::size_t i = static_cast<std::size_t>(r * SCREEN_WIDTH + c);
            if (!f.held.test(i)) {
                ++c;
                continue;
            }
            const int ink = f.ink[i];
            int run = 1;
            while (c + run < SCREEN_WIDTH && f.held.test(i + run) && f.ink[i + run] == ink) ++run;
            if (pen < 0 || f.inks[pen].pen != f.inks[ink].pen) out += f.inks[ink].pen;
            pen = ink;
            out += cursor_sequence(r + 1, c + 1);
            if (f.inks[ink].glyph.empty())  // erased in the pen; the cursor stays
                out += "\x1b[" + std::to_string(run) + "X";
            else
                for (int k = 0; k < run; ++k) out += f.inks[ink].glyph;
            c += run;
        }
    out += pen_sgr(t) + (t.origin ? "\x1b[?6h" : "") + cursor_to(t, at.row, at.col) +
           (t.insert ? "\x1b[4h" : "");
    play(t, out, play_kind::glyphs);
}

namespace {

// Where a repeat of `count` glyphs from `from` takes the cursor, within the scroll region, below
// it or from above it, under the screen's wrap rule, with wrapping on: places as runs of cells
// from the row `base`, past its `height` rows once it scrolls the region, or (below the region,
// where nothing scrolls) once it writes the screen's last row again. From above the region its
// first `fixed` rows are those above, which it never scrolls.
struct repeat_path {
    bool below;
    int base;
    long height, fixed;
    long start, last;  // of the first and last glyph
    long scrolls;      // of the region
    long filled;       // at the end the region's first `filled` cells hold the glyph
    int row, column;   // of the cursor at the end
    bool full_row;     // the last glyph is in column 80
};

// `pending`: it began waiting to wrap.
bool repeat_path_of_begun(const bbs_terminal& t, long count, VTermPos from, bool pending,
                          repeat_path& p) {
    const bool in_region = from.row >= t.top && from.row < t.bottom, above = from.row < t.top;
    if (!t.autowrap) return false;
    const bool at_once = t.rule == wrap_rule::at_once;
    p.below = !in_region && !above;
    p.base = in_region ? t.top : from.row;
    p.height = p.below ? SCREEN_HEIGHT - from.row : t.bottom - p.base;
    p.fixed = above ? t.top - from.row : 0;
    const long height = p.height;
    // Waiting to wrap, the first glyph goes to the next row's start.
    p.start = pending ? (from.row - p.base + 1) * SCREEN_WIDTH
                      : (from.row - p.base) * SCREEN_WIDTH + from.col;
    p.last = p.start + count - 1;
    p.full_row = p.last % SCREEN_WIDTH == SCREEN_WIDTH - 1;
    // At once a full row wraps right away; later, the cursor waits in column 80.
    const long scrolled_to = at_once ? p.last + 1 : p.last;
    const long end = at_once || !p.full_row ? p.last + 1 : p.last;
    p.scrolls = p.below ? 0 : std::max(0L, scrolled_to / SCREEN_WIDTH - (height - 1));
    // From above, what is above stays: it never covers the region.
    p.filled = above ? LONG_MAX
                     : (height - 1) * SCREEN_WIDTH +
                           (at_once && p.full_row ? 0 : p.last % SCREEN_WIDTH + 1);
    p.row = p.base + static_cast<int>(std::min(end / SCREEN_WIDTH, height - 1));
    p.column = static_cast<int>(end % SCREEN_WIDTH);
    return true;
}

bool repeat_path_of(const bbs_terminal& t, long count, VTermPos from, repeat_path& p) {
    return repeat_path_of_begun(t, count, from, t.pending_wrap, p);
}

// What a repeat along its path tells and leaves for the wrap watch, as its glyphs would.
void tell_repeat(bbs_terminal& t, long count, const repeat_path& p) {
    const auto row_of = [&](long place) {
        return p.base + static_cast<int>(std::min(place / SCREEN_WIDTH, p.height - 1));
    };
    watch_glyph(t);
    t.pending_wrap = false;
    // The control glyphs, one event for each row they are written on.
    for (long k = 0; t.watcher && control_glyph(t.last_glyph) && k < count;) {
        const long place = p.start + k;
        const long on_row = row_of(place) < p.base + p.height - 1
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
        const long first =
            p.height * SCREEN_WIDTH - (t.rule == wrap_rule::at_once ? 1 : 0) - p.start;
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

// In insert mode each row a repeat writes but its last it fills to the end, pushing what it
// moves past the row's end; its last row, when not scrolled in blank, it pushes right from where
// it began there: from where the repeat began, or from the row's start. Where that is, and how
// far: false where nothing is pushed that stays on the row.
struct row_pushed {
    int row, column, by;
};

bool pushed_row(const bbs_terminal& t, const repeat_path& p, row_pushed& pushed) {
    const long first_row = p.start / SCREEN_WIDTH, last_row = p.last / SCREEN_WIDTH;
    if (!t.insert || p.scrolls > 0) return false;
    if (last_row < p.height) {
        const long column = first_row == last_row ? p.start % SCREEN_WIDTH : 0;
        pushed = {p.base + static_cast<int>(last_row), static_cast<int>(column),
                  static_cast<int>(p.last % SCREEN_WIDTH + 1 - column)};
    } else if (first_row == p.height - 1 && p.start % SCREEN_WIDTH > 0 && last_row == p.height) {
        // Below the region, begun on the screen's last row short of its start and written on
        // it again: that row's start is pushed right.
        pushed = {p.base + static_cast<int>(p.height) - 1, 0,
                  static_cast<int>(p.last % SCREEN_WIDTH + 1)};
    } else {
        return false;
    }
    return pushed.column + pushed.by < SCREEN_WIDTH;
}

// A repeat that leaves some of the fill as it was: its scrolls are played, and its cells join
// the fill's. Libvterm's cells of a row it pushes are pushed as blanks inserted (`pushed`).
void fill_adds(bbs_terminal& t, const repeat_path& p, const std::string& glyph,
               const std::string& pen, const row_pushed* pushed) {
    const long first = long{p.base} * SCREEN_WIDTH, height = p.height * SCREEN_WIDTH;
    if (p.scrolls > 0) {
        const long long plays = t.plays;
        fill_scrolls(t, t.top, t.bottom, p.scrolls, true);
        t.fill.scrolling = true;
        play(t, "\x1b[" + std::to_string(std::min<long>(p.scrolls, SCREEN_HEIGHT)) + "S",
             play_kind::glyphs);
        t.fill.scrolling = false;
        t.plays = plays;  // one play with the glyphs' own
    }
    if (pushed) {
        play(t,
             cursor_to(t, pushed->row, pushed->column) + "\x1b[" + std::to_string(pushed->by) + "@",
             play_kind::glyphs);
        fill_inserts(t, pushed->row, pushed->column, pushed->by);
    }
    // Each glyph ends where it was written, moved up by the scrolls that came after it (those
    // above the region where they were written); below the region, what goes past the last row
    // is written on it again from its start.
    const long fixed = p.fixed * SCREEN_WIDTH, shift = p.scrolls * SCREEN_WIDTH;
    if (p.start < fixed)
        fill_put(t, first + p.start, first + std::min(p.last + 1, fixed), glyph, pen);
    const long to = std::min(p.last + 1 - shift, height);
    fill_put(t, first + std::max(fixed, std::max(p.start, fixed) - shift), first + to, glyph, pen);
    if (p.last + 1 - shift > height) {
        const long again = std::min<long>(p.last + 1 - shift - height, SCREEN_WIDTH);
        fill_put(t, first + height - SCREEN_WIDTH, first + height - SCREEN_WIDTH + again, glyph,
                 pen);
    }
}

// A repeat kept as a fill (see bbs_terminal), drawn once its cells are wanted. One that scrolls
// its region and covers every cell of it that it does not scroll in blank leaves nothing of the
// region as it was. Any other adds its cells to the fill, and scrolls the fill with its region.
// In insert mode a row it pushes (pushed_row) is pushed by blanks inserted (ESC[@), which
// libvterm inserts only within the scroll region: outside it, such a repeat is played as glyphs.
bool fill_repeat(bbs_terminal& t, long count, VTermPos from) {
    repeat_path p;
    if (!t.vscreen || !repeat_path_of(t, count, from, p)) return false;
    row_pushed pushed;
    const bool pushes = pushed_row(t, p, pushed);
    if (pushes && (pushed.row < t.top || pushed.row >= t.bottom)) return false;
    const bool covers = p.scrolls >= 1 && count >= p.filled;
    char bytes[2];
    const std::string glyph(bytes, add_glyph(bytes, t.last_glyph)), pen = pen_sgr(t);
    tell_repeat(t, count, p);
    if (covers) {
        const long first = long{t.top} * SCREEN_WIDTH, end = long{t.bottom} * SCREEN_WIDTH;
        fill_gives_up(t, first, end);
        fill_put(t, first, first + p.filled, glyph, pen);
        fill_put(t, first + p.filled, end, "", pen);
    } else {
        fill_adds(t, p, glyph, pen, pushes ? &pushed : nullptr);
    }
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
    if (!t.fill.active || !in(s.final, "KXJ@P")) return false;
    const VTermPos at = cursor_of(t);
    if (s.final == '@' || s.final == 'P') {
        // libvterm inserts and deletes within the scroll region only.
        if (at.row < t.top || at.row >= t.bottom) return false;
        const int by = static_cast<int>(std::min<long>(value_or(s, 0, 1), SCREEN_WIDTH));
        if (s.final == '@')
            fill_inserts(t, at.row, at.col, by);
        else
            fill_deletes(t, at.row, at.col, by);
        return true;
    }
    const long row = at.row * SCREEN_WIDTH, here = row + at.col, how = value_or(s, 0, 0);
    if (s.final == 'X')
        fill_gives_up(t, here,
                      std::min(here + std::max(value_or(s, 0, 1), 1L), row + SCREEN_WIDTH));
    else if (s.final == 'K' && how <= 2)  // of any other kind it erases nothing
        fill_gives_up(t, how == 0 ? here : row, how == 1 ? here + 1 : row + SCREEN_WIDTH);
    else if (s.final == 'J' && (how == 0 || how == 1))
        fill_gives_up(t, how == 0 ? here : 0, how == 0 ? SCREEN_HEIGHT * SCREEN_WIDTH : here + 1);
    else
        return false;
    return true;
}

void clear_screen(bbs_terminal& t, const csi& s) {
    const bool cleared = t.blank.all && t.blank.plays == t.plays;
    if (!cleared && t.vscreen && s.values.size() == 1) {
        // Left blank in the fill, so that a flood of text and clears draws one screen.
        t.fill.active = false;
        fill_put(t, 0, SCREEN_HEIGHT * SCREEN_WIDTH, "", pen_sgr(t));
        ++t.plays;
    } else if (!cleared) {
        t.fill.active = false;  // under the clear
        play_written(t, s, 0, s.values.size());
    }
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
        t.insert || t.pending_wrap || t.wrap_watch != column_80::none)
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
    if (t.fill.active) draw_fill(t);  // the rows are written as libvterm's
    t.fill.scrolling = true;          // counted here, whatever its height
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
