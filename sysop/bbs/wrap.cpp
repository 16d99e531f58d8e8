// Wrapping on the BBS screen, ours under either rule with libvterm's own off: glyphs written in
// a row, the cursor's move to the next row when one is full, and the watch on column 80 where
// the two rules stand apart. It owns their state (wrap_state in wrap.h).
#include "sysop/bbs/terminal.h"

#include <algorithm>
#include <climits>

#include "sysop/utf8.h"

namespace bbs {

void watch_glyph(bbs_terminal& t) {
    if (t.wrap.watch == column_80::apart)
        tell_at(t, bbs_event_kind::after_column_80, t.wrap.column_80_at,
                {t.wrap.column_80_row, SCREEN_WIDTH - 1}, 0, t.wrap.apart_by);
    t.wrap.watch = column_80::none;
}

void watch_move(bbs_terminal& t, const char* what) {
    t.wrap.pending = false;
    if (t.wrap.watch != column_80::waiting) return;
    t.wrap.watch = column_80::apart;
    t.wrap.apart_by = what;
}

void watch_draw(bbs_terminal& t, const char* what) {
    t.wrap.pending = false;
    if (t.wrap.watch == column_80::waiting) {
        t.wrap.watch = column_80::apart;
        t.wrap.apart_by = what;
    }
    if (t.wrap.watch == column_80::apart)
        tell_at(t, bbs_event_kind::after_column_80, t.wrap.column_80_at,
                {t.wrap.column_80_row, SCREEN_WIDTH - 1}, 0, t.wrap.apart_by);
    t.wrap.watch = column_80::none;
}

void watch_absolute(bbs_terminal& t) {
    t.wrap.pending = false;
    t.wrap.watch = column_80::none;
}

void column_80_reached(bbs_terminal& t, std::size_t at, int row) {
    t.wrap.watch = column_80::waiting;
    t.wrap.column_80_at = at;
    t.wrap.column_80_row = row;
    t.wrap.pending = t.wrap.rule == wrap_rule::deferred;
}

char* add_glyph(char* out, unsigned char byte) {
    return utf8_put(byte >= 0x20 && byte < 0x7f ? byte : GLYPH_BASE + byte, out);
}

namespace {

// The control glyphs of a run of glyphs that begins in `column`: one event for each row of the
// same byte.
void tell_control_glyphs(bbs_terminal& t, const unsigned char* bytes, std::size_t run,
                         std::size_t at, int column) {
    if (!watched(t)) return;
    const int row = cursor_of(t).row;
    for (std::size_t i = 0; i < run;) {
        std::size_t same = 1;
        while (i + same < run && bytes[i + same] == bytes[i]) ++same;
        if (control_glyph(bytes[i]))
            tell_at(t, bbs_event_kind::control_glyph, at + i,
                    {row, std::min(column + static_cast<int>(i), SCREEN_WIDTH - 1)},
                    static_cast<int>(same), "", bytes[i]);
        i += same;
    }
}

// `count` glyphs written from the cursor on: the cells they reach are libvterm's, and inserted,
// they move the fill's cells after them as libvterm's.
void play_glyphs(bbs_terminal& t, std::string_view bytes, std::size_t count) {
    if (fill_waiting(t)) {
        const VTermPos at = cursor_of(t);
        const int n = static_cast<int>(std::min<std::size_t>(count, SCREEN_WIDTH));
        if (insert_mode(t))
            fill_inserts(t, at.row, at.col, n);
        else
            fill_gives_up(t, long{at.row} * SCREEN_WIDTH + at.col,
                          long{at.row} * SCREEN_WIDTH + std::min(at.col + n, SCREEN_WIDTH));
    }
    play(t, bytes, play_kind::glyphs);
}

// The cursor to the next row's start when a row is full: on the region's last row a scroll.
void play_line_wrap(bbs_terminal& t) {
    const region r = region_of(t);
    if (cursor_of(t).row == r.bottom - 1) {
        fill_scrolls(t, r.top, r.bottom, 1, true);
        play(t, "\r\n", play_kind::glyphs);
    } else
        play_move(t, "\r\n");
}

// A run of `run` glyphs of `bytes` drawn from the cursor, `room` cells left in its row.
void draw_run(bbs_terminal& t, const unsigned char* bytes, std::size_t run, std::size_t room) {
    // With wrapping off every glyph past the row's room lands in column 80: the last one
    // stays.
    const std::size_t drawn = std::min(run, room);
    const bool cells = has_cells(t);
    t.wrap.out.resize(cells ? 2 * drawn : 0);
    char* glyphs_end = t.wrap.out.data();
    for (std::size_t i = 0; cells && i < drawn; ++i)
        glyphs_end = add_glyph(glyphs_end, bytes[i + 1 == drawn ? run - 1 : i]);
    // With no cells, only where the cursor goes counts: with libvterm's wrapping off, a run
    // of glyphs takes it where a cursor move right by as many does, stopped at column 80.
    // The move waits for what is played next, so runs between colour changes are one.
    if (cells)
        play_glyphs(t,
                    std::string_view(t.wrap.out.data(),
                                     static_cast<std::size_t>(glyphs_end - t.wrap.out.data())),
                    drawn);
    else
        move_right_later(t, run);
}

// A glyph (at offset `last`) went into column 80 with wrapping on: the watch begins, and the
// cursor goes on by the terminal's rule.
void row_filled(bbs_terminal& t, std::size_t last) {
    t.wrap.watch = column_80::waiting;
    t.wrap.column_80_at = last;
    t.wrap.column_80_row = cursor_of(t).row;
    playing_from(t, last);
    if (t.wrap.rule == wrap_rule::at_once)
        play_line_wrap(t);
    else
        t.wrap.pending = true;
}

}  // namespace

void put_glyphs(bbs_terminal& t, const unsigned char* bytes, std::size_t count, std::size_t at) {
    while (count > 0) {
        playing_from(t, at);
        if (t.wrap.pending) {
            t.wrap.pending = false;
            play_line_wrap(t);
        }
        const int column = cursor_of(t).col;
        const std::size_t room = static_cast<std::size_t>(SCREEN_WIDTH - column);
        const std::size_t run = t.wrap.autowrap ? std::min(count, room) : count;
        watch_glyph(t);
        tell_control_glyphs(t, bytes, run, at, column);
        draw_run(t, bytes, run, room);
        t.wrap.have_glyph = true;
        t.wrap.last_glyph = bytes[run - 1];
        if (t.wrap.autowrap && run == room) row_filled(t, at + run - 1);
        bytes += run;
        at += run;
        count -= run;
    }
}

void set_autowrap(bbs_terminal& t, bool on) {
    t.wrap.autowrap = on;
    t.wrap.pending = false;
}

void reset_wrap(bbs_terminal& t) {
    t.wrap.autowrap = true;
    t.wrap.pending = false;
    t.wrap.watch = column_80::none;
}

void set_last_glyph(bbs_terminal& t, unsigned char glyph) {
    t.wrap.have_glyph = true;
    t.wrap.last_glyph = glyph;
}

}  // namespace bbs
