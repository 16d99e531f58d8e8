// The BBS screen: our own parser takes every byte first and hands libvterm only sound, bounded
// sequences (libvterm 0.1.4 overruns its arguments past 16, loops on a repeat of nothing and
// reads ESC[s as margins). Wrapping is ours too, under either rule, with libvterm's own off.
// What would change nothing is counted, not played, and repeats wait as cells to draw, so that
// a flood of any of them costs about what a flood of line feeds does.
#include "sysop/bbs_screen.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>

#include "sysop/decimal.h"
#include "sysop/palette.h"
#include "sysop/utf8.h"

namespace {

constexpr int MOST_PARAMETERS = 16;  // libvterm's own bound
constexpr long LARGEST_VALUE = 65535;
constexpr std::size_t LONGEST_SEQUENCE = 64;  // bytes after ESC [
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

// The changes that name a bound, worded from the bound itself; built once, as events keep
// their text's address.
enum cut_text { SGR_IN_PIECES, REPEATS_CUT, PARAMETERS_CUT, VALUE_CUT, CUT_TEXTS };

std::array<std::string, CUT_TEXTS> cut_texts() {
    const std::string most = std::to_string(MOST_PARAMETERS);
    const std::string largest = std::to_string(LARGEST_VALUE);
    return {"more than " + most +
                " parameters in a colour code, which some terminals cannot take; played in "
                "pieces of " +
                most,
            "a repeat of more than a screen's cells; repeated " + std::to_string(MOST_REPEATS) +
                " times",
            "more than " + most + " parameters, which some terminals cannot take; the first " +
                most + " kept",
            "a number over " + largest + " in a sequence; taken as " + largest};
}

const char* text_of(cut_text which) {
    static const std::array<std::string, CUT_TEXTS> texts = cut_texts();
    return texts[which].c_str();
}

enum class parse_state { ground, escape, escape_more, csi, string, string_escape };

// After a glyph in column 80 the two wrap rules stand apart until an absolute move: what is
// drawn meanwhile lands on different cells.
enum class column_80 { none, waiting, apart };

}  // namespace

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

    parse_state parse = parse_state::ground;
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

    column_80 wrap_watch = column_80::none;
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
    // A repeat that covered the whole screen, not yet drawn: its `cells` hold `glyph` and its
    // `blanks` a blank, in the pen `pen` sets, whatever libvterm holds there. Glyphs written since
    // are libvterm's own. Drawn before anything but glyphs, cursor moves and colour codes is
    // played, or the cells are read: a flood of such repeats draws one screen, not one each.
    struct {
        bool active = false;
        std::string glyph;  // its bytes for libvterm
        std::string pen;    // the colour code that sets its pen
        std::bitset<SCREEN_HEIGHT * SCREEN_WIDTH> cells, blanks;
        bool scrolling = false;  // libvterm scrolls for a repeat that has told its own scrolls
    } fill;

    // The last repeat (ESC[b) played: the plays right after it, the cursor and wrap state it
    // began from, its glyph and count, its scrolls, and whether it ended where it began.
    struct {
        long long plays = -1;
        unsigned char glyph = 0;
        VTermPos from{};
        bool pending = false;
        long count = 0;
        long long scrolls = 0;
        bool back_where_it_began = false;
        column_80 watch = column_80::none;  // as it left the column 80 watch
        bool autowrap = true;               // which our tracking holds, not libvterm
    } last_repeat;
    int moved_right = 0;  // no cells: the columns of glyphs not yet played, as a cursor move
    std::string replies;
    std::string out;  // bytes for libvterm, built per token
    mutable bbs_grid cells{};
    mutable unsigned dirty = ALL_ROWS;
};

