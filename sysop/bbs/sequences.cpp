// The BBS screen's control sequences, played once the parser has made them sound: colour codes in
// pieces, the scroll region, modes, the terminal's answers, and the sequences that rebuild
// libvterm's pen and cursor. It owns the modes and region our tracking holds (modes_state in
// sequences.h).
#include "sysop/bbs/terminal.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string>

#include "sysop/cursor_moves.h"
#include "sysop/decimal.h"

namespace bbs {

void play_written(bbs_terminal& t, const csi& s, std::size_t from, std::size_t to,
                  const values_of_csi* values, play_kind kind) {
    const values_of_csi& v = values ? *values : s.values;
    std::string& out = t.modes.written;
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

namespace {

void reset_tracking(bbs_terminal& t) {
    reset_wrap(t);
    t.modes.origin = false;
    t.modes.insert = false;
    t.modes.top = 0;
    t.modes.bottom = SCREEN_HEIGHT;
}

}  // namespace

namespace {

// A colour code's values for a colour of the pen as SGR writes them, each after a ';': none for
// the default.
void add_colour(std::string& out, const VTermColor& c, bool background) {
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return;
    const int base = background ? 40 : 30;
    out += ';';
    if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16) {
        add_number(out, c.indexed.idx < 8 ? base + c.indexed.idx : base + 60 + c.indexed.idx - 8);
        return;
    }
    add_number(out, base + 8);
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        out += ";5;";
        add_number(out, c.indexed.idx);
        return;
    }
    out += ";2;";
    add_number(out, c.rgb.red);
    out += ';';
    add_number(out, c.rgb.green);
    out += ';';
    add_number(out, c.rgb.blue);
}

}  // namespace

std::string pen_sgr(const bbs_terminal& t) {
    std::string out = "\x1b[0";
    const auto value = [&t](VTermAttr a) {
        VTermValue v{};
        vterm_state_get_penattr(vterm_state(t), a, &v);
        return v;
    };
    const auto add = [&out](long v) {
        out += ';';
        add_number(out, v);
    };
    if (value(VTERM_ATTR_BOLD).boolean) add(1);
    if (value(VTERM_ATTR_ITALIC).boolean) add(3);
    const int underline = value(VTERM_ATTR_UNDERLINE).number;
    if (underline > 0) add(underline == 2 ? 21 : 4);
    if (value(VTERM_ATTR_BLINK).boolean) add(5);
    if (value(VTERM_ATTR_REVERSE).boolean) add(7);
    if (value(VTERM_ATTR_STRIKE).boolean) add(9);
    const int font = value(VTERM_ATTR_FONT).number;
    if (font > 0) add(10 + font);
    add_colour(out, value(VTERM_ATTR_FOREGROUND).color, false);
    add_colour(out, value(VTERM_ATTR_BACKGROUND).color, true);
    return out + "m";
}

std::string cursor_to(const bbs_terminal& t, int row, int column) {
    return cursor_move_to(row - (t.modes.origin ? t.modes.top : 0), column);
}

std::string take_replies(bbs_terminal& t) {
    std::string out;
    out.swap(t.modes.replies);
    return out;
}

namespace {

// libvterm's pen: every attribute it keeps, colours as their type and values.
using pen = std::array<long, VTERM_N_ATTRS>;

pen pen_of(const bbs_terminal& t) {
    pen p{};
    for (int a = VTERM_ATTR_BOLD; a < VTERM_N_ATTRS; ++a) {
        VTermValue v{};
        vterm_state_get_penattr(vterm_state(t), static_cast<VTermAttr>(a), &v);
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
            tell(t, bbs_event_kind::deep_colour, sequence_at(t), 0, "");
            const long how = i + 1 < s.values.size() ? s.values[i + 1] : -1;
            i += how == 5 ? 2 : how == 2 ? 4 : 1;
            continue;
        }
        if (v == 5 || v == 6) tell(t, bbs_event_kind::blink, sequence_at(t), 0, "");
        kept.push_back(v);
    }
    if (s.values.empty()) kept.push_back(-1);
    if (kept.empty() || !has_cells(t)) return;  // with no cells, colours change nothing
    // The plays matter only to what was noted as of the last one: when nothing was, the pen
    // need not be read (real art changes colour every few glyphs).
    const long long before_pen = play_count(t);
    const bool noted = floods_noted_at(t, before_pen) || t.modes.reset_plays == before_pen;
    const pen before = noted ? pen_of(t) : pen{};
    for (std::size_t from = 0; from < kept.size(); from += MOST_PARAMETERS)
        play_written(t, s, from, std::min(kept.size(), from + MOST_PARAMETERS), &kept,
                     play_kind::pen);
    if (noted && pen_of(t) == before)
        take_back_plays(t, before_pen);  // the pen is as it was: nothing has changed
}

