// What the BBS screen counts rather than plays: scrolls of rows known blank, runs of line ends
// and of text lines, and repeats, clears and resets, whose cells wait as a fill to draw, so that
// a flood of any of them costs about what a flood of line feeds does. It owns their state
// (flood_state in floods.h).
#include "sysop/bbs/terminal.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "sysop/cursor_moves.h"
#include "sysop/decimal.h"

namespace bbs {

namespace {

// CSI n and its final: a count of rows or cells to scroll, erase or insert.
std::string counted(long n, char final) {
    std::string out = "\x1b[";
    add_number(out, n);
    return out += final;
}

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
    auto& f = t.floods.fill;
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
    auto& f = t.floods.fill;
    for (int k = 0; k < f.inks_used; ++k)
        if (f.inks[k].glyph == glyph && f.inks[k].pen == pen) return k;
    if (f.inks_used == MOST_INKS) fill_keeps_used_inks(t);
    if (f.inks_used == MOST_INKS) return -1;
    f.inks[f.inks_used] = {glyph, pen};
    return f.inks_used++;
}

}  // namespace

void all_blank(bbs_terminal& t) {
    t.floods.blank = {play_count(t), 0, SCREEN_HEIGHT, 0, false, true};
}

void fill_gives_up(bbs_terminal& t, long from, long to) {
    t.floods.fill.held &= ~cells_between(from, to);
}

void fill_inserts(bbs_terminal& t, int row, int column, int count) {
    auto& f = t.floods.fill;
    const long first = long{row} * SCREEN_WIDTH, here = first + column;
    const long moved = SCREEN_WIDTH - column - count;
    if (moved <= 0) return fill_gives_up(t, here, first + SCREEN_WIDTH);
    const cell_set rest = cells_between(here, first + SCREEN_WIDTH);
    f.held = (f.held & ~rest) | (((f.held & rest) << static_cast<std::size_t>(count)) & rest);
    std::memmove(f.ink.data() + here + count, f.ink.data() + here, static_cast<std::size_t>(moved));
}

void fill_deletes(bbs_terminal& t, int row, int column, int count) {
    auto& f = t.floods.fill;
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
    auto& f = t.floods.fill;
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
    auto& f = t.floods.fill;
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
    const auto& b = t.floods.blank;
    if (b.plays != play_count(t) ||
        !(b.all || (b.from == from && b.to == to && b.rows >= to - from)))
        return false;
    if (up && from == 0 && to == SCREEN_HEIGHT && rows < to - from)
        screen_scrolled(t, rows, token_at(t));
    return true;
}

void note_scroll(bbs_terminal& t, int from, int to, long rows, bool up, long long plays) {
    auto& b = t.floods.blank;
    const bool going_on = b.plays == plays && !b.all && b.from == from && b.to == to && b.up == up;
    b = {play_count(t), from, to, (going_on ? b.rows : 0) + rows, up, false};
}

