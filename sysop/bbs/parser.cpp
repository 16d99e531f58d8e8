// The BBS screen's bounded parser: every byte the door sends comes here first. Glyphs and line
// ends go on to be drawn, and a control sequence is held to LONGEST_SEQUENCE bytes and its values
// to LARGEST_VALUE before the sequence players see it, so that libvterm is handed only sound ones
// (libvterm 0.1.4 overruns its arguments past 16, loops on a repeat of nothing and reads ESC[s
// as margins). It owns the state between bytes (parser_state in parser.h).
#include "sysop/bbs/terminal.h"

#include <algorithm>
#include <array>
#include <string>

#include "sysop/decimal.h"

namespace bbs {

namespace {

std::string number_text(long value) {
    std::string out;
    add_number(out, value);
    return out;
}

std::array<std::string, CUT_TEXTS> cut_texts() {
    const std::string most = number_text(MOST_PARAMETERS);
    const std::string largest = number_text(LARGEST_VALUE);
    return {
        "more than " + most +
            " parameters in a colour code, which some terminals cannot take; played in "
            "pieces of " +
            most,
        "a repeat of more than a screen's cells; repeated " + number_text(MOST_REPEATS) + " times",
        "more than " + most + " parameters, which some terminals cannot take; the first " + most +
            " kept",
        "a number over " + largest + " in a sequence; taken as " + largest};
}

}  // namespace

const char* text_of(cut_text which) {
    static const std::array<std::string, CUT_TEXTS> texts = cut_texts();
    return texts[which].c_str();
}

long value_or(const csi& s, std::size_t i, long otherwise) {
    return i < s.values.size() && s.values[i] > 0 ? s.values[i] : otherwise;
}

bool in(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

namespace {

// Parses the bytes after ESC [ up to the final; false when they are not a well-formed sequence.
bool parse_csi(std::string_view body, char final, csi& s, bool& clamped) {
    std::size_t i = 0;
    if (!body.empty() && body[0] >= '<' && body[0] <= '?') s.leader = body[i++];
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

// A control sequence read, before any screen plays it.
struct read_csi {
    csi s;
    bool sound = false;  // well formed
    bool clamped = false;
};

read_csi read_sequence(std::string_view body, char final) {
    read_csi r;
    r.sound = parse_csi(body, final, r.s, r.clamped);
    return r;
}

// The sequence read, its ESC at sequence_at.
void play_read(bbs_terminal& t, const read_csi& r) {
    playing_from(t, t.parser.sequence_at);
    if (!r.sound) return changed(t, "a malformed sequence; left out");
    if (r.clamped) changed(t, text_of(VALUE_CUT));
    play_csi(t, r.s);
}

// The sequence whose ESC is at sequence_at, its bytes after ESC [ `body`, ended by `final`.
void play_sequence(bbs_terminal& t, std::string_view body, char final) {
    play_read(t, read_sequence(body, final));
}

void end_csi(bbs_terminal& t, char final) {
    t.parser.parse = parse_state::ground;
    if (t.parser.too_long) {
        playing_from(t, t.parser.sequence_at);
        return changed(t, "a sequence longer than terminals take; left out");
    }
    play_sequence(t, t.parser.sequence, final);
}

// A control sequence that lies whole in `bytes` from its ESC at `i`, within LONGEST_SEQUENCE, is
// read from where it lies, as the bytes one at a time would read it (nearly every byte of real
// art is in a colour code or a cursor move): the offset of its final byte, or 0 for any other.
std::size_t whole_sequence_final(const unsigned char* bytes, std::size_t size, std::size_t i) {
    const std::size_t body = i + 2;
    if (body > size || bytes[i + 1] != '[') return 0;
    for (std::size_t j = body; j < size && j - body <= LONGEST_SEQUENCE; ++j) {
        const unsigned char c = bytes[j];
        if (c >= 0x20 && c <= 0x3f) continue;
        return c >= 0x40 && c <= 0x7e ? j : 0;
    }
    return 0;
}

read_csi read_whole_sequence(const unsigned char* bytes, std::size_t i, std::size_t final_at) {
    return read_sequence(
        std::string_view(reinterpret_cast<const char*>(bytes + i + 2), final_at - i - 2),
        static_cast<char>(bytes[final_at]));
}

// The whole sequence from `i` to `final_at`, read, played at offset `at`.
void play_whole_sequence(bbs_terminal& t, const read_csi& r, std::size_t at) {
    playing_from(t, at);
    t.parser.sequence_at = at;
    play_read(t, r);
}

// A run of glyphs from `i` to `end`, played at offset `at`.
void play_glyph_run(bbs_terminal& t, const unsigned char* bytes, std::size_t i, std::size_t end,
                    std::size_t at) {
    playing_from(t, at);
    put_glyphs(t, bytes + i, end - i, at);
}

// The byte after ESC: a control sequence or string begins, or an escape sequence goes on or ends.
bool escape_byte(bbs_terminal& t, unsigned char c) {
    if (c == '[') {
        t.parser.parse = parse_state::csi;
        t.parser.sequence.clear();
        t.parser.too_long = false;
    } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
        t.parser.parse = parse_state::string;
        changed(t,
                "a control string (OSC, DCS...) that BBS terminals show as text; "
                "left out");
    } else if (c >= 0x20 && c <= 0x2f) {
        t.parser.parse = parse_state::escape_more;
    } else if (c >= 0x30 && c <= 0x7e) {
        t.parser.parse = parse_state::ground;
        playing_from(t, t.parser.sequence_at);
        play_escape(t, c);
    } else {
        t.parser.parse = parse_state::ground;
        changed(t, "an escape byte with nothing after it; left out");
        return false;
    }
    return true;
}

// A byte after ESC [: the final ends the sequence, parameters and intermediates are held up to
// LONGEST_SEQUENCE bytes, and anything else cuts the sequence off.
bool csi_byte(bbs_terminal& t, unsigned char c) {
    if (c >= 0x40 && c <= 0x7e) {
        end_csi(t, static_cast<char>(c));
        return true;
    }
    if (c >= 0x20 && c <= 0x3f) {
        if (t.parser.sequence.size() < LONGEST_SEQUENCE)
            t.parser.sequence += static_cast<char>(c);
        else
            t.parser.too_long = true;
        return true;
    }
    t.parser.parse = parse_state::ground;
    changed(t, "a sequence cut off by another byte; left out");
    return false;
}

}  // namespace

bool sequence_byte(bbs_terminal& t, unsigned char c) {
    switch (t.parser.parse) {
        case parse_state::escape: return escape_byte(t, c);
        case parse_state::escape_more:
            if (c >= 0x20 && c <= 0x2f) return true;
            t.parser.parse = parse_state::ground;
            changed(t, "an escape sequence that BBS terminals do not know; left out");
            return c >= 0x30 && c <= 0x7e;
        case parse_state::csi: return csi_byte(t, c);
        case parse_state::string:
            if (c == BEL) t.parser.parse = parse_state::ground;
            if (c == ESC) t.parser.parse = parse_state::string_escape;
            return true;
        case parse_state::string_escape:
            t.parser.parse = c == '\\' ? parse_state::ground : parse_state::string;
            return true;
        case parse_state::ground: break;
    }
    return false;
}

namespace {

// A token that plays alike on every one of `count` screens standing on the ground at `i`: a
// control sequence that lies whole in the bytes, or a run of glyphs. It is read once and played
// on each at that screen's own offset (`fed[k] + i`); false, with nothing played, for any other.
bool play_shared_token(bbs_terminal* const* screens, const std::size_t* fed, std::size_t count,
                       const unsigned char* bytes, std::size_t size, std::size_t& i) {
    const unsigned char c = bytes[i];
    if (c == ESC) {
        const std::size_t final_at = whole_sequence_final(bytes, size, i);
        if (final_at == 0) return false;
        const read_csi r = read_whole_sequence(bytes, i, final_at);
        for (std::size_t k = 0; k < count; ++k) play_whole_sequence(*screens[k], r, fed[k] + i);
        i = final_at + 1;
        return true;
    }
    if (!GLYPH_BYTES[c]) return false;
    const std::size_t end = glyph_run_end(bytes, i, size);
    for (std::size_t k = 0; k < count; ++k) play_glyph_run(*screens[k], bytes, i, end, fed[k] + i);
    i = end;
    return true;
}

}  // namespace

void feed_ground(bbs_terminal& t, const unsigned char* bytes, std::size_t size, std::size_t& i,
                 std::size_t fed) {
    bbs_terminal* const self[] = {&t};
    if (play_shared_token(self, &fed, 1, bytes, size, i)) return;
    const unsigned char c = bytes[i];
    const std::size_t at = fed + i;
    playing_from(t, at);
    if (c == ESC) {
        t.parser.parse = parse_state::escape;
        t.parser.sequence_at = at;
        ++i;
    } else if (line_end(c)) {
        const std::size_t lines = text_lines(t, bytes + i, size - i, at);
        i += lines > 0 ? lines : play_line_ends(t, bytes + i, size - i, at);
    } else if (c == BS || c == TAB) {
        if (c == TAB) tab_stops_due(t);
        play_move(t, std::string_view(reinterpret_cast<const char*>(bytes + i), 1));
        watch_move(t, c == BS ? "a backspace" : "a tab");
        ++i;
    } else {
        ++i;  // 0 or BEL: nothing on the screen, and the cursor stays
    }
}

bool feed_ground_both(bbs_terminal& a, bbs_terminal& b, const unsigned char* bytes,
                      std::size_t size, std::size_t& i, std::size_t fed_a, std::size_t fed_b) {
    bbs_terminal* const both[] = {&a, &b};
    const std::size_t fed[] = {fed_a, fed_b};
    return play_shared_token(both, fed, 2, bytes, size, i);
}

}  // namespace bbs
