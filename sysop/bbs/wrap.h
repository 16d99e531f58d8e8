// Wrapping on the BBS screen, wrap.cpp's: the rule, whether wrapping is on, the wrap a glyph in
// column 80 leaves pending, the watch on column 80 where the two rules stand apart, and the last
// glyph written (what a repeat repeats). The other parts reach them through these functions.
#pragma once

#include <cstddef>
#include <string>

#include "sysop/bbs/screen.h"

struct bbs_terminal;

namespace bbs {

// After a glyph in column 80 the two wrap rules stand apart until an absolute move: what is
// drawn meanwhile lands on different cells.
enum class column_80 { none, waiting, apart };

struct wrap_state {
    wrap_rule rule = wrap_rule::at_once;
    bool autowrap = true;
    bool pending = false;  // deferred: a glyph went into column 80
    bool have_glyph = false;
    unsigned char last_glyph = ' ';
    column_80 watch = column_80::none;
    const char* apart_by = "";
    std::size_t column_80_at = 0;  // the glyph in column 80: its offset and row
    int column_80_row = 0;
    std::string out;  // a run's glyphs for libvterm
};

// Column 80 watch, by what the next token does.
void watch_glyph(bbs_terminal& t);
void watch_move(bbs_terminal& t, const char* what);
// An erase or insertion: a move (the cursor stands apart) and drawing at once.
void watch_draw(bbs_terminal& t, const char* what);
void watch_absolute(bbs_terminal& t);
// A glyph at offset `at` went into column 80 of `row` with wrapping on, written by a repeat
// that played no glyph: the watch begins, and the wrap waits under the deferred rule.
void column_80_reached(bbs_terminal& t, std::size_t at, int row);
// Writes a glyph's bytes for libvterm at `out` (room for 2); returns the end.
char* add_glyph(char* out, unsigned char byte);
// Glyphs in a row, each one cell, wrapped by the terminal's rule.
void put_glyphs(bbs_terminal& t, const unsigned char* bytes, std::size_t count, std::size_t at);

// The rule, set once as the screen is made.
inline void start_wrap(bbs_terminal& t, wrap_rule rule);
inline wrap_rule rule_of(const bbs_terminal& t);
inline bool autowrap(const bbs_terminal& t);
// Wrapping on or off (ESC[?7h, ESC[=7h...): nothing is left pending.
void set_autowrap(bbs_terminal& t, bool on);
inline bool pending_wrap(const bbs_terminal& t);
inline void drop_pending_wrap(bbs_terminal& t);
inline column_80 watch_of(const bbs_terminal& t);
// As a reset leaves them: wrapping on, nothing pending, no watch.
void reset_wrap(bbs_terminal& t);
// The glyph a repeat repeats, the last one written since a reset (when there is one).
inline bool has_last_glyph(const bbs_terminal& t);
inline unsigned char last_glyph(const bbs_terminal& t);
void set_last_glyph(bbs_terminal& t, unsigned char glyph);
inline void forget_last_glyph(bbs_terminal& t);

}  // namespace bbs
