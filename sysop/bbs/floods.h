// What the BBS screen counts rather than plays, floods.cpp's: the fill of cells not yet drawn,
// the rows known blank, the run of line ends and the last repeat. The other parts reach them
// through these functions.
#pragma once

#include <vterm.h>

#include <array>
#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>

#include "sysop/bbs/parser.h"
#include "sysop/bbs/wrap.h"

struct bbs_terminal;

namespace bbs {

using cell_set = std::bitset<SCREEN_HEIGHT * SCREEN_WIDTH>;

// An ink of cells not yet drawn: a glyph's bytes for libvterm (none for a blank, erased in the
// pen) and the colour code that sets its pen from a reset.
struct fill_ink {
    std::string glyph, pen;
};
constexpr int MOST_INKS = 16;

struct flood_state {
    // A run of line ends: where it ended, how many scrolls in a row it made, the rows its last
    // scroll moved, and whether the region has scrolled its whole height, so that the rest of
    // the run only counts.
    std::size_t run_end = SIZE_MAX;
    int in_a_row = 0;
    int moved_top = 0, moved_bottom = 0;
    bool settled = false;
    // Rows [from, to) blank in the one pen as of play `plays`: scrolled their whole height one
    // way since anything else was played, or (`all`) the whole screen cleared. Scrolling them
    // again leaves them as they are.
    struct {
        long long plays = -1;
        int from = 0, to = 0;
        long long rows = 0;  // scrolled in a row so far
        bool up = false;
        bool all = false;
    } blank;
    // Cells not yet drawn, each held in one of a few inks whatever libvterm holds there: the
    // glyphs of repeats and the blanks their scrolls and resets leave. Cells written since by
    // libvterm itself are its own. Drawn before anything but glyphs, cursor moves and colour codes
    // is played, or the cells are read: a flood of repeats or resets draws one screen, not one
    // each.
    struct {
        bool active = false;
        cell_set held;
        std::array<unsigned char, SCREEN_HEIGHT * SCREEN_WIDTH> ink{};  // of each held cell
        std::array<fill_ink, MOST_INKS> inks;
        int inks_used = 0;
        bool scrolling = false;  // libvterm scrolls for a repeat that has told its own scrolls
    } fill;
    // The last repeat (ESC[b) played: the plays right after it, the cursor and wrap state it
    // began from, its glyph and count, its scrolls, and whether playing it again leaves the
    // screen as it is: it ended where it began, and scrolled nothing it did not cover again.
    struct {
        long long plays = -1;
        unsigned char glyph = 0;
        VTermPos from{};
        bool pending = false;
        long count = 0;
        long long scrolls = 0;
        bool again_alike = false;
        column_80 watch = column_80::none;  // as it left the column 80 watch
        bool autowrap = true;               // which our tracking holds, not libvterm
    } last_repeat;
};

// A fill waits to be drawn.
inline bool fill_waiting(const bbs_terminal& t);
// libvterm scrolls for a repeat or a run of text lines that counts its own scrolls.
inline bool fill_scrolling(const bbs_terminal& t);
// What the fill holds is covered by what is played next (a reset, a clear): it is dropped.
inline void drop_fill(bbs_terminal& t);
// Whether a blank run or the last repeat was noted as of play `plays`: only then does a play
// that changes nothing need taking back.
inline bool floods_noted_at(const bbs_terminal& t, long long plays);
// The whole screen blank in the one pen, as of now.
void all_blank(bbs_terminal& t);
// Cells [from, to), counted from the top left, written or erased by libvterm itself: the fill no
// longer holds them.
void fill_gives_up(bbs_terminal& t, long from, long to);
// `count` glyphs inserted at `column` of `row`: the fill's cells from there move right with
// libvterm's.
void fill_inserts(bbs_terminal& t, int row, int column, int count);
// `count` cells deleted at `column` of `row`: the fill's cells after them move left with
// libvterm's, and the blanks that come in at the row's end are libvterm's.
void fill_deletes(bbs_terminal& t, int row, int column, int count);
// Cells [from, to) held in the fill as `glyph` (empty: a blank) in the pen `pen` sets.
void fill_put(bbs_terminal& t, long from, long to, const std::string& glyph,
              const std::string& pen);
// Before a scroll of rows [from, to) is played: a fill moves with the whole screen, and is drawn
// first for less. The rows scrolled in are libvterm's.
void fill_scrolls(bbs_terminal& t, int from, int to, long rows, bool up);
// A scroll of rows [from, to) by `rows`, upward when `up`, as a line feed, ESC D, ESC M, ESC[S,
// ESC[T, ESC[L or ESC[M makes it: true when those rows are known blank in the pen, so that it
// leaves them as they are and is only counted, as libvterm would count it.
bool blank_scroll(bbs_terminal& t, int from, int to, long rows, bool up);
// A scroll of those rows played, `plays` being the count before it: once they have scrolled
// their whole height with nothing else played, they are blank.
void note_scroll(bbs_terminal& t, int from, int to, long rows, bool up, long long plays);
// A scroll played unless blank_scroll finds it changes nothing.
void play_scroll(bbs_terminal& t, int from, int to, long rows, bool up, std::string_view bytes);
// A run of CR and LF. Once the region has scrolled its whole height with the cursor at the left
// edge, what is left of the run changes nothing on the screen: it is only counted.
std::size_t play_line_ends(bbs_terminal& t, const unsigned char* bytes, std::size_t size,
                           std::size_t at);
// The fill's glyphs and blanks, drawn in its pen where they stand (insert mode off meanwhile),
// then the pen, the cursor and the mode as they were.
void draw_fill(bbs_terminal& t);
void repeat(bbs_terminal& t, const csi& s);
// An erase of part of a row or of the screen (ESC[K, ESC[X, ESC[J, ESC[1J): the cells it
// erases are libvterm's, a fill holds the rest. An insertion or deletion of cells in a row
// (ESC[@, ESC[P) moves the fill's cells with libvterm's. False for anything else.
bool fill_erase(bbs_terminal& t, const csi& s);
// ESC[2J. Clearing the whole screen also homes the cursor on a PC's ANSI driver and BBS
// terminals (a VT terminal leaves it where it was). A clear with nothing played since the last
// one changes nothing but the cursor.
void clear_screen(bbs_terminal& t, const csi& s);
// Lines of text that scroll the screen one by one, as "x" and a line end over and over: from a
// line end on the last row on, plain glyphs (no control glyph, none reaching column 80), line
// feeds and carriage returns are taken together, and played as one scroll and the rows they
// leave, in the one pen they are written in. Returns the bytes taken; 0 where this is not such
// a run, or a run of two line feeds or fewer.
std::size_t text_lines(bbs_terminal& t, const unsigned char* bytes, std::size_t size,
                       std::size_t at);

}  // namespace bbs
