// The state a BBS screen keeps between bytes: one part for each file that plays them, each
// changed only by its own file's functions (the parser's, the wrap's, the sequences' modes, the
// floods'), and libvterm's screen with what is read back of it, screen.cpp's, declared here.
#pragma once

#include <vterm.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "sysop/bbs/bytes.h"
#include "sysop/bbs/floods.h"
#include "sysop/bbs/parser.h"
#include "sysop/bbs/screen.h"
#include "sysop/bbs/sequences.h"
#include "sysop/bbs/wrap.h"

namespace bbs {

struct screen_state {
    VTerm* vt = nullptr;
    VTermState* state = nullptr;
    VTermScreen* vscreen = nullptr;  // none: a screen with no cells
    bool ice = false;
    bbs_watcher watcher = nullptr;
    void* watcher_user = nullptr;
    bool scrolls_only = false;  // the watcher is told of nothing else
    std::size_t fed = 0;        // offset of the next byte fed
    std::size_t token_at = 0;   // offset of what is being played
    long long scrolls = 0;      // of the whole screen
    // Moves of any region's rows upward, as libvterm tells them: how many, and the rows [top,
    // bottom) of the last.
    long long moves = 0;
    int moved_top = 0, moved_bottom = 0;
    // What libvterm was given: a count of plays, so that "nothing since" is one comparison. A
    // colour code that leaves the pen as it was is no play.
    long long plays = 0;
    int moved_right = 0;  // no cells: the columns of glyphs not yet played, as a cursor move
    mutable bbs_grid cells{};
    mutable unsigned dirty = ALL_ROWS;
    // Of each dirty row, the columns damaged since the cells were read: a spinner's frame reads
    // back the one cell it drew, not its row.
    struct span {
        unsigned char from = 0, to = SCREEN_WIDTH;
    };
    mutable std::array<span, SCREEN_HEIGHT> damaged{};
    mutable unsigned refreshed = ALL_ROWS;  // rows read back since bbs_rows_changed was asked
};

}  // namespace bbs

struct bbs_terminal {
    bbs::screen_state screen;
    bbs::parser_state parser;
    bbs::wrap_state wrap;
    bbs::modes_state modes;
    bbs::flood_state floods;
};

namespace bbs {

void tell_at(bbs_terminal& t, bbs_event_kind kind, std::size_t at, bbs_position where, int count,
             const char* what, unsigned char glyph = 0);
VTermPos cursor_of(const bbs_terminal& t);
void tell(bbs_terminal& t, bbs_event_kind kind, std::size_t at, int count, const char* what);
// A change the parser made to the sequence being played, told at its offset.
void changed(bbs_terminal& t, const char* what);
// Someone is told of every event: what only they would want need not be worked out otherwise.
inline bool watched(const bbs_terminal& t);
// Someone is told of an event of this kind.
inline bool told(const bbs_terminal& t, bbs_event_kind kind);
void play(bbs_terminal& t, std::string_view bytes, play_kind kind = play_kind::draws);
// A play that moves the cursor and nothing else: no play as far as the cells and the pen go.
void play_move(bbs_terminal& t, std::string_view bytes);

// The count of plays so far; `take_back_plays` sets it back where what was played since has
// changed nothing, and `count_play` counts one that libvterm was not given (the fill's).
inline long long play_count(const bbs_terminal& t);
inline void take_back_plays(bbs_terminal& t, long long plays);
inline void count_play(bbs_terminal& t);
// The offset events are told at, of the token being played.
inline std::size_t token_at(const bbs_terminal& t);
inline void playing_from(bbs_terminal& t, std::size_t at);
// False for a screen with no cells, which keeps only the cursor, the scrolls and the events.
inline bool has_cells(const bbs_terminal& t);
inline VTermState* vterm_state(const bbs_terminal& t);
// Scrolls of the whole screen so far.
inline long long screen_scrolls(const bbs_terminal& t);
// The whole screen scrolled `rows`, counted by us rather than by libvterm: counted and told, with
// the cursor `where` (by default where it is).
void screen_scrolled(bbs_terminal& t, long long rows, std::size_t at, bbs_position where);
void screen_scrolled(bbs_terminal& t, long long rows, std::size_t at);
// The moves of rows that libvterm has told, and the rows [top, bottom) of the last.
inline long long rows_moves(const bbs_terminal& t);
inline region last_rows_moved(const bbs_terminal& t);
// No cells: a cursor move right of `columns` (up to column 80), played with the next play;
// `drop_moves_right` forgets it, where a move played next puts the cursor anyway.
void move_right_later(bbs_terminal& t, std::size_t columns);
inline void drop_moves_right(bbs_terminal& t);

}  // namespace bbs

