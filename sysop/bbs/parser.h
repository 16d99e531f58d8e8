// The BBS screen's bounded parser, parser.cpp's: the state between bytes, the sequence it holds
// after ESC [ and the values it reads there, bounded so that no sequence costs an allocation or
// overruns libvterm.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

struct bbs_terminal;

namespace bbs {

// The changes that name a bound, worded from the bound itself; built once, as events keep
// their text's address.
enum cut_text { SGR_IN_PIECES, REPEATS_CUT, PARAMETERS_CUT, VALUE_CUT, CUT_TEXTS };

constexpr int MOST_PARAMETERS = 16;  // libvterm's own bound
constexpr long LARGEST_VALUE = 65535;
constexpr std::size_t LONGEST_SEQUENCE = 64;  // bytes after ESC [

enum class parse_state { ground, escape, escape_more, csi, string, string_escape };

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

struct parser_state {
    parse_state parse = parse_state::ground;
    std::string sequence;  // after ESC [ (bounded)
    bool too_long = false;
    std::size_t sequence_at = 0;  // offset of its ESC
};

struct csi {
    char leader = 0;
    values_of_csi values;  // -1: left out
    std::string between;   // intermediate bytes (at most 2, within the string's own room)
    char final = 0;
};

const char* text_of(cut_text which);
long value_or(const csi& s, std::size_t i, long otherwise);
bool in(char c, std::string_view set);
// One byte of a sequence; false when it ended the sequence without being part of it, so the
// ground state takes it.
bool sequence_byte(bbs_terminal& t, unsigned char c);
// A byte on the ground, with what follows it as far as it is taken together; `fed` is the offset
// of bytes[0] in all that was fed.
void feed_ground(bbs_terminal& t, const unsigned char* bytes, std::size_t size, std::size_t& i,
                 std::size_t fed);
// Two screens fed the same bytes, both on the ground at bytes[i]: a token that either plays
// whatever its state (a run of glyphs, a control sequence that lies whole in `bytes`) is read
// once and played on each, as feed_ground on each would play it; false, with nothing done, for
// any other, which each screen takes by itself. `fed_a` and `fed_b`: the offset of bytes[0] in
// all that each was fed.
bool feed_ground_both(bbs_terminal& a, bbs_terminal& b, const unsigned char* bytes,
                      std::size_t size, std::size_t& i, std::size_t fed_a, std::size_t fed_b);
// Within a sequence or string, not on the ground.
inline bool in_sequence(const bbs_terminal& t);
// The offset of the ESC of the sequence being played.
inline std::size_t sequence_at(const bbs_terminal& t);

}  // namespace bbs
