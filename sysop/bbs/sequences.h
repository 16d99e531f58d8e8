// The BBS screen's control sequences, sequences.cpp's: the modes and the scroll region our
// tracking holds beside libvterm's, the saved cursor, the tab stops owed, the terminal's answers
// and the resets. The other parts read the region and the modes through these functions.
#pragma once

#include <cstddef>
#include <string>

#include "sysop/bbs/bytes.h"
#include "sysop/bbs/parser.h"
#include "sysop/bbs/screen.h"

struct bbs_terminal;

namespace bbs {

struct modes_state {
    bool origin = false;
    bool insert = false;  // insert mode (ESC[4h)
    int top = 0;          // the scroll region's first row, where origin mode counts rows from
    int bottom = SCREEN_HEIGHT;  // and the row after its last
    bbs_position saved{0, 0};
    long long reset_plays = -1;  // the plays right after a reset (ESC c)
    // libvterm's tab stops: some cleared (ESC[g) since they were set as a reset sets them, and
    // owed to a reset since, set once a tab or ESC[g comes.
    bool tab_stops_cleared = false, tab_stops_owed = false;
    bool protection = false;  // ESC["q played: a pen may protect cells, ESC 8 may bring one back
    std::string replies;
    std::string written;  // a sequence written anew for libvterm
};

// The scroll region, rows [top, bottom).
struct region {
    int top, bottom;
};
inline region region_of(const bbs_terminal& t);
inline bool origin_mode(const bbs_terminal& t);
inline bool insert_mode(const bbs_terminal& t);

// Plays values [from, to) of the sequence (or of `values` in place of its own), written anew in
// the terminal's own buffer.
void play_written(bbs_terminal& t, const csi& s, std::size_t from, std::size_t to,
                  const values_of_csi* values = nullptr, play_kind kind = play_kind::draws);
// The colour code that sets libvterm's pen as it is now, from a reset.
std::string pen_sgr(const bbs_terminal& t);
// A cursor position as libvterm takes it: in origin mode, from the scroll region's first row.
std::string cursor_to(const bbs_terminal& t, int row, int column);
void play_csi(bbs_terminal& t, const csi& s);
// Before a tab, ESC[I, ESC[Z or ESC[g is played: the tab stops a reset owes are set.
void tab_stops_due(bbs_terminal& t);
void play_escape(bbs_terminal& t, unsigned char c);
// The terminal's answers to the door's queries since the last call.
std::string take_replies(bbs_terminal& t);

}  // namespace bbs
