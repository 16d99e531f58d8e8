// Fuzz target: the relay's state between its reads and writes, the door's output and the sysop's
// terminal's input together: keys and the terminal's replies (7-bit and 8-bit, cut anywhere by
// the reads), resizes to terminals of any size up to 65535x65535, a terminal that takes its
// output a little at a time, and the console's two questions. Only the keys reach the door (and
// a reply that answers no open question is a key: one already answered, or after the questions'
// while), a reply to a question is acted on, and one frame at most is ever queued.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_text.h"
#include "sysop/try_relay_state.h"

namespace {

// The input is a run of events, each an operation byte (modulo EVENTS) and its operands.
enum event {
    DOOR_OUTPUT,     // a length byte, then that many bytes the door writes
    KEY,             // a byte: one of KEYS, typed
    REPLY,           // a form byte, then two numbers of two bytes each: a reply the terminal sends
    TERMINAL_READ,   // a byte: the console reads that many + 1 bytes of what the terminal sent
    HELD_TIME_OUT,   // the while a held start of a reply waits is over
    RESIZE,          // a byte: the terminal becomes SIZES[byte]
    TERMINAL_TAKES,  // two bytes: the terminal takes that many bytes of the queue
    QUESTION_OVER,   // the time for the answer on UTF-8 is over
    NOISE,           // a length byte, then any bytes the terminal sends (the keys are unknown then)
    REPLIES_OVERDUE,  // the questions' while is over: every reply from now on is keys
    EVENTS
};

// What a sysop types: no '[' and no lone 0x9B, so that keys never make a reply of their own; an
// Escape alone waits to be given up as a key when no more comes.
constexpr std::string_view KEYS[] = {
    "y",      "n",      "\r",        "\x03",     "\x7f",         "1",    ";",     "R",  "$", "?",
    "\x1b[A", "\x1bOB", "\x1b[1;5C", "\xc4\x9b", "\xe2\x82\xac", "\x1b", "\x1bx", "\t",
};

struct size {
    int rows, columns;
};
constexpr size SIZES[] = {
    // rows columns
    {24, 80}, {25, 81}, {23, 80}, {24, 79}, {1, 1}, {200, 400}, {65535, 65535}, {65535, 80},
};

constexpr std::size_t MOST_QUEUED = 256 << 10;  // a whole frame of the 80x24 screen, and more
constexpr std::size_t MOST_HELD = 32;

[[noreturn]] void fail(const char* what, std::string_view bytes = {}) {
    std::fprintf(stderr, "fuzz_relay: %s\n  \"%s\"\n", what, visible(bytes.substr(0, 400)).c_str());
    std::abort();
}

const charset_table& table(const char* codeset) {
    static charset_table utf8, ascii;
    charset_table& t = codeset[0] == 'U' ? utf8 : ascii;
    std::string reason;
    if (t.codeset.empty() && !make_charset(codeset, t, reason)) fail("no charset", reason);
    return t;
}

struct input {
    std::string_view data;
    std::size_t at = 0;
    bool done() const { return at >= data.size(); }
    unsigned byte() { return done() ? 0 : static_cast<unsigned char>(data[at++]); }
    std::string_view bytes(std::size_t n) {
        const std::string_view out = data.substr(std::min(at, data.size()), n);
        at += out.size();
        return out;
    }
};

// The terminal's side: what it sent and the console has not read, byte by byte a key's or a
// reply's; and what the console must make of it.
struct terminal_side {
    std::string sent;
    std::vector<bool> in_reply;  // of each byte of `sent`
    bool reply_cut = false;      // the console has read part of a reply, and not the rest
    std::string keys;            // the keys the door must get
    bool keys_known = true;      // no noise was sent
    int first_reverse_state = 0;
    int first_column = 0;
    // The questions open: a reply of the kind sent while its question is open answers it (it is
    // read before any later one) and closes it.
    bool position_open = false, mode_open = true;
};

std::string reply_bytes(unsigned form, int first, int second) {
    const std::string csi = form & 1 ? "\x9b" : "\x1b[";
    const std::string numbers = std::to_string(first) + ";" + std::to_string(second);
    return form & 2 ? csi + "?" + numbers + "$y" : csi + numbers + "R";
}

void send(terminal_side& t, std::string_view bytes, bool reply) {
    t.sent += bytes;
    t.in_reply.insert(t.in_reply.end(), bytes.size(), reply);
}

void console_reads(relay_state& s, terminal_side& t, std::size_t n) {
    n = std::min(n, t.sent.size());
    if (n == 0) return;
    terminal_input(s, std::string_view(t.sent).substr(0, n));
    t.reply_cut = n < t.sent.size() && t.in_reply[n - 1] && t.in_reply[n];
    t.sent.erase(0, n);
    t.in_reply.erase(t.in_reply.begin(), t.in_reply.begin() + static_cast<long>(n));
}

void check_bounds(const relay_state& s) {
    if (screen_queued(s) > MOST_QUEUED) fail("more than a frame queued");
    if (s.replies.held.size() > MOST_HELD) fail("too much held", s.replies.held);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    input in{std::string_view(reinterpret_cast<const char*>(data), size)};
    const unsigned options = in.byte();
    relay_state s(options & 1 ? wrap_rule::deferred : wrap_rule::at_once, options & 2,
                  options & 4 ? colour_depth::truecolour : colour_depth::sgr16, &table("UTF-8"));
    const charset_table* eight_bit = &table("ANSI_X3.4-1968");
    const bool ask_utf8_first = options & 8;
    if (ask_utf8_first) ask_utf8(s);
    enter_screen(s, true);
    terminal_resized(s, 24, 80);
    terminal_side t;
    std::string keys_got;
    bool question_over = !ask_utf8_first;
    t.position_open = ask_utf8_first;
    while (!in.done()) {
        switch (in.byte() % EVENTS) {
            case DOOR_OUTPUT:
                door_output(s, in.bytes(in.byte()));
                door_took(s, s.to_door.size());  // the screen's answers: the door's own
                break;
            case KEY: {
                const std::string_view key = KEYS[in.byte() % std::size(KEYS)];
                send(t, key, false);
                t.keys += key;
                break;
            }
            case REPLY: {
                const unsigned form = in.byte();
                const int first = static_cast<int>(in.byte() << 8 | in.byte());
                const int second = static_cast<int>(in.byte() << 8 | in.byte());
                const bool mode = form & 2;
                bool& open = mode ? t.mode_open : t.position_open;
                const std::string bytes = reply_bytes(form, first, second);
                if (!open) {  // a key shaped like a reply, as xterm's Shift-F3 is
                    send(t, bytes, false);
                    t.keys += bytes;
                    break;
                }
                open = false;
                if (mode && first == REVERSE_VIDEO_MODE)
                    t.first_reverse_state = second == 0 ? -1 : second;
                if (!mode && !question_over) t.first_column = second == 0 ? -1 : second;
                send(t, bytes, true);
                break;
            }
            case TERMINAL_READ: console_reads(s, t, in.byte() + 1); break;
            case HELD_TIME_OUT:
                if (!t.reply_cut) release_keys(s);
                break;
            case RESIZE: {
                const struct size z = SIZES[in.byte() % std::size(SIZES)];
                terminal_resized(s, z.rows, z.columns);
                break;
            }
            case TERMINAL_TAKES: {
                const std::size_t n = in.byte() << 8 | in.byte();
                screen_taken(s, std::min(n, screen_queued(s)));
                draw_when_free(s);
                break;
            }
            case QUESTION_OVER:
                if (question_over) break;
                question_over = true;
                console_reads(s, t, t.sent.size());
                utf8_asked_done(s, eight_bit);
                break;
            case NOISE:
                send(t, in.bytes(in.byte()), false);
                t.keys_known = false;
                break;
            case REPLIES_OVERDUE:
                // What came before the while was over is read first, as the relay's loop reads.
                console_reads(s, t, t.sent.size());
                replies_overdue(s);
                t.position_open = t.mode_open = false;
                break;
        }
        check_bounds(s);
        keys_got += s.to_door;  // the door reads every key as it comes
        door_took(s, s.to_door.size());
    }
    // A reply still unsent at the end is not counted: the terminal sent it, so it is read now.
    console_reads(s, t, t.sent.size());
    release_keys(s);
    keys_got += s.to_door;
    if (!question_over) utf8_asked_done(s, eight_bit);
    check_bounds(s);
    if (!t.keys_known) return 0;
    if (keys_got != t.keys) fail("the door got other keys than the sysop's", keys_got);
    if (s.reverse_was_on != (t.first_reverse_state == MODE_SET))
        fail("reverse video taken other than the terminal said");
    const std::string leave = leave_bytes(s);
    if ((leave.find(REVERSE_VIDEO_ON) != std::string::npos) != s.reverse_was_on)
        fail("reverse video given back other than it was found", leave);
    const bool utf8 = !ask_utf8_first || t.first_column == 2;
    if (s.look.charset != (utf8 ? &table("UTF-8") : eight_bit))
        fail("drawn in another charset than the terminal said");
    return 0;
}