void play_scroll(bbs_terminal& t, int from, int to, long rows, bool up, std::string_view bytes) {
    if (blank_scroll(t, from, to, rows, up)) return;
    const long long before = play_count(t);
    fill_scrolls(t, from, to, rows, up);
    play(t, bytes, play_kind::glyphs);
    note_scroll(t, from, to, rows, up, before);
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
    const region r = region_of(t);
    watch_move(t, "a line end");
    if (t.floods.run_end != at)
        t.floods.in_a_row = 0, t.floods.settled = false;  // not the last feed's run going on
    std::size_t i = 0;
    for (; i < size && line_end(bytes[i]) && !t.floods.settled; ++i) {
        playing_from(t, at + i);
        const long long moves = rows_moves(t), plays = play_count(t);
        const VTermPos before = cursor_of(t);
        const bool at_bottom = bytes[i] == LF && before.row == r.bottom - 1;
        bool scrolled = at_bottom && blank_scroll(t, r.top, r.bottom, 1, true);
        if (scrolled) {
            t.floods.moved_top = r.top, t.floods.moved_bottom = r.bottom;
        } else if (at_bottom) {
            fill_scrolls(t, r.top, r.bottom, 1, true);
            play(t, "\n", play_kind::glyphs);
        } else {
            play_move(t, std::string_view(reinterpret_cast<const char*>(bytes + i), 1));
        }
        if (bytes[i] != LF) continue;
        const VTermPos after = cursor_of(t);
        if (!scrolled && rows_moves(t) == moves + 1 && after.row == before.row) {
            scrolled = true;
            t.floods.moved_top = last_rows_moved(t).top;
            t.floods.moved_bottom = last_rows_moved(t).bottom;
        }
        if (at_bottom && play_count(t) != plays) note_scroll(t, r.top, r.bottom, 1, true, plays);
        t.floods.in_a_row = scrolled ? t.floods.in_a_row + 1 : 0;
        t.floods.settled = scrolled &&
                           t.floods.in_a_row >= t.floods.moved_bottom - t.floods.moved_top &&
                           after.col == 0;
    }
    if (t.floods.settled) {
        long long rest = 0;
        const std::size_t from = i;
        i = line_ends_from(bytes, size, i, rest);
        if (rest > 0 && t.floods.moved_top == 0 && t.floods.moved_bottom == SCREEN_HEIGHT)
            screen_scrolled(t, rest, at + from);
    }
    t.floods.run_end = at + i;
    return i;
}

void draw_fill(bbs_terminal& t) {
    auto& f = t.floods.fill;
    f.active = false;
    const VTermPos at = cursor_of(t);
    // Drawn with origin mode off, so that every row is reached.
    std::string out =
        std::string(insert_mode(t) ? "\x1b[4l" : "") + (origin_mode(t) ? "\x1b[?6l" : "");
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
            add_cursor_to(out, r, c);
            if (f.inks[ink].glyph.empty())  // erased in the pen; the cursor stays
                out += counted(run, 'X');
            else
                for (int k = 0; k < run; ++k) out += f.inks[ink].glyph;
            c += run;
        }
    out += pen_sgr(t) + (origin_mode(t) ? "\x1b[?6h" : "") + cursor_to(t, at.row, at.col) +
           (insert_mode(t) ? "\x1b[4h" : "");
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
    const region r = region_of(t);
    const bool in_region = from.row >= r.top && from.row < r.bottom, above = from.row < r.top;
    if (!autowrap(t)) return false;
    const bool at_once = rule_of(t) == wrap_rule::at_once;
    p.below = !in_region && !above;
    p.base = in_region ? r.top : from.row;
    p.height = p.below ? SCREEN_HEIGHT - from.row : r.bottom - p.base;
    p.fixed = above ? r.top - from.row : 0;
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
    return repeat_path_of_begun(t, count, from, pending_wrap(t), p);
}

// What a repeat along its path tells and leaves for the wrap watch, as its glyphs would.
void tell_repeat(bbs_terminal& t, long count, const repeat_path& p) {
    const region r = region_of(t);
    const auto row_of = [&](long place) {
        return p.base + static_cast<int>(std::min(place / SCREEN_WIDTH, p.height - 1));
    };
    watch_glyph(t);
    drop_pending_wrap(t);
    // The control glyphs, one event for each row they are written on.
    for (long k = 0; watched(t) && control_glyph(last_glyph(t)) && k < count;) {
        const long place = p.start + k;
        const long on_row = row_of(place) < p.base + p.height - 1
                                ? std::min(count - k, SCREEN_WIDTH - place % SCREEN_WIDTH)
                                : count - k;
        tell_at(t, bbs_event_kind::control_glyph, sequence_at(t) + static_cast<std::size_t>(k),
                {row_of(place), static_cast<int>(place % SCREEN_WIDTH)}, static_cast<int>(on_row),
                "", last_glyph(t));
        k += on_row;
    }
    // The screen's scrolls: the first comes with the glyph in the last row's column 80, or
    // (waiting to wrap) with the one after it.
    if (p.scrolls > 0 && r.top == 0 && r.bottom == SCREEN_HEIGHT) {
        const long first =
            p.height * SCREEN_WIDTH - (rule_of(t) == wrap_rule::at_once ? 1 : 0) - p.start;
        playing_from(t, sequence_at(t) + static_cast<std::size_t>(first));
        screen_scrolled(t, p.scrolls, token_at(t), {SCREEN_HEIGHT - 1, 0});
    }
    if (p.full_row)
        column_80_reached(t, sequence_at(t) + static_cast<std::size_t>(count - 1), row_of(p.last));
}