void play_region(bbs_terminal& t, const csi& s) {
    int top = static_cast<int>(value_or(s, 0, 1)) - 1;
    int bottom = static_cast<int>(std::min<long>(value_or(s, 1, SCREEN_HEIGHT), SCREEN_HEIGHT));
    top = std::min(top, SCREEN_HEIGHT);
    if (bottom <= top) top = 0, bottom = SCREEN_HEIGHT;
    t.modes.top = top;
    t.modes.bottom = bottom;
    std::string& out = t.modes.written;
    out.assign("\x1b[");
    if (top != 0 || bottom != SCREEN_HEIGHT) {
        add_number(out, top + 1);
        out += ';';
        add_number(out, bottom);
    }
    out += 'r';
    play(t, out, play_kind::modes);
    watch_absolute(t);
}

void restore_cursor(bbs_terminal& t) {
    int row = t.modes.saved.row;
    if (t.modes.origin) row = std::max(row - t.modes.top, 0);
    play_move(t, cursor_move_to(row, t.modes.saved.column));
    watch_absolute(t);
}

void answer(bbs_terminal& t, const csi& s) {
    if (s.final == 'c' && value_or(s, 0, 0) == 0) t.modes.replies += DEVICE_ATTRIBUTES;
    if (s.final == 'n' && value_or(s, 0, 0) == 5) t.modes.replies += STATUS_GOOD;
    if (s.final == 'n' && value_or(s, 0, 0) == 6) {
        const VTermPos pos = cursor_of(t);
        // A cursor position report, the answer's own shape: CSI row ; column R from 1.
        t.modes.replies += "\x1b[";
        add_number(t.modes.replies, pos.row + 1);
        t.modes.replies += ';';
        add_number(t.modes.replies, pos.col + 1);
        t.modes.replies += 'R';
    }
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

// ESC[!p, which libvterm does not know: the pen, insert mode, protection, origin mode and the
// scroll region as a reset leaves them, the cursor where it was.
void soft_reset(bbs_terminal& t) {
    const VTermPos at = cursor_of(t);
    play(t, std::string("\x1b[0m\x1b[4l\x1b[0\"q\x1b[?6l\x1b[r") + std::string(WRAP_OFF) +
                cursor_move_to(at.row, at.col));
    reset_tracking(t);
}

// DEC private modes: wrapping is ours, margins left and right are not a BBS terminal's, and no
// mode may take the screen away.
void play_private_mode(bbs_terminal& t, csi s) {
    const bool set = s.final == 'h';
    values_of_csi passed;
    for (long v : s.values) {
        if (const screen_mode* m = screen_mode_of(v, s.final)) {
            tell(t, bbs_event_kind::screen_mode, sequence_at(t), 0, m->what);
        } else if (v == 7) {
            set_autowrap(t, set);
        } else if (v == 69) {
            changed(t, "left and right margins (ESC[?69h), which BBS terminals lack; left out");
        } else {
            passed.push_back(v);
        }
    }
    if (passed.empty()) return;
    // libvterm sets only the first mode of a sequence: origin mode is held as it holds it.
    if (passed[0] == 6) {
        t.modes.origin = set;
        watch_absolute(t);
    }
    s.values = passed;
    play_written(t, s, 0, passed.size(), nullptr, play_kind::modes);
}

// Lines scrolled in or out (ESC[S, ESC[T, ESC[L, ESC[M): of the region, or from the cursor's
// row (`from`) down.
void scroll_lines(bbs_terminal& t, const csi& s, int from) {
    const char f = s.final;
    const long rows = value_or(s, 0, 1);
    if (!blank_scroll(t, from, t.modes.bottom, rows, in(f, "SM"))) {
        const long long before = play_count(t);
        fill_scrolls(t, from, t.modes.bottom, rows, in(f, "SM"));
        play_written(t, s, 0, s.values.size(), nullptr, play_kind::glyphs);
        note_scroll(t, from, t.modes.bottom, rows, in(f, "SM"), before);
    }
    watch_draw(t, "an erase or insertion");
}

// Any other plain sequence: a cursor move, an erase, a mode, played as written.
void play_move_or_erase(bbs_terminal& t, const csi& s) {
    const char f = s.final;
    const bool moves = f == 'H' || f == 'f' || in(f, "ABCDEFGIZ`ade");
    const bool erases = fill_erase(t, s);
    if (in(f, "IZ") || (f == 'g' && value_or(s, 0, 0) != 3))
        tab_stops_due(t);
    else if (f == 'g')
        t.modes.tab_stops_owed = false;  // all cleared, whatever was owed
    const long long before = play_count(t);
    play_written(t, s, 0, s.values.size(), nullptr,
                 moves          ? play_kind::moves
                 : erases       ? play_kind::glyphs
                 : in(f, "ghl") ? play_kind::modes
                                : play_kind::draws);
    if (moves) take_back_plays(t, before);  // only the cursor moved
    // libvterm sets only the first mode of a sequence: insert mode is held as it holds it.
    if ((f == 'h' || f == 'l') && !s.values.empty() && s.values[0] == 4) t.modes.insert = f == 'h';
    if (f == 'g') t.modes.tab_stops_cleared = true;
    if (f == 'H' || f == 'f') {
        watch_absolute(t);
    } else if (moves) {
        watch_move(t, "a cursor move");
    } else if (in(f, "KX@PLMST") || f == 'J') {
        watch_draw(t, "an erase or insertion");
    }
}

// ESC[20h, the line feed mode, in which a line feed also returns the carriage: a PC's ANSI driver
// has no such mode. Left out, with the other modes of the sequence played.
bool line_feed_mode(bbs_terminal& t, const csi& s) {
    if (s.final != 'h' || std::find(s.values.begin(), s.values.end(), 20) == s.values.end())
        return false;
    changed(t, "the line feed mode (ESC[20h), which BBS terminals lack; left out");
    csi kept = s;
    kept.values.count = 0;
    for (const long v : s.values)
        if (v != 20) kept.values.push_back(v);
    if (!kept.values.empty()) play_move_or_erase(t, kept);
    return true;
}

void play_plain_csi(bbs_terminal& t, const csi& s) {
    const char f = s.final;
    if (line_feed_mode(t, s)) return;
    if (f == 's') {
        const VTermPos pos = cursor_of(t);
        t.modes.saved = {pos.row, pos.col};
        return;
    }
    if (f == 'u') return restore_cursor(t);
    if (f == 'c' || f == 'n') return answer(t, s);
    if (f == 'b') return repeat(t, s);
    if (f == 'm') return play_sgr(t, s);
    if (f == 'r') return play_region(t, s);
    // ESC[0;R;G;Bt (ESC[1;...t for the background) is the 24-bit colour of some art terminals:
    // told as the other deep colours, and like them left out.
    if (f == 't' && s.values.size() == 4 && (s.values[0] == 0 || s.values[0] == 1))
        return tell(t, bbs_event_kind::deep_colour, sequence_at(t), 0, "");
    if (f == 't') return changed(t, "a window command (ESC[t), which BBS terminals lack; left out");
    if ((f == 'H' || f == 'f' || f == 'd') && value_or(s, 0, 1) > SCREEN_HEIGHT)
        tell(t, bbs_event_kind::past_last_row, sequence_at(t), static_cast<int>(value_or(s, 0, 1)),
             "");
    if (f == 'J' && value_or(s, 0, 0) == 2) return clear_screen(t, s);
    const int row = cursor_of(t).row;
    if (in(f, "ST") || (in(f, "LM") && row >= t.modes.top && row < t.modes.bottom))
        return scroll_lines(t, s, in(f, "ST") ? t.modes.top : row);
    play_move_or_erase(t, s);
}

// A sequence with at most MOST_PARAMETERS values, or a plain colour code.
void play_bounded_csi(bbs_terminal& t, const csi& s) {
    if (s.leader == 0 && s.between.empty()) return play_plain_csi(t, s);
    if (s.leader == '?' && s.between.empty() && (s.final == 'h' || s.final == 'l'))
        return play_private_mode(t, s);
    if (s.leader == '=' && s.between.empty() && (s.final == 'h' || s.final == 'l')) {
        if (value_or(s, 0, 0) == 7) {  // the PC's own wrap switch
            return set_autowrap(t, s.final == 'h');
        }
        return changed(t, "a PC screen mode (ESC[=...h), which VT terminals lack; left out");
    }
    if (s.leader == '>' || s.leader == '<' || s.leader == '=')
        return changed(t, "a query or mode of one terminal's own; left out");
    if (s.leader == 0 && s.between == "!" && s.final == 'p') return soft_reset(t);
    if (s.final == 'q' && s.between == "\"") t.modes.protection = true;
    // The cursor's shape changes no cell; anything else might.
    const bool shape = s.leader == 0 && s.final == 'q' && s.between == " ";
    play_written(t, s, 0, s.values.size(), nullptr, shape ? play_kind::modes : play_kind::draws);
}

}  // namespace