namespace {

void tell_at(bbs_terminal& t, bbs_event_kind kind, std::size_t at, bbs_position where, int count,
             const char* what, unsigned char glyph = 0) {
    if (t.watcher) t.watcher({kind, at, where, count, what, glyph}, t.watcher_user);
}

// Adds moved_right, columns that play has yet to send to libvterm, and stops at the last column:
// column 78 with 5 pending gives 79.
VTermPos cursor_of(const bbs_terminal& t) {
    VTermPos pos{};
    vterm_state_get_cursorpos(t.state, &pos);
    pos.col = std::min(pos.col + t.moved_right, SCREEN_WIDTH - 1);
    return pos;
}

void tell(bbs_terminal& t, bbs_event_kind kind, std::size_t at, int count, const char* what) {
    if (!t.watcher) return;
    const VTermPos pos = cursor_of(t);
    tell_at(t, kind, at, {pos.row, pos.col}, count, what);
}

// Told at the offset of the sequence's ESC, not of the byte that ended or broke it.
void changed(bbs_terminal& t, const char* what) {
    tell(t, bbs_event_kind::changed, t.sequence_at, 0, what);
}

// What a play does to libvterm's cells: anything (`draws`), nothing (`moves`: the cursor only,
// `pen`: a colour code), or writes glyphs from the cursor on (`glyphs`), which a fill not yet
// drawn leaves to play as they come.
enum class play_kind { draws, moves, pen, glyphs };

void draw_fill(bbs_terminal& t);

void play(bbs_terminal& t, std::string_view bytes, play_kind kind = play_kind::draws) {
    if (t.fill.active && kind == play_kind::draws) draw_fill(t);
    ++t.plays;
    if (t.moved_right > 0) {  // the glyphs of a screen with no cells, as one move
        char move[16] = "\x1b[";
        const auto end = std::to_chars(move + 2, move + sizeof move - 1, t.moved_right).ptr;
        *end = 'C';
        t.moved_right = 0;
        vterm_input_write(t.vt, move, static_cast<std::size_t>(end + 1 - move));
    }
    vterm_input_write(t.vt, bytes.data(), bytes.size());
}

// A play that moves the cursor and nothing else: no play as far as the cells and the pen go.
void play_move(bbs_terminal& t, std::string_view bytes) {
    play(t, bytes, play_kind::moves);
    --t.plays;
}

using cell_set = std::bitset<SCREEN_HEIGHT * SCREEN_WIDTH>;

// The cells [from, to), counted from the top left.
cell_set cells_between(long from, long to) {
    cell_set all;
    all.set();
    if (to <= from) return {};
    return (all >> static_cast<std::size_t>(SCREEN_HEIGHT * SCREEN_WIDTH - (to - from)))
           << static_cast<std::size_t>(from);
}

// Cells [from, to) written or erased by libvterm itself: a fill no longer holds them.
void fill_gives_up(bbs_terminal& t, long from, long to) {
    const cell_set kept = ~cells_between(from, to);
    t.fill.cells &= kept;
    t.fill.blanks &= kept;
}

// Before a scroll of rows [from, to) is played: a fill moves with the whole screen, and is drawn
// first for less. The rows scrolled in are libvterm's.
void fill_scrolls(bbs_terminal& t, int from, int to, long rows, bool up) {
    if (!t.fill.active) return;
    if (from != 0 || to != SCREEN_HEIGHT) return draw_fill(t);
    const std::size_t by =
        static_cast<std::size_t>(std::min<long>(rows, SCREEN_HEIGHT) * SCREEN_WIDTH);
    if (up) {
        t.fill.cells >>= by;
        t.fill.blanks >>= by;
    } else {
        t.fill.cells <<= by;
        t.fill.blanks <<= by;
    }
}

// A scroll of rows [from, to) by `rows`, upward when `up`, as a line feed, ESC D, ESC M, ESC[S,
// ESC[T, ESC[L or ESC[M makes it: true when those rows are known blank in the pen, so that it
// leaves them as they are and is only counted, as libvterm would count it.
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

// A scroll of those rows played, `plays` being the count before it: once they have scrolled
// their whole height with nothing else played, they are blank.
void note_scroll(bbs_terminal& t, int from, int to, long rows, bool up, long long plays) {
    auto& b = t.blank;
    const bool going_on = b.plays == plays && !b.all && b.from == from && b.to == to && b.up == up;
    b = {t.plays, from, to, (going_on ? b.rows : 0) + rows, up, false};
}

// A scroll played unless blank_scroll finds it changes nothing.
void play_scroll(bbs_terminal& t, int from, int to, long rows, bool up, std::string_view bytes) {
    if (blank_scroll(t, from, to, rows, up)) return;
    const long long plays = t.plays;
    fill_scrolls(t, from, to, rows, up);
    play(t, bytes, play_kind::glyphs);
    note_scroll(t, from, to, rows, up, plays);
}

// Sets one bit per row, the end row excluded: rows 3 to 5 set bits 3 and 4. refresh clears them.
int on_damage(VTermRect rect, void* user) {
    auto& t = *static_cast<bbs_terminal*>(user);
    for (int r = std::max(rect.start_row, 0); r < std::min(rect.end_row, SCREEN_HEIGHT); ++r)
        t.dirty |= 1u << r;
    return 1;
}

// Counts upward, full-width moves. When 24 rows scroll by one, dest is rows 0-23 and src 1-24, so
// `up` is 1, and src ending at the last row shows that the whole screen moved.
int on_moverect(VTermRect dest, VTermRect src, void* user) {
    auto& t = *static_cast<bbs_terminal*>(user);
    on_damage(dest, user);
    const int up = src.start_row - dest.start_row;
    if (up > 0 && dest.start_col == 0 && dest.end_col == SCREEN_WIDTH) {
        ++t.moves;
        t.moved_top = dest.start_row;
        // Taken from src, so the noted range includes the rows left empty at the bottom.
        t.moved_bottom = src.end_row;
        if (dest.start_row == 0 && src.end_row == SCREEN_HEIGHT && !t.fill.scrolling) {
            t.scrolls += up;
            tell(t, bbs_event_kind::scrolled, t.token_at, up, "");
        }
    }
    return 1;
}

// A screen with no cells: the state layer's scroll, told as the move of rows it would make
// (libvterm moves no rows when the scroll is the region's whole height or more).
int on_scrollrect(VTermRect rect, int downward, int rightward, void* user) {
    if (rightward != 0 || downward <= 0 || downward >= rect.end_row - rect.start_row) return 1;
    VTermRect dest = rect, src = rect;
    dest.end_row -= downward;
    src.start_row += downward;
    return on_moverect(dest, src, user);
}

// Drops what libvterm would answer by itself; the door's replies are built by `answer` into
// t.replies.
void discard_output(const char*, size_t, void*) {}

// Column 80 watch, by what the next token does.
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

// An erase or insertion: a move (the cursor stands apart) and drawing at once.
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

// Writes a glyph's bytes for libvterm at `out` (room for 2); returns the end.
char* add_glyph(char* out, unsigned char byte) {
    return utf8_put(byte >= 0x20 && byte < 0x7f ? byte : GLYPH_BASE + byte, out);
}

bool control_glyph(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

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

// `count` glyphs written from the cursor on: the cells they reach no longer hold a fill's glyph.
void play_glyphs(bbs_terminal& t, std::string_view bytes, std::size_t count) {
    if (t.fill.active && t.insert) draw_fill(t);  // inserted glyphs move the cells after them
    if (t.fill.active) {
        const VTermPos at = cursor_of(t);
        const int end = std::min(at.col + static_cast<int>(count), SCREEN_WIDTH);
        for (int c = at.col; c < end; ++c) {
            t.fill.cells.reset(at.row * SCREEN_WIDTH + c);
            t.fill.blanks.reset(at.row * SCREEN_WIDTH + c);
        }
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

// Glyphs in a row, each one cell, wrapped by the terminal's rule.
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
                t,
                std::string_view(t.out.data(), static_cast<std::size_t>(glyphs_end - t.out.data())),
                drawn);
        else
            t.moved_right =
                static_cast<int>(std::min<std::size_t>(t.moved_right + run, SCREEN_WIDTH));
        t.have_glyph = true;
        t.last_glyph = bytes[run - 1];
        if (t.autowrap && run == room) {
            t.wrap_watch = column_80::waiting;
            t.column_80_at = at + run - 1;
            t.column_80_row = cursor_of(t).row;
            t.token_at = at + run - 1;
            if (t.rule == wrap_rule::at_once)
                play_line_wrap(t);
            else
                t.pending_wrap = true;
        }
        bytes += run;
        at += run;
        count -= run;
    }
}

bool line_end(unsigned char byte) { return byte == CR || byte == LF; }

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

// A run of CR and LF. Once the region has scrolled its whole height with the cursor at the left
// edge, what is left of the run changes nothing on the screen: it is only counted.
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

// ---- control sequences -----------------------------------------------------------------------

// A sequence's values, held in place: a sequence is at most LONGEST_SEQUENCE bytes, so it has
// at most one value more than that, and none of them costs an allocation.
struct values_of_csi {
    std::array<long, LONGEST_SEQUENCE + 1> held;  // [0, count) set
    std::size_t count = 0;
    void push_back(long v) { held[count++] = v; }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    void resize(std::size_t n) { count = std::min(n, count); }
    long operator[](std::size_t i) const { return held[i]; }
    const long* begin() const { return held.data(); }
    const long* end() const { return held.data() + count; }
};

struct csi {
    char leader = 0;
    values_of_csi values;  // -1: left out
    std::string between;   // intermediate bytes (at most 2, within the string's own room)
    char final = 0;
};

long value_or(const csi& s, std::size_t i, long otherwise) {
    return i < s.values.size() && s.values[i] > 0 ? s.values[i] : otherwise;
}

// Plays values [from, to) of the sequence (or of `values` in place of its own), written anew in
// the terminal's own buffer.
void play_written(bbs_terminal& t, const csi& s, std::size_t from, std::size_t to,
                  const values_of_csi* values = nullptr, play_kind kind = play_kind::draws) {
    const values_of_csi& v = values ? *values : s.values;
    std::string& out = t.out;
    out.assign("\x1b[");
    if (s.leader) out += s.leader;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out += ';';
        if (v[i] >= 0) add_number(out, v[i]);
    }
    out += s.between;
    out += s.final;
    play(t, out, kind);
}

