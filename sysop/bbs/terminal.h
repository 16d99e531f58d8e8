// The state a BBS screen keeps between bytes, shared by the files that play them: the parser,
// the wrap tracking, the floods counted rather than played, the sequences and libvterm's screen.
#pragma once

#include <vterm.h>

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sysop/bbs/parser.h"
#include "sysop/bbs/screen.h"

namespace bbs {

constexpr int MOST_REPEATS = SCREEN_HEIGHT * SCREEN_WIDTH;

// Glyphs other than printable ASCII travel as code points U+0100 to U+01FF, one cell each: in
// UTF-8 mode libvterm would take 0x80-0x9F as C1 controls, and it drops the C0 ones. Below the
// first combining character (U+0300) its width and combining lookups end at their first test,
// and each takes two bytes of UTF-8.
constexpr uint32_t GLYPH_BASE = 0x100;
constexpr unsigned char ESC = 0x1b, BEL = 0x07, BS = 0x08, TAB = 0x09, LF = 0x0a, CR = 0x0d;

// What a caller's terminal answers: a VT101 with no options, and "in order".
constexpr std::string_view DEVICE_ATTRIBUTES = "\x1b[?1;0c";
constexpr std::string_view STATUS_GOOD = "\x1b[0n";
constexpr std::string_view WRAP_OFF = "\x1b[?7l";  // libvterm's wrapping, replaced by ours
constexpr unsigned ALL_ROWS = (1u << SCREEN_HEIGHT) - 1;

// The bytes every glyph and line end passes, defined here so that each file's loops inline them.
inline bool control_glyph(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }
inline bool line_end(unsigned char byte) { return byte == CR || byte == LF; }
inline bool glyph_byte(unsigned char c) {
    return c != 0 && c != ESC && c != BEL && c != BS && c != TAB && c != LF && c != CR;
}

// After a glyph in column 80 the two wrap rules stand apart until an absolute move: what is
// drawn meanwhile lands on different cells.
enum class column_80 { none, waiting, apart };

// What a play does to libvterm's cells: anything (`draws`), nothing (`moves`: the cursor only,
// `pen`: a colour code, `modes`: a mode, the scroll region or the tab stops), or writes glyphs
// from the cursor on (`glyphs`), which a fill not yet drawn leaves to play as they come.
enum class play_kind { draws, moves, pen, modes, glyphs };

using cell_set = std::bitset<SCREEN_HEIGHT * SCREEN_WIDTH>;

// An ink of cells not yet drawn: a glyph's bytes for libvterm (none for a blank, erased in the
// pen) and the colour code that sets its pen from a reset.
struct fill_ink {
    std::string glyph, pen;
};
constexpr int MOST_INKS = 16;

}  // namespace bbs

struct bbs_terminal {
    VTerm* vt = nullptr;
    VTermState* state = nullptr;
    VTermScreen* vscreen = nullptr;
    wrap_rule rule = wrap_rule::at_once;
    bool ice = false;
    bbs_watcher watcher = nullptr;
    void* watcher_user = nullptr;
    std::size_t fed = 0;       // offset of the next byte fed
    std::size_t token_at = 0;  // offset of what is being played

    bbs::parse_state parse = bbs::parse_state::ground;
    std::string sequence;  // after ESC [ (bounded)
    bool too_long = false;
    std::size_t sequence_at = 0;

    bool autowrap = true;
    bool pending_wrap = false;  // deferred: a glyph went into column 80
    bool origin = false;
    int top = 0;  // the scroll region's first row, where origin mode counts rows from
    int bottom = SCREEN_HEIGHT;  // and the row after its last
    bbs_position saved{0, 0};
    bool have_glyph = false;
    unsigned char last_glyph = ' ';

    bbs::column_80 wrap_watch = bbs::column_80::none;
    const char* apart_by = "";
    std::size_t column_80_at = 0;  // the glyph in column 80: its offset and row
    int column_80_row = 0;

    long long scrolls = 0;  // of the whole screen
    long long moves = 0;    // of any region upward, for the line feed run
    int moved_top = 0, moved_bottom = 0;
    // A run of line ends: where it ended, how many scrolls in a row it made, and whether the
    // region has scrolled its whole height, so that the rest of the run only counts.
    std::size_t run_end = SIZE_MAX;
    int in_a_row = 0;
    bool settled = false;