// A repeat on a screen with no cells: where the cursor ends and how often the screen scrolls
// follow from where it begins, and it is played as one cursor move.
bool move_repeat(bbs_terminal& t, long count, VTermPos from) {
    repeat_path p;
    if (has_cells(t) || !repeat_path_of(t, count, from, p)) return false;
    tell_repeat(t, count, p);
    drop_moves_right(t);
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
    if (!insert_mode(t) || p.scrolls > 0) return false;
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
    const region r = region_of(t);
    const long first = long{p.base} * SCREEN_WIDTH, height = p.height * SCREEN_WIDTH;
    if (p.scrolls > 0) {
        const long long before = play_count(t);
        fill_scrolls(t, r.top, r.bottom, p.scrolls, true);
        t.floods.fill.scrolling = true;
        play(t, counted(std::min<long>(p.scrolls, SCREEN_HEIGHT), 'S'), play_kind::glyphs);
        t.floods.fill.scrolling = false;
        take_back_plays(t, before);  // one play with the glyphs' own
    }
    if (pushed) {
        play(t, cursor_to(t, pushed->row, pushed->column) + counted(pushed->by, '@'),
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

// A repeat kept as a fill (see flood_state), drawn once its cells are wanted. One that scrolls
// its region and covers every cell of it that it does not scroll in blank leaves nothing of the
// region as it was. Any other adds its cells to the fill, and scrolls the fill with its region.
// In insert mode a row it pushes (pushed_row) is pushed by blanks inserted (ESC[@), which
// libvterm inserts only within the scroll region: outside it, such a repeat is played as glyphs.
bool fill_repeat(bbs_terminal& t, long count, VTermPos from) {
    const region r = region_of(t);
    repeat_path p;
    if (!has_cells(t) || !repeat_path_of(t, count, from, p)) return false;
    row_pushed pushed;
    const bool pushes = pushed_row(t, p, pushed);
    if (pushes && (pushed.row < r.top || pushed.row >= r.bottom)) return false;
    const bool covers = p.scrolls >= 1 && count >= p.filled;
    char bytes[2];
    const std::string glyph(bytes, add_glyph(bytes, last_glyph(t))), pen = pen_sgr(t);
    tell_repeat(t, count, p);
    if (covers) {
        const long first = long{r.top} * SCREEN_WIDTH, end = long{r.bottom} * SCREEN_WIDTH;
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
    const auto& last = t.floods.last_repeat;
    return last.again_alike && last.plays == play_count(t) && last.glyph == last_glyph(t) &&
           !control_glyph(last_glyph(t)) && last.count == count && last.from.row == from.row &&
           last.from.col == from.col && last.pending == pending_wrap(t) &&
           last.watch == watch_of(t) && last.autowrap == autowrap(t);
}

}  // namespace

void repeat(bbs_terminal& t, const csi& s) {
    const region r = region_of(t);
    if (!has_last_glyph(t)) return changed(t, "a repeat (ESC[b) with nothing to repeat; left out");
    long count = value_or(s, 0, 1);
    if (count > MOST_REPEATS) {
        changed(t, text_of(REPEATS_CUT));
        count = MOST_REPEATS;
    }
    const VTermPos from = cursor_of(t);
    const bool pending = pending_wrap(t);
    auto& last = t.floods.last_repeat;
    if (same_as_last(t, count, from)) {
        if (last.scrolls > 0) screen_scrolled(t, last.scrolls, sequence_at(t));
        return;
    }
    const long long scrolls_before = screen_scrolls(t);
    if (!fill_repeat(t, count, from) && !move_repeat(t, count, from)) {
        const std::string glyphs(static_cast<std::size_t>(count), static_cast<char>(last_glyph(t)));
        put_glyphs(t, reinterpret_cast<const unsigned char*>(glyphs.data()), glyphs.size(),
                   sequence_at(t));
    }
    const VTermPos to = cursor_of(t);
    // A repeat that scrolls and leaves some cells as they were would scroll them on if played
    // again. Below the scroll region nothing scrolls, nor with wrapping off.
    repeat_path p;
    const bool no_scrolls_left =
        !autowrap(t) || from.row >= r.bottom ||
        (repeat_path_of_begun(t, count, from, pending, p) && (p.scrolls == 0 || count >= p.filled));
    last = {
        play_count(t),
        last_glyph(t),
        from,
        pending,
        count,
        screen_scrolls(t) - scrolls_before,
        no_scrolls_left && to.row == from.row && to.col == from.col && pending_wrap(t) == pending,
        watch_of(t),
        autowrap(t)};
}

bool fill_erase(bbs_terminal& t, const csi& s) {
    const region r = region_of(t);
    if (!t.floods.fill.active || !in(s.final, "KXJ@P")) return false;
    const VTermPos at = cursor_of(t);
    if (s.final == '@' || s.final == 'P') {
        // libvterm inserts and deletes within the scroll region only.
        if (at.row < r.top || at.row >= r.bottom) return false;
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
    const bool cleared = t.floods.blank.all && t.floods.blank.plays == play_count(t);
    if (!cleared && has_cells(t) && s.values.size() == 1) {
        // Left blank in the fill, so that a flood of text and clears draws one screen.
        t.floods.fill.active = false;
        fill_put(t, 0, SCREEN_HEIGHT * SCREEN_WIDTH, "", pen_sgr(t));
        count_play(t);
    } else if (!cleared) {
        t.floods.fill.active = false;  // under the clear
        play_written(t, s, 0, s.values.size());
    }
    play_move(t, "\x1b[H");
    if (!cleared) all_blank(t);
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
            if (c == 0 || !row[c - 1]) add_cursor_to(out, on_screen, c);
            char glyph[2];
            out.append(glyph, add_glyph(glyph, row[c]));
        }
    }
    return out;
}

}  // namespace

std::size_t text_lines(bbs_terminal& t, const unsigned char* bytes, std::size_t size,
                       std::size_t at) {
    const region r = region_of(t);
    VTermPos cursor = cursor_of(t);
    if (!has_cells(t) || r.top != 0 || r.bottom != SCREEN_HEIGHT ||
        cursor.row != SCREEN_HEIGHT - 1 || insert_mode(t) || pending_wrap(t) ||
        watch_of(t) != column_80::none)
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
    if (t.floods.fill.active) draw_fill(t);  // the rows are written as libvterm's
    t.floods.fill.scrolling = true;          // counted here, whatever its height
    play(t, counted(std::min<long>(scrolls, SCREEN_HEIGHT), 'S'));
    t.floods.fill.scrolling = false;
    screen_scrolled(t, scrolls, first_at, {SCREEN_HEIGHT - 1, first_column});
    play(t, rows_left(rows, scrolls) + cursor_move_to(SCREEN_HEIGHT - 1, column));
    if (last) set_last_glyph(t, last);
    t.floods.in_a_row = 0;
    t.floods.settled = false;
    t.floods.run_end = SIZE_MAX;
    return i;
}

}  // namespace bbs