void reset_tracking(bbs_terminal& t) {
    t.autowrap = true;
    t.pending_wrap = false;
    t.origin = false;
    t.insert = false;
    t.top = 0;
    t.bottom = SCREEN_HEIGHT;
    t.wrap_watch = column_80::none;
}

std::string cursor_sequence(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// A colour code's value for a colour of the pen, as SGR writes it; empty for the default.
std::string colour_value(const VTermColor& c, bool background) {
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return "";
    const int base = background ? 40 : 30;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return c.indexed.idx < 8 ? std::to_string(base + c.indexed.idx)
               : c.indexed.idx < 16
                   ? std::to_string(base + 60 + c.indexed.idx - 8)
                   : std::to_string(base + 8) + ";5;" + std::to_string(c.indexed.idx);
    return std::to_string(base + 8) + ";2;" + std::to_string(c.rgb.red) + ";" +
           std::to_string(c.rgb.green) + ";" + std::to_string(c.rgb.blue);
}

// The colour code that sets libvterm's pen as it is now, from a reset.
std::string pen_sgr(const bbs_terminal& t) {
    std::string out = "\x1b[0";
    const auto value = [&t](VTermAttr a) {
        VTermValue v{};
        vterm_state_get_penattr(t.state, a, &v);
        return v;
    };
    const auto add = [&out](const std::string& v) {
        if (!v.empty()) out += ";" + v;
    };
    if (value(VTERM_ATTR_BOLD).boolean) add("1");
    if (value(VTERM_ATTR_ITALIC).boolean) add("3");
    const int underline = value(VTERM_ATTR_UNDERLINE).number;
    if (underline > 0) add(underline == 2 ? "21" : "4");
    if (value(VTERM_ATTR_BLINK).boolean) add("5");
    if (value(VTERM_ATTR_REVERSE).boolean) add("7");
    if (value(VTERM_ATTR_STRIKE).boolean) add("9");
    const int font = value(VTERM_ATTR_FONT).number;
    if (font > 0) add(std::to_string(10 + font));
    add(colour_value(value(VTERM_ATTR_FOREGROUND).color, false));
    add(colour_value(value(VTERM_ATTR_BACKGROUND).color, true));
    return out + "m";
}

// A cursor position as libvterm takes it: in origin mode, from the scroll region's first row.
std::string cursor_to(const bbs_terminal& t, int row, int column) {
    return cursor_sequence(row + 1 - (t.origin ? t.top : 0), column + 1);
}

// The fill's glyphs and blanks, drawn in its pen where they stand (insert mode off meanwhile),
// then the pen, the cursor and the mode as they were.
void draw_fill(bbs_terminal& t) {
    t.fill.active = false;
    const VTermPos at = cursor_of(t);
    const auto& f = t.fill;
    const auto holds = [](const auto& set, int r, int c) {
        return c < SCREEN_WIDTH && set.test(static_cast<std::size_t>(r * SCREEN_WIDTH + c));
    };
    std::string out = (t.insert ? "\x1b[4l" : "") + f.pen;
    for (int r = 0; r < SCREEN_HEIGHT; ++r)
        for (int c = 0; c < SCREEN_WIDTH;) {
            if (!holds(f.cells, r, c) && !holds(f.blanks, r, c)) {
                ++c;
                continue;
            }
            out += cursor_to(t, r, c);
            int blanks = 0;
            for (; holds(f.blanks, r, c); ++c) ++blanks;
            if (blanks > 0) {  // erased in the pen; the cursor stays
                out += "\x1b[" + std::to_string(blanks) + "X";
                continue;
            }
            for (; holds(f.cells, r, c); ++c) out += f.glyph;
        }
    out += pen_sgr(t) + cursor_to(t, at.row, at.col) + (t.insert ? "\x1b[4h" : "");
    play(t, out, play_kind::glyphs);
}

// Where a repeat of `count` glyphs from `from` takes the cursor, within the scroll region and
// under the screen's wrap rule, with wrapping on: places as runs of cells from the region's first
// row, past its last once it scrolls.
struct repeat_path {
    long start, last;  // of the first and last glyph
    long scrolls;      // of the region
    long filled;       // at the end the region's first `filled` cells hold the glyph
    int row, column;   // of the cursor at the end
    bool full_row;     // the last glyph is in column 80
};

bool repeat_path_of(const bbs_terminal& t, long count, VTermPos from, repeat_path& p) {
    if (!t.autowrap || from.row < t.top || from.row >= t.bottom) return false;
    const bool at_once = t.rule == wrap_rule::at_once;
    const long height = t.bottom - t.top;
    // Waiting to wrap, the first glyph goes to the next row's start.
    p.start = t.pending_wrap ? (from.row - t.top + 1) * SCREEN_WIDTH
                             : (from.row - t.top) * SCREEN_WIDTH + from.col;
    p.last = p.start + count - 1;
    p.full_row = p.last % SCREEN_WIDTH == SCREEN_WIDTH - 1;
    // At once a full row wraps right away; later, the cursor waits in column 80.
    const long scrolled_to = at_once ? p.last + 1 : p.last;
    const long end = at_once || !p.full_row ? p.last + 1 : p.last;
    p.scrolls = std::max(0L, scrolled_to / SCREEN_WIDTH - (height - 1));
    p.filled =
        (height - 1) * SCREEN_WIDTH + (at_once && p.full_row ? 0 : p.last % SCREEN_WIDTH + 1);
    p.row = t.top + static_cast<int>(std::min(end / SCREEN_WIDTH, height - 1));
    p.column = static_cast<int>(end % SCREEN_WIDTH);
    return true;
}

// What a repeat along its path tells and leaves for the wrap watch, as its glyphs would.
void tell_repeat(bbs_terminal& t, long count, const repeat_path& p) {
    const long height = t.bottom - t.top;
    const auto row_of = [&](long place) {
        return t.top + static_cast<int>(std::min(place / SCREEN_WIDTH, height - 1));
    };
    watch_glyph(t);
    t.pending_wrap = false;
    // The control glyphs, one event for each row they are written on.
    for (long k = 0; t.watcher && control_glyph(t.last_glyph) && k < count;) {
        const long place = p.start + k;
        const long on_row = row_of(place) < t.bottom - 1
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
        const long first = height * SCREEN_WIDTH - (t.rule == wrap_rule::at_once ? 1 : 0) - p.start;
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

// A repeat kept as a fill (see bbs_terminal), drawn once its cells are wanted. One that scrolls
// its region and covers every cell of it that it does not scroll in blank leaves nothing of the
// region as it was; insert mode changes nothing there, as each glyph but the last row's pushes
// what it moves past the row's end. Any other, outside insert mode, adds its cells to the fill
// (drawn first when its glyph or pen differs), and scrolls the fill with the whole screen.
bool fill_repeat(bbs_terminal& t, long count, VTermPos from) {
    repeat_path p;
    if (!t.vscreen || !repeat_path_of(t, count, from, p)) return false;
    const bool covers = p.scrolls >= 1 && count >= p.filled;
    const bool whole_screen = t.top == 0 && t.bottom == SCREEN_HEIGHT;
    if (!covers && (t.insert || (p.scrolls > 0 && !whole_screen))) return false;
    char bytes[2];
    const std::string glyph(bytes, add_glyph(bytes, t.last_glyph)), pen = pen_sgr(t);
    const long first = long{t.top} * SCREEN_WIDTH, end = long{t.bottom} * SCREEN_WIDTH;
    if (t.fill.active &&
        (covers ? ((t.fill.cells | t.fill.blanks) & ~cells_between(first, end)).any()
                : t.fill.glyph != glyph || t.fill.pen != pen))
        draw_fill(t);  // what it holds that this one does not cover stays
    if (!t.fill.active) t.fill.cells.reset(), t.fill.blanks.reset();
    tell_repeat(t, count, p);
    if (covers) {
        t.fill.cells = cells_between(first, first + p.filled);
        t.fill.blanks = cells_between(first + p.filled, end);
    } else {
        if (p.scrolls > 0) {
            const long long plays = t.plays;
            fill_scrolls(t, 0, SCREEN_HEIGHT, p.scrolls, true);
            t.fill.scrolling = true;
            play(t, "\x1b[" + std::to_string(std::min<long>(p.scrolls, SCREEN_HEIGHT)) + "S",
                 play_kind::glyphs);
            t.fill.scrolling = false;
            t.plays = plays;  // one play with the glyphs' own
        }
        // Each glyph ends where it was written, moved up by the scrolls that came after it.
        const long shift = p.scrolls * SCREEN_WIDTH;
        const cell_set written =
            cells_between(first + std::max(0L, p.start - shift), first + p.last + 1 - shift);
        t.fill.cells |= written;
        t.fill.blanks &= ~written;
    }
    t.fill.glyph = glyph;
    t.fill.pen = pen;
    t.fill.active = true;
    play(t, cursor_to(t, p.row, p.column), play_kind::glyphs);
    return true;
}

// libvterm's pen: every attribute it keeps, colours as their type and values.
using pen = std::array<long, VTERM_N_ATTRS>;

pen pen_of(const bbs_terminal& t) {
    pen p{};
    for (int a = VTERM_ATTR_BOLD; a < VTERM_N_ATTRS; ++a) {
        VTermValue v{};
        vterm_state_get_penattr(t.state, static_cast<VTermAttr>(a), &v);
        if (a == VTERM_ATTR_FOREGROUND || a == VTERM_ATTR_BACKGROUND)
            p[a] = VTERM_COLOR_IS_INDEXED(&v.color)
                       ? long{v.color.type} << 24 | v.color.indexed.idx
                       : long{v.color.type} << 24 | long{v.color.rgb.red} << 16 |
                             long{v.color.rgb.green} << 8 | v.color.rgb.blue;
        else
            p[a] = v.number;
    }
    return p;
}

// SGR: 38 and 48 (with their 2 or 4 values) are dropped, blink told, and the rest played in
// pieces of at most 16 values.
void play_sgr(bbs_terminal& t, const csi& s) {
    if (s.values.size() > MOST_PARAMETERS) changed(t, text_of(SGR_IN_PIECES));
    values_of_csi kept;
    for (std::size_t i = 0; i < s.values.size(); ++i) {
        const long v = s.values[i];
        if (v == 38 || v == 48) {
            tell(t, bbs_event_kind::deep_colour, t.sequence_at, 0, "");
            const long how = i + 1 < s.values.size() ? s.values[i + 1] : -1;
            i += how == 5 ? 2 : how == 2 ? 4 : 1;
            continue;
        }
        if (v == 5 || v == 6) tell(t, bbs_event_kind::blink, t.sequence_at, 0, "");
        kept.push_back(v);
    }
    if (s.values.empty()) kept.push_back(-1);
    if (kept.empty() || !t.vscreen) return;  // with no cells, colours change nothing
    const pen before = pen_of(t);
    const long long plays = t.plays;
    for (std::size_t from = 0; from < kept.size(); from += MOST_PARAMETERS)
        play_written(t, s, from, std::min(kept.size(), from + MOST_PARAMETERS), &kept,
                     play_kind::pen);
    if (pen_of(t) == before) t.plays = plays;  // the pen is as it was: nothing has changed
}

void play_region(bbs_terminal& t, const csi& s) {
    if (t.fill.active) draw_fill(t);  // by the region it was made in
    int top = static_cast<int>(value_or(s, 0, 1)) - 1;
    int bottom = static_cast<int>(std::min<long>(value_or(s, 1, SCREEN_HEIGHT), SCREEN_HEIGHT));
    top = std::min(top, SCREEN_HEIGHT);
    if (bottom <= top) top = 0, bottom = SCREEN_HEIGHT;
    t.top = top;
    t.bottom = bottom;
    play(t, top == 0 && bottom == SCREEN_HEIGHT
                ? std::string("\x1b[r")
                : "\x1b[" + std::to_string(top + 1) + ";" + std::to_string(bottom) + "r");
    watch_absolute(t);
}

void restore_cursor(bbs_terminal& t) {
    int row = t.saved.row;
    if (t.origin) row = std::max(row - t.top, 0);
    play_move(t, cursor_sequence(row + 1, t.saved.column + 1));
    watch_absolute(t);
}

void answer(bbs_terminal& t, const csi& s) {
    if (s.final == 'c' && value_or(s, 0, 0) == 0) t.replies += DEVICE_ATTRIBUTES;
    if (s.final == 'n' && value_or(s, 0, 0) == 5) t.replies += STATUS_GOOD;
    if (s.final == 'n' && value_or(s, 0, 0) == 6) {
        const VTermPos pos = cursor_of(t);
        t.replies +=
            "\x1b[" + std::to_string(pos.row + 1) + ";" + std::to_string(pos.col + 1) + "R";
    }
}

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
    // The same repeat, with nothing played since one that began here and ended here (a colour
    // code that changes nothing may come between): every cell it reaches it writes with the same
    // glyph in the same colours, and what it scrolls it scrolls off, so it leaves the screen as
    // that one did. Only its scrolls are counted: a flood of repeats costs no more than a flood
    // of line feeds.
    // (Of a control glyph it is played again, for its glyphs are told.)
    if (last.back_where_it_began && last.plays == t.plays && last.glyph == t.last_glyph &&
        !control_glyph(t.last_glyph) && last.count == count && last.from.row == from.row &&
        last.from.col == from.col && last.pending == pending && last.watch == t.wrap_watch &&
        last.autowrap == t.autowrap) {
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
    last = {t.plays,
            t.last_glyph,
            from,
            pending,
            count,
            t.scrolls - scrolls_before,
            to.row == from.row && to.col == from.col && t.pending_wrap == pending,
            t.wrap_watch,
            t.autowrap};
}

// The DEC private modes that take the whole screen from under the art: a terminal that has them
// shows another screen, another size or another way of reading what follows.
struct screen_mode {
    long mode;
    char final;  // the one that acts ('h' or 'l'); 0: both
    const char* what;
};

constexpr screen_mode SCREEN_MODES[] = {
    // mode  acts on  what it is
    {2, 'l', "VT52 mode (ESC[?2l), in which ANSI sequences are no longer read"},
    {3, 0, "the column mode (ESC[?3h, ESC[?3l), which clears the screen to 132 or 80 columns"},
    {5, 'h', "reverse video of the whole screen (ESC[?5h)"},
    {47, 0, "the alternate screen (ESC[?47h, ESC[?47l), which hides the screen"},
    {1047, 0, "the alternate screen (ESC[?1047h, ESC[?1047l), which hides the screen"},
    {1049, 0, "the alternate screen (ESC[?1049h, ESC[?1049l), which hides the screen"},
};

const screen_mode* screen_mode_of(long mode, char final) {
    for (const screen_mode& m : SCREEN_MODES)
        if (m.mode == mode && (m.final == 0 || m.final == final)) return &m;
    return nullptr;
}

// DEC private modes: wrapping is ours, margins left and right are not a BBS terminal's, and no
// mode may take the screen away.
void play_private_mode(bbs_terminal& t, csi s) {
    if (t.fill.active) draw_fill(t);  // by the origin mode it was made in
    const bool set = s.final == 'h';
    values_of_csi passed;
    for (long v : s.values) {
        if (const screen_mode* m = screen_mode_of(v, s.final)) {
            tell(t, bbs_event_kind::screen_mode, t.sequence_at, 0, m->what);
        } else if (v == 7) {
            t.autowrap = set;
            t.pending_wrap = false;
        } else if (v == 69) {
            changed(t, "left and right margins (ESC[?69h), which BBS terminals lack; left out");
        } else {
            if (v == 6) t.origin = set;
            passed.push_back(v);
        }
    }
    if (std::find(passed.begin(), passed.end(), 6) != passed.end()) watch_absolute(t);
    if (passed.empty()) return;
    s.values = passed;
    play_written(t, s, 0, passed.size());
}

bool in(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// An erase of part of a row or of the screen (ESC[K, ESC[X, ESC[J, ESC[1J): the cells it
// erases are libvterm's, a fill holds the rest. False for anything else.
bool fill_erase(bbs_terminal& t, const csi& s) {
    if (!t.fill.active || (s.final != 'K' && s.final != 'X' && s.final != 'J')) return false;
    const VTermPos at = cursor_of(t);
    const long row = at.row * SCREEN_WIDTH, here = row + at.col, how = value_or(s, 0, 0);
    if (s.final == 'X')
        fill_gives_up(t, here,
                      std::min(here + std::max(value_or(s, 0, 1), 1L), row + SCREEN_WIDTH));
    else if (s.final == 'K')
        fill_gives_up(t, how == 0 ? here : row, how == 1 ? here + 1 : row + SCREEN_WIDTH);
    else if (how == 0 || how == 1)
        fill_gives_up(t, how == 0 ? here : 0, how == 0 ? SCREEN_HEIGHT * SCREEN_WIDTH : here + 1);
    else
        return false;
    return true;
}

// ESC[2J. Clearing the whole screen also homes the cursor on a PC's ANSI driver and BBS
// terminals (a VT terminal leaves it where it was). A clear with nothing played since the last
// one changes nothing but the cursor.
void clear_screen(bbs_terminal& t, const csi& s) {
    const bool cleared = t.blank.all && t.blank.plays == t.plays;
    t.fill.active = false;  // under the clear
    if (!cleared) play_written(t, s, 0, s.values.size());
    play_move(t, "\x1b[H");
    if (!cleared) t.blank = {t.plays, 0, SCREEN_HEIGHT, 0, false, true};
    watch_absolute(t);
}

void play_plain_csi(bbs_terminal& t, const csi& s) {
    const char f = s.final;
    if (f == 's') {
        const VTermPos pos = cursor_of(t);
        t.saved = {pos.row, pos.col};
        return;
    }
    if (f == 'u') return restore_cursor(t);
    if (f == 'c' || f == 'n') return answer(t, s);
    if (f == 'b') return repeat(t, s);
    if (f == 'm') return play_sgr(t, s);
    if (f == 'r') return play_region(t, s);
    if (f == 't') return changed(t, "a window command (ESC[t), which BBS terminals lack; left out");
    if ((f == 'H' || f == 'f' || f == 'd') && value_or(s, 0, 1) > SCREEN_HEIGHT)
        tell(t, bbs_event_kind::past_last_row, t.sequence_at, static_cast<int>(value_or(s, 0, 1)),
             "");
    if (f == 'J' && value_or(s, 0, 0) == 2) return clear_screen(t, s);
    const int row = cursor_of(t).row;
    if (in(f, "ST") || (in(f, "LM") && row >= t.top && row < t.bottom)) {
        // Lines scrolled in or out: of the region, or from the cursor's row down.
        const int from = in(f, "ST") ? t.top : row;
        const long rows = value_or(s, 0, 1);
        if (!blank_scroll(t, from, t.bottom, rows, in(f, "SM"))) {
            const long long plays = t.plays;
            fill_scrolls(t, from, t.bottom, rows, in(f, "SM"));
            play_written(t, s, 0, s.values.size(), nullptr, play_kind::glyphs);
            note_scroll(t, from, t.bottom, rows, in(f, "SM"), plays);
        }
        return watch_draw(t, "an erase or insertion");
    }
    const bool moves = f == 'H' || f == 'f' || in(f, "ABCDEFGIZ`ade");
    const bool erases = fill_erase(t, s);
    play_written(t, s, 0, s.values.size(), nullptr,
                 moves    ? play_kind::moves
                 : erases ? play_kind::glyphs
                          : play_kind::draws);
    if (moves) --t.plays;  // only the cursor moved
    // Insert mode, once played: a fill is drawn by the mode it was made in.
    if ((f == 'h' || f == 'l') && std::find(s.values.begin(), s.values.end(), 4) != s.values.end())
        t.insert = f == 'h';
    if (f == 'H' || f == 'f') {
        watch_absolute(t);
    } else if (moves) {
        watch_move(t, "a cursor move");
    } else if (in(f, "KX@PLMST") || f == 'J') {
        watch_draw(t, "an erase or insertion");
    }
}

void play_csi(bbs_terminal& t, csi& s) {
    // A plain colour code is played in pieces (play_sgr); any other sequence, one with an
    // intermediate byte before its `m` included, reaches libvterm with 16 values at most.
    const bool plain_sgr = s.final == 'm' && s.leader == 0 && s.between.empty();
    if (s.values.size() > MOST_PARAMETERS && !plain_sgr) {
        changed(t, text_of(PARAMETERS_CUT));
        s.values.resize(MOST_PARAMETERS);
    }
    if (s.leader == 0 && s.between.empty()) return play_plain_csi(t, s);
    if (s.leader == '?' && s.between.empty() && (s.final == 'h' || s.final == 'l'))
        return play_private_mode(t, s);
    if (s.leader == '=' && s.between.empty() && (s.final == 'h' || s.final == 'l')) {
        if (value_or(s, 0, 0) == 7) {  // the PC's own wrap switch
            t.autowrap = s.final == 'h';
            t.pending_wrap = false;
            return;
        }
        return changed(t, "a PC screen mode (ESC[=...h), which VT terminals lack; left out");
    }
    if (s.leader == '>' || s.leader == '<' || s.leader == '=')
        return changed(t, "a query or mode of one terminal's own; left out");
    if (s.leader == 0 && s.between == "!" && s.final == 'p') {  // soft reset
        play(t, "\x1b[!p");
        play(t, WRAP_OFF);
        return reset_tracking(t);
    }
    play_written(t, s, 0, s.values.size());
}

// Parses the bytes after ESC [ up to the final; false when they are not a well-formed sequence.
bool parse_csi(const std::string& body, char final, csi& s, bool& clamped) {
    std::size_t i = 0;
    if (!body.empty() && in(body[0], "<=>?")) s.leader = body[i++];
    long value = -1;
    for (; i < body.size() && body[i] >= 0x30 && body[i] <= 0x3f; ++i) {
        const char c = body[i];
        if (c == ';' || c == ':') {
            s.values.push_back(value);
            value = -1;
        } else if (c >= '0' && c <= '9') {
            value = std::max(value, 0L) * 10 + (c - '0');
            if (value > LARGEST_VALUE) value = LARGEST_VALUE, clamped = true;
        } else {
            return false;
        }
    }
    if (value >= 0 || !s.values.empty()) s.values.push_back(value);
    for (; i < body.size(); ++i) {
        if (body[i] < 0x20 || body[i] > 0x2f) return false;
        s.between += body[i];
    }
    s.final = final;
    return s.between.size() <= 2;
}

void end_csi(bbs_terminal& t, char final) {
    t.parse = parse_state::ground;
    t.token_at = t.sequence_at;
    if (t.too_long) return changed(t, "a sequence longer than terminals take; left out");
    csi s;
    bool clamped = false;
    if (!parse_csi(t.sequence, final, s, clamped))
        return changed(t, "a malformed sequence; left out");
    if (clamped) changed(t, text_of(VALUE_CUT));
    play_csi(t, s);
}

void play_escape(bbs_terminal& t, unsigned char c) {
    t.token_at = t.sequence_at;
    t.parse = parse_state::ground;
    switch (c) {
        case '7':
            play_move(t,
                      "\x1b"
                      "7");
            return;
        case '8':
            play(t,
                 "\x1b"
                 "8");
            return watch_absolute(t);
        case 'c':
            // A reset right after a reset changes nothing.
            if (t.reset_plays != t.plays) {
                t.fill.active = false;
                play(t,
                     "\x1b"
                     "c");
                play(t, WRAP_OFF);
                t.reset_plays = t.plays;
                t.blank = {t.plays, 0, SCREEN_HEIGHT, 0, false, true};
            }
            reset_tracking(t);
            t.have_glyph = false;
            return;
        case 'D':
        case 'E':
        case 'M': {
            // At the region's edge a scroll, elsewhere a move.
            const bool down = c == 'M';
            const int row = cursor_of(t).row;
            const std::string bytes{static_cast<char>(ESC), static_cast<char>(c)};
            if (down ? row != t.top : row != t.bottom - 1)
                play_move(t, bytes);
            else if (!blank_scroll(t, t.top, t.bottom, 1, !down))
                play_scroll(t, t.top, t.bottom, 1, !down, bytes);
            else if (c == 'E')
                play_move(t, "\r");
            return watch_move(t, "a cursor move");
        }
        default: changed(t, "an escape sequence that BBS terminals do not know; left out");
    }
}

// One byte of a sequence; false when it ended the sequence without being part of it, so the
// ground state takes it.
bool sequence_byte(bbs_terminal& t, unsigned char c) {
    switch (t.parse) {
        case parse_state::escape:
            if (c == '[') {
                t.parse = parse_state::csi;
                t.sequence.clear();
                t.too_long = false;
            } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
                t.parse = parse_state::string;
                changed(t,
                        "a control string (OSC, DCS...) that BBS terminals show as text; "
                        "left out");
            } else if (c >= 0x20 && c <= 0x2f) {
                t.parse = parse_state::escape_more;
            } else if (c >= 0x30 && c <= 0x7e) {
                play_escape(t, c);
            } else {
                t.parse = parse_state::ground;
                changed(t, "an escape byte with nothing after it; left out");
                return false;
            }
            return true;
        case parse_state::escape_more:
            if (c >= 0x20 && c <= 0x2f) return true;
            t.parse = parse_state::ground;
            changed(t, "an escape sequence that BBS terminals do not know; left out");
            return c >= 0x30 && c <= 0x7e;
        case parse_state::csi:
            if (c >= 0x40 && c <= 0x7e) {
                end_csi(t, static_cast<char>(c));
                return true;
            }
            if (c >= 0x20 && c <= 0x3f) {
                if (t.sequence.size() < LONGEST_SEQUENCE)
                    t.sequence += static_cast<char>(c);
                else
                    t.too_long = true;
                return true;
            }
            t.parse = parse_state::ground;
            changed(t, "a sequence cut off by another byte; left out");
            return false;
        case parse_state::string:
            if (c == BEL) t.parse = parse_state::ground;
            if (c == ESC) t.parse = parse_state::string_escape;
            return true;
        case parse_state::string_escape:
            t.parse = c == '\\' ? parse_state::ground : parse_state::string;
            return true;
        case parse_state::ground: break;
    }
    return false;
}

bool glyph_byte(unsigned char c) {
    return c != 0 && c != ESC && c != BEL && c != BS && c != TAB && c != LF && c != CR;
}

// Lines of text that scroll the screen one by one, as "x" and a line end over and over: from a
// line end on the last row on, plain glyphs (no control glyph, none reaching column 80), line
// feeds and carriage returns are taken together, and played as one scroll and the rows they
// leave, in the one pen they are written in. Returns the bytes taken; 0 where this is not such
// a run, or a run of two line feeds or fewer.
std::size_t text_lines(bbs_terminal& t, const unsigned char* bytes, std::size_t size,
                       std::size_t at) {
    VTermPos cursor = cursor_of(t);
    if (!t.vscreen || t.top != 0 || t.bottom != SCREEN_HEIGHT || cursor.row != SCREEN_HEIGHT - 1 ||
        t.insert || t.fill.active || t.pending_wrap || t.wrap_watch != column_80::none)
        return 0;
    // The rows scrolled in, the last one last: 0 where nothing is written.
    std::array<std::array<unsigned char, SCREEN_WIDTH>, SCREEN_HEIGHT> rows{};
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
    t.fill.scrolling = true;  // counted here, whatever its height
    play(t, "\x1b[" + std::to_string(std::min<long>(scrolls, SCREEN_HEIGHT)) + "S");
    t.fill.scrolling = false;
    t.scrolls += scrolls;
    tell_at(t, bbs_event_kind::scrolled, first_at, {SCREEN_HEIGHT - 1, first_column},
            static_cast<int>(std::min<long>(scrolls, INT_MAX)), "");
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
    play(t, out + cursor_sequence(SCREEN_HEIGHT, column + 1));
    if (last) t.have_glyph = true, t.last_glyph = last;
    t.in_a_row = 0;
    t.settled = false;
    t.run_end = SIZE_MAX;
    return i;
}

void feed_ground(bbs_terminal& t, const unsigned char* bytes, std::size_t size, std::size_t& i) {
    const unsigned char c = bytes[i];
    const std::size_t at = t.fed + i;
    t.token_at = at;
    if (c == ESC) {
        t.parse = parse_state::escape;
        t.sequence_at = at;
        ++i;
    } else if (line_end(c)) {
        const std::size_t lines = text_lines(t, bytes + i, size - i, at);
        i += lines > 0 ? lines : play_line_ends(t, bytes + i, size - i, at);
    } else if (c == BS || c == TAB) {
        play_move(t, std::string_view(reinterpret_cast<const char*>(bytes + i), 1));
        watch_move(t, c == BS ? "a backspace" : "a tab");
        ++i;
    } else if (c == 0 || c == BEL) {
        ++i;  // nothing on the screen, and the cursor stays
    } else {
        std::size_t end = i;
        while (end < size && glyph_byte(bytes[end])) ++end;
        put_glyphs(t, bytes + i, end - i, at);
        i = end;
    }
}

void refresh(const bbs_terminal& t) {
    for (int r = 0; r < SCREEN_HEIGHT; ++r) {
        if (!(t.dirty & (1u << r))) continue;
        for (int c = 0; c < SCREEN_WIDTH; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(t.vscreen, {r, c}, &cell);
            bbs_cell& out = t.cells[r][c];
            const uint32_t ch = cell.chars[0];
            // Glyphs come back as GLYPH_BASE plus their byte, so GLYPH_BASE + 0xDB reads as 0xDB.
            // A cell never written holds 0 and becomes a space.
            out.glyph = ch >= GLYPH_BASE && ch < GLYPH_BASE + 0x100
                            ? static_cast<unsigned char>(ch - GLYPH_BASE)
                        : ch == 0   ? ' '
                        : ch < 0x80 ? static_cast<unsigned char>(ch)
                                    : '?';
            // Default colours are tested apart from the index and become 7 on 0. For an index, the
            // low three bits pick the colour and bit 3 its brightness.
            int fg = VTERM_COLOR_IS_INDEXED(&cell.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)
                         ? text_mode_of_sgr(cell.fg.indexed.idx & 7, cell.fg.indexed.idx & 8)
                         : 7;
            int bg = VTERM_COLOR_IS_INDEXED(&cell.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)
                         ? text_mode_of_sgr(cell.bg.indexed.idx & 7, cell.bg.indexed.idx & 8)
                         : 0;
            // Must come before the reverse step, which leaves the brightness bit with the
            // foreground.
            if (cell.attrs.bold) fg |= 8;
            // Swaps only the low three bits: 14 on 1 becomes 9 on 6.
            if (cell.attrs.reverse) {
                const int was = fg;
                fg = (bg & 7) | (fg & 8);
                bg = was & 7;
            }
            // Blink and a bright background exclude each other: a blinking cell on 4 becomes a
            // steady one on 12 with ice, and stays blinking on 4 without.
            out.blink = cell.attrs.blink && !t.ice;
            if (cell.attrs.blink && t.ice) bg |= 8;
            if (!t.ice) bg &= 7;
            out.fg = static_cast<unsigned char>(fg);
            out.bg = static_cast<unsigned char>(bg);
        }
    }
    t.dirty = 0;
}

}  // namespace

bbs_screen::bbs_screen(wrap_rule rule, bool ice, bool cells)
    : terminal(std::make_unique<bbs_terminal>()) {
    bbs_terminal& t = *terminal;
    t.rule = rule;
    t.ice = ice;
    t.vt = vterm_new(SCREEN_HEIGHT, SCREEN_WIDTH);
    vterm_set_utf8(t.vt, 1);
    vterm_output_set_callback(t.vt, discard_output, nullptr);
    t.state = vterm_obtain_state(t.vt);
    if (!cells) {
        // The state layer alone: no cells to write, move or damage.
        static const VTermStateCallbacks state_callbacks = {
            .putglyph = nullptr,
            .movecursor = nullptr,
            .scrollrect = on_scrollrect,
            .moverect = nullptr,
            .erase = nullptr,
            .initpen = nullptr,
            .setpenattr = nullptr,
            .settermprop = nullptr,
            .bell = nullptr,
            .resize = nullptr,
            .setlineinfo = nullptr,
        };
        vterm_state_set_callbacks(t.state, &state_callbacks, &t);
        vterm_state_reset(t.state, 1);
        t.dirty = 0;
        play(t, WRAP_OFF);
        return;
    }
    t.vscreen = vterm_obtain_screen(t.vt);
    static const VTermScreenCallbacks callbacks = {
        .damage = on_damage,
        .moverect = on_moverect,
        .movecursor = nullptr,
        .settermprop = nullptr,
        .bell = nullptr,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
    vterm_screen_set_callbacks(t.vscreen, &callbacks, &t);
    // Damage is told cell by cell: libvterm 0.1.4's merging by row loses an erase's damage
    // (ESC[1J, then a glyph at 1:1, left the row unrefreshed).
    vterm_screen_set_damage_merge(t.vscreen, VTERM_DAMAGE_CELL);
    vterm_screen_reset(t.vscreen, 1);
    play(t, WRAP_OFF);
}

// vterm_free also releases the state and screen layers, so t.state and t.vscreen must not be freed
// separately.
bbs_screen::~bbs_screen() {
    if (terminal && terminal->vt) vterm_free(terminal->vt);
}

// A sequence may be split between calls, as t.parse and t.sequence persist.
void bbs_feed(bbs_screen& screen, std::string_view bytes) {
    bbs_terminal& t = *screen.terminal;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (t.parse != parse_state::ground) {
            // On false the byte is not consumed, but the parser is back in ground: in ESC[3
            // followed by a line feed, the line feed is offered again and feed_ground plays it.
            if (sequence_byte(t, data[i])) ++i;
            continue;
        }
        feed_ground(t, data, bytes.size(), i);
    }
    // Added only after the loop, because feed_ground works out offsets as t.fed + i.
    t.fed += bytes.size();
}

std::string bbs_take_replies(bbs_screen& screen) {
    std::string out;
    out.swap(screen.terminal->replies);
    return out;
}

// Brings the grid up to date on demand: the fill must be drawn and the damage flushed before
// `dirty` can be trusted. The reference is to the screen's own grid, which later calls overwrite.
const bbs_grid& bbs_cells(const bbs_screen& screen) {
    if (!screen.terminal->vscreen) return screen.terminal->cells;
    if (screen.terminal->fill.active) draw_fill(*screen.terminal);
    vterm_screen_flush_damage(screen.terminal->vscreen);
    if (screen.terminal->dirty) refresh(*screen.terminal);
    return screen.terminal->cells;
}

bbs_position bbs_cursor(const bbs_screen& screen) {
    const VTermPos pos = cursor_of(*screen.terminal);
    return {pos.row, pos.col};
}

// Holds one watcher at a time; a null one stops the events.
void bbs_watch(bbs_screen& screen, bbs_watcher watcher, void* user) {
    screen.terminal->watcher = watcher;
    screen.terminal->watcher_user = user;
}

// Counts rows, not scroll commands: one scroll by three rows adds 3.
long long bbs_scrolls(const bbs_screen& screen) { return screen.terminal->scrolls; }