    // What libvterm was given: a count of plays, so that "nothing since" is one comparison. A
    // colour code that leaves the pen as it was is no play.
    long long plays = 0;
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
    long long reset_plays = -1;  // the plays right after a reset (ESC c)
    bool insert = false;         // insert mode (ESC[4h)
    // libvterm's tab stops: some cleared (ESC[g) since they were set as a reset sets them, and
    // owed to a reset since, set once a tab or ESC[g comes.
    bool tab_stops_cleared = false, tab_stops_owed = false;
    bool protection = false;  // ESC["q played: a pen may protect cells, ESC 8 may bring one back
    // Cells not yet drawn, each held in one of a few inks whatever libvterm holds there: the
    // glyphs of repeats and the blanks their scrolls and resets leave. Cells written since by
    // libvterm itself are its own. Drawn before anything but glyphs, cursor moves and colour codes
    // is played, or the cells are read: a flood of repeats or resets draws one screen, not one
    // each.
    struct {
        bool active = false;
        bbs::cell_set held;
        std::array<unsigned char, SCREEN_HEIGHT * SCREEN_WIDTH> ink{};  // of each held cell
        std::array<bbs::fill_ink, bbs::MOST_INKS> inks;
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
        bbs::column_80 watch = bbs::column_80::none;  // as it left the column 80 watch
        bool autowrap = true;                         // which our tracking holds, not libvterm
    } last_repeat;
    int moved_right = 0;  // no cells: the columns of glyphs not yet played, as a cursor move
    std::string replies;
    std::string out;  // bytes for libvterm, built per token
    mutable bbs_grid cells{};
    mutable unsigned dirty = bbs::ALL_ROWS;
};

namespace bbs {

// bbs_screen.cpp: libvterm's screen
void tell_at(bbs_terminal& t, bbs_event_kind kind, std::size_t at, bbs_position where, int count,
             const char* what, unsigned char glyph = 0);
VTermPos cursor_of(const bbs_terminal& t);
void tell(bbs_terminal& t, bbs_event_kind kind, std::size_t at, int count, const char* what);
void changed(bbs_terminal& t, const char* what);
void play(bbs_terminal& t, std::string_view bytes, play_kind kind = play_kind::draws);
// A play that moves the cursor and nothing else: no play as far as the cells and the pen go.
void play_move(bbs_terminal& t, std::string_view bytes);

// bbs_wrap.cpp: glyphs and wrapping
// Column 80 watch, by what the next token does.
void watch_glyph(bbs_terminal& t);
void watch_move(bbs_terminal& t, const char* what);
// An erase or insertion: a move (the cursor stands apart) and drawing at once.
void watch_draw(bbs_terminal& t, const char* what);
void watch_absolute(bbs_terminal& t);
// Writes a glyph's bytes for libvterm at `out` (room for 2); returns the end.
char* add_glyph(char* out, unsigned char byte);
// Glyphs in a row, each one cell, wrapped by the terminal's rule.
void put_glyphs(bbs_terminal& t, const unsigned char* bytes, std::size_t count, std::size_t at);

// bbs_floods.cpp: what is counted rather than played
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

// bbs_sequences.cpp: control sequences
// Plays values [from, to) of the sequence (or of `values` in place of its own), written anew in
// the terminal's own buffer.
void play_written(bbs_terminal& t, const csi& s, std::size_t from, std::size_t to,
                  const values_of_csi* values = nullptr, play_kind kind = play_kind::draws);
std::string cursor_sequence(int row, int column);
// The colour code that sets libvterm's pen as it is now, from a reset.
std::string pen_sgr(const bbs_terminal& t);
// A cursor position as libvterm takes it: in origin mode, from the scroll region's first row.
std::string cursor_to(const bbs_terminal& t, int row, int column);
void play_csi(bbs_terminal& t, csi& s);
// Before a tab, ESC[I, ESC[Z or ESC[g is played: the tab stops a reset owes are set.
void tab_stops_due(bbs_terminal& t);
void play_escape(bbs_terminal& t, unsigned char c);

}  // namespace bbs