// The parts' small readers and setters, declared in each part's header and defined here, where
// the whole state is known, so that the loops over bytes inline them.
namespace bbs {

// parser.h's
inline bool in_sequence(const bbs_terminal& t) { return t.parser.parse != parse_state::ground; }
inline std::size_t sequence_at(const bbs_terminal& t) { return t.parser.sequence_at; }

// wrap.h's
inline void start_wrap(bbs_terminal& t, wrap_rule rule) { t.wrap.rule = rule; }
inline wrap_rule rule_of(const bbs_terminal& t) { return t.wrap.rule; }
inline bool autowrap(const bbs_terminal& t) { return t.wrap.autowrap; }
inline bool pending_wrap(const bbs_terminal& t) { return t.wrap.pending; }
inline void drop_pending_wrap(bbs_terminal& t) { t.wrap.pending = false; }
inline column_80 watch_of(const bbs_terminal& t) { return t.wrap.watch; }
inline bool has_last_glyph(const bbs_terminal& t) { return t.wrap.have_glyph; }
inline unsigned char last_glyph(const bbs_terminal& t) { return t.wrap.last_glyph; }
inline void forget_last_glyph(bbs_terminal& t) { t.wrap.have_glyph = false; }

// sequences.h's
inline region region_of(const bbs_terminal& t) { return {t.modes.top, t.modes.bottom}; }
inline bool origin_mode(const bbs_terminal& t) { return t.modes.origin; }
inline bool insert_mode(const bbs_terminal& t) { return t.modes.insert; }

// floods.h's
inline bool fill_waiting(const bbs_terminal& t) { return t.floods.fill.active; }
inline bool fill_scrolling(const bbs_terminal& t) { return t.floods.fill.scrolling; }
inline void drop_fill(bbs_terminal& t) { t.floods.fill.active = false; }
inline bool floods_noted_at(const bbs_terminal& t, long long plays) {
    return t.floods.blank.plays == plays || t.floods.last_repeat.plays == plays;
}

// terminal.h's own, the screen's
inline bool watched(const bbs_terminal& t) {
    return t.screen.watcher != nullptr && !t.screen.scrolls_only;
}
inline bool told(const bbs_terminal& t, bbs_event_kind kind) {
    return t.screen.watcher != nullptr &&
           (!t.screen.scrolls_only || kind == bbs_event_kind::scrolled);
}
inline long long play_count(const bbs_terminal& t) { return t.screen.plays; }
inline void take_back_plays(bbs_terminal& t, long long plays) { t.screen.plays = plays; }
inline void count_play(bbs_terminal& t) { ++t.screen.plays; }
inline std::size_t token_at(const bbs_terminal& t) { return t.screen.token_at; }
inline void playing_from(bbs_terminal& t, std::size_t at) { t.screen.token_at = at; }
inline bool has_cells(const bbs_terminal& t) { return t.screen.vscreen != nullptr; }
inline VTermState* vterm_state(const bbs_terminal& t) { return t.screen.state; }
inline long long screen_scrolls(const bbs_terminal& t) { return t.screen.scrolls; }
inline long long rows_moves(const bbs_terminal& t) { return t.screen.moves; }
inline region last_rows_moved(const bbs_terminal& t) {
    return {t.screen.moved_top, t.screen.moved_bottom};
}
inline void drop_moves_right(bbs_terminal& t) { t.screen.moved_right = 0; }

}  // namespace bbs