void play_csi(bbs_terminal& t, const csi& s) {
    // A plain colour code is played in pieces (play_sgr); any other sequence, one with an
    // intermediate byte before its `m` included, reaches libvterm with 16 values at most.
    const bool plain_sgr = s.final == 'm' && s.leader == 0 && s.between.empty();
    if (s.values.size() <= MOST_PARAMETERS || plain_sgr) return play_bounded_csi(t, s);
    changed(t, text_of(PARAMETERS_CUT));
    csi cut = s;
    cut.values.resize(MOST_PARAMETERS);
    play_bounded_csi(t, cut);
}

namespace {

// What libvterm's reset (ESC c) does but for clearing the cells and setting the tab stops: the
// pen, insert mode, the line feed mode, protection, origin mode, the scroll region and the
// cursor's home. The saved cursor (ESC 7) stays, as with libvterm's.
constexpr std::string_view RESET_BUT_CELLS = "\x1b[0m\x1b[4l\x1b[20l\x1b[0\"q\x1b[?6l\x1b[r\x1b[H";

// ESC c. A reset right after a reset, with nothing but cursor moves between, changes nothing
// but the cursor, which it homes.
void reset_terminal(bbs_terminal& t) {
    if (t.modes.reset_plays != play_count(t) && has_cells(t)) {
        // The cells are left blank in the fill, so that a flood of text and resets draws one
        // screen.
        drop_fill(t);
        play(t, std::string(RESET_BUT_CELLS) + std::string(WRAP_OFF), play_kind::glyphs);
        t.modes.tab_stops_owed = t.modes.tab_stops_cleared;
        fill_put(t, 0, SCREEN_HEIGHT * SCREEN_WIDTH, "", pen_sgr(t));
        t.modes.reset_plays = play_count(t);
        all_blank(t);
    } else if (t.modes.reset_plays != play_count(t)) {
        play(t,
             "\x1b"
             "c");
        play(t, WRAP_OFF);
        t.modes.reset_plays = play_count(t);
        all_blank(t);
    } else {
        play_move(t, "\x1b[H");
    }
    reset_tracking(t);
    forget_last_glyph(t);
}

// ESC D, ESC E, ESC M: at the region's edge a scroll, elsewhere a move.
void play_index(bbs_terminal& t, unsigned char c) {
    const bool down = c == 'M';
    const int row = cursor_of(t).row;
    const std::string bytes{static_cast<char>(ESC), static_cast<char>(c)};
    if (down ? row != t.modes.top : row != t.modes.bottom - 1)
        play_move(t, bytes);
    else if (!blank_scroll(t, t.modes.top, t.modes.bottom, 1, !down))
        play_scroll(t, t.modes.top, t.modes.bottom, 1, !down, bytes);
    else if (c == 'E')
        play_move(t, "\r");
    watch_move(t, "a cursor move");
}

// ESC 8. libvterm puts the cursor back where it was saved even outside the scroll region in
// origin mode, and moves it into the region at the next control sequence, whatever that is: it
// is moved there at once, so that what follows finds it where it stays.
void restore_saved(bbs_terminal& t) {
    // The pen it brings back protects no cell unless a pen ever did.
    play(t,
         "\x1b"
         "8",
         t.modes.protection ? play_kind::draws : play_kind::modes);
    const VTermPos at = cursor_of(t);
    if (t.modes.origin && (at.row < t.modes.top || at.row >= t.modes.bottom))
        play_move(t, cursor_to(t, std::clamp(at.row, t.modes.top, t.modes.bottom - 1), at.col));
    watch_absolute(t);
}

}  // namespace

void tab_stops_due(bbs_terminal& t) {
    if (!t.modes.tab_stops_owed) return;
    std::string out = "\x1b[3g";  // then a stop every 8 columns, as a reset sets them
    for (int column = 0; column < SCREEN_WIDTH; column += 8) {
        add_cursor_column(out, column);
        out += "\x1bH";
    }
    add_cursor_column(out, cursor_of(t).col);
    play_move(t, out);
    t.modes.tab_stops_owed = t.modes.tab_stops_cleared = false;
}

void play_escape(bbs_terminal& t, unsigned char c) {
    switch (c) {
        case '7':
            play_move(t,
                      "\x1b"
                      "7");
            return;
        case '8': return restore_saved(t);
        case 'c': return reset_terminal(t);
        case 'D':
        case 'E':
        case 'M': return play_index(t, c);
        default: changed(t, "an escape sequence that BBS terminals do not know; left out");
    }
}

}  // namespace bbs
