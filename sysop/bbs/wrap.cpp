// Wrapping on the BBS screen, ours under either rule with libvterm's own off: glyphs written in
// a row, the cursor's move to the next row when one is full, and the watch on column 80 where
// the two rules stand apart.
#include "sysop/bbs/terminal.h"

#include <algorithm>
#include <climits>

#include "sysop/utf8.h"

namespace bbs {

void watch_glyph(bbs_terminal& t) {
    if (t.wrap_watch == column_80::apart)
        tell_at(t, bbs_event_kind::after_column_80, t.column_80_at,
                {t.column_80_row, SCREEN_WIDTH - 1}, 0, t.apart_by);
    t.wrap_watch = column_80::none;
}

void watch_move(bbs_terminal& t, const char* what) {
    t.pending_wrap = false;
    if (t.wrap_watch != column_80::waiting) return;
    t.wrap_watch = column_80::apart;
    t.apart_by = what;
}

void watch_draw(bbs_terminal& t, const char* what) {
    t.pending_wrap = false;
    if (t.wrap_watch == column_80::waiting) {
        t.wrap_watch = column_80::apart;
        t.apart_by = what;
    }
    if (t.wrap_watch == column_80::apart)
        tell_at(t, bbs_event_kind::after_column_80, t.column_80_at,
                {t.column_80_row, SCREEN_WIDTH - 1}, 0, t.apart_by);
    t.wrap_watch = column_80::none;
}

void watch_absolute(bbs_terminal& t) {
    t.pending_wrap = false;
    t.wrap_watch = column_80::none;
}

char* add_glyph(char* out, unsigned char byte) {
    return utf8_put(byte >= 0x20 && byte < 0x7f ? byte : GLYPH_BASE + byte, out);
}

namespace {

// The control glyphs of a run of glyphs that begins in `column`: one event for each row of the
// same byte.
void tell_control_glyphs(bbs_terminal& t, const unsigned char* bytes, std::size_t run,
                         std::size_t at, int column) {
    if (!t.watcher) return;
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
    if (t.fill.active) {
        const VTermPos at = cursor_of(t);
        const int n = static_cast<int>(std::min<std::size_t>(count, SCREEN_WIDTH));
        if (t.insert)
            fill_inserts(t, at.row, at.col, n);
        else
            fill_gives_up(t, long{at.row} * SCREEN_WIDTH + at.col,
                          long{at.row} * SCREEN_WIDTH + std::min(at.col + n, SCREEN_WIDTH));
    }
    play(t, bytes, play_kind::glyphs);
}

// The cursor to the next row's start when a row is full: on the region's last row a scroll.
void play_line_wrap(bbs_terminal& t) {
    if (cursor_of(t).row == t.bottom - 1) {
        fill_scrolls(t, t.top, t.bottom, 1, true);
        play(t, "\r\n", play_kind::glyphs);
    } else
        play_move(t, "\r\n");
}

// A run of `run` glyphs of `bytes` drawn from the cursor, `room` cells left in its row.
void draw_run(bbs_terminal& t, const unsigned char* bytes, std::size_t run, std::size_t room) {
    // With wrapping off every glyph past the row's room lands in column 80: the last one
    // stays.
    const std::size_t drawn = std::min(run, room);
    t.out.resize(t.vscreen ? 2 * drawn : 0);
    char* glyphs_end = t.out.data();
    for (std::size_t i = 0; t.vscreen && i < drawn; ++i)
        glyphs_end = add_glyph(glyphs_end, bytes[i + 1 == drawn ? run - 1 : i]);
    // With no cells, only where the cursor goes counts: with libvterm's wrapping off, a run
    // of glyphs takes it where a cursor move right by as many does, stopped at column 80.
    // The move waits for what is played next, so runs between colour changes are one.
    if (t.vscreen)
        play_glyphs(
            t, std::string_view(t.out.data(), static_cast<std::size_t>(glyphs_end - t.out.data())),
            drawn);
    else
        t.moved_right = static_cast<int>(std::min<std::size_t>(t.moved_right + run, SCREEN_WIDTH));
}

// A glyph (at offset `last`) went into column 80 with wrapping on: the watch begins, and the
// cursor goes on by the terminal's rule.
void row_filled(bbs_terminal& t, std::size_t last) {
    t.wrap_watch = column_80::waiting;
    t.column_80_at = last;
    t.column_80_row = cursor_of(t).row;
    t.token_at = last;
    if (t.rule == wrap_rule::at_once)
        play_line_wrap(t);
    else
        t.pending_wrap = true;
}

}  // namespace

void put_glyphs(bbs_terminal& t, const unsigned char* bytes, std::size_t count, std::size_t at) {
    while (count > 0) {
        t.token_at = at;
        if (t.pending_wrap) {
            t.pending_wrap = false;
            play_line_wrap(t);
        }
        const int column = cursor_of(t).col;
        const std::size_t room = static_cast<std::size_t>(SCREEN_WIDTH - column);
        const std::size_t run = t.autowrap ? std::min(count, room) : count;
        watch_glyph(t);
        tell_control_glyphs(t, bytes, run, at, column);
        draw_run(t, bytes, run, room);
        t.have_glyph = true;
        t.last_glyph = bytes[run - 1];
        if (t.autowrap && run == room) row_filled(t, at + run - 1);
        bytes += run;
        at += run;
        count -= run;
    }
}

}  // namespace bbs
