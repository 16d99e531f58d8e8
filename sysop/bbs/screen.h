// A BBS caller's terminal, the emulated terminal's one face to the console: an 80x24 screen that
// plays what the door sends, on libvterm's screen layer behind a bounded parser of our own, so
// that sequences terminals read differently are made sound (and told) before libvterm sees them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "sysop/bbs/cell.h"

// At once: the cursor goes to the next row as soon as column 80 is written (BBS terminal
// programs). Deferred: it waits there until the next character comes (VT terminals).
enum class wrap_rule { at_once, deferred };

struct bbs_terminal;  // libvterm's screen and the parts' state (terminal.h)

struct bbs_screen {
    // `ice`: the blink attribute gives a bright background instead of blinking. `cells`: false
    // keeps only the cursor, the scrolls and the events, at about half the cost (bbs_cells is
    // then all blank): for a second wrap rule whose scrolls alone are wanted.
    bbs_screen(wrap_rule rule, bool ice, bool cells = true);
    ~bbs_screen();
    bbs_screen(const bbs_screen&) = delete;
    bbs_screen& operator=(const bbs_screen&) = delete;

    std::unique_ptr<bbs_terminal> terminal;
};

// Plays bytes (host colour codes already turned into SGR) as the caller's terminal would.
void bbs_feed(bbs_screen& screen, std::string_view bytes);
// Plays the same bytes on two screens (one per wrap rule, say) as bbs_feed on each would, with
// the same events told in the same order to each one's watcher, reading what they take alike
// (runs of glyphs, control sequences) once for both.
void bbs_feed_both(bbs_screen& one, bbs_screen& other, std::string_view bytes);
// The terminal's answers to the door's queries (DA, DSR/CPR) since the last call.
std::string bbs_take_replies(bbs_screen& screen);
const bbs_grid& bbs_cells(const bbs_screen& screen);
// The rows of bbs_cells() that may have changed since this was last asked, as bits (row r is bit
// r; all of them at first), for a drawer that compares only those; cleared by asking.
unsigned bbs_rows_changed(bbs_screen& screen);
bbs_position bbs_cursor(const bbs_screen& screen);

// What the screen tells its user while it plays: the changes its parser made, and the things a
// template's checker wants to know of, each at the offset of its first byte in all that was fed.
enum class bbs_event_kind {
    changed,          // a sequence that terminals read differently, made sound: `what` says how
    after_column_80,  // a glyph in column 80, then `what` (a line end, a cursor move...) and
                      // more drawing: under the two wrap rules that drawing lands apart
    scrolled,         // the whole screen scrolled up, `count` rows
    control_glyph,    // `count` of a byte 1-31 (or 127), `glyph`, drawn in a row on one row as
                      // its code page 437 glyph, from `at` on
    screen_mode,      // a mode that moves, hides or replaces the whole screen (`what` names
                      // it), which a BBS terminal lacks: left out
    blink,            // SGR 5 or 6
    deep_colour,      // a 256-colour or 24-bit colour code, which BBS terminals lack (dropped)
    past_last_row,    // a cursor move to a row past 24 (`count`), stopped at row 24
};

struct bbs_event {
    bbs_event_kind kind;
    std::size_t offset;  // of the byte or sequence that caused it
    bbs_position at;     // the cursor when it came
    int count;
    const char* what;  // a static text, or empty
    unsigned char glyph = 0;
};

using bbs_watcher = void (*)(const bbs_event& event, void* user);
// With `scrolls_only` the watcher is told only of the scrolls, and what the other events alone
// need is not worked out (where the cursor was, the control glyphs of a run).
void bbs_watch(bbs_screen& screen, bbs_watcher watcher, void* user, bool scrolls_only = false);

// Scrolls of the whole screen so far.
long long bbs_scrolls(const bbs_screen& screen);
