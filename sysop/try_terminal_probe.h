// The console's questions to the sysop's terminal (does it take UTF-8, is its reverse video on)
// and their replies: picked out of the terminal's input whenever they come, so that none ever
// reaches a door as keys or a shell as a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// é (C3 A9: two printable characters in any 8-bit codeset, neither a C1 control) at the start of
// the line, then a cursor-position query: the cursor at UTF8_ANSWER_COLUMN means the two bytes
// drew one character.
inline constexpr std::string_view UTF8_QUESTION = "\r\xc3\xa9\x1b[6n";
inline constexpr int UTF8_ANSWER_COLUMN = 2;
inline constexpr std::string_view UTF8_QUESTION_ERASED = "\r\x1b[K";
inline constexpr int UTF8_PROBE_MS = 300;  // long enough for a terminal across ssh
// A reply later than that is still waited for, up to this, so that it is not left for the shell.
inline constexpr int LATE_REPLY_MS = 1000;
// DECRQM of DECSCNM: whether the whole screen is in reverse video.
inline constexpr std::string_view REVERSE_VIDEO_QUESTION = "\x1b[?5$p";
inline constexpr int REVERSE_VIDEO_MODE = 5;
inline constexpr std::string_view REVERSE_VIDEO_OFF = "\x1b[?5l", REVERSE_VIDEO_ON = "\x1b[?5h";

// A reply as the terminal sends it, with CSI as ESC [ or as the 8-bit 0x9B:
// a cursor position (CSI row ; column R) or a DEC mode's state (CSI ? mode ; state $ y).
struct terminal_reply {
    enum kind { cursor_position, mode_state } what;
    int first, second;  // row and column, or mode and state
    bool operator==(const terminal_reply&) const = default;
};
inline constexpr int MODE_SET = 1;  // a DEC mode's state in its reply: set (reset is 2)

// What is left of the terminal's input once the replies are taken out: the part of a reply that
// a read ended in is held until the next read says whether it was one. Only a reply to a question
// still open is taken out, once: keys shaped like one (xterm's Shift-F3 is CSI 1;2R) are keys
// whenever no such question is open.
struct reply_filter {
    std::string held;
    int continuation_left = 0;  // of a UTF-8 character: 0x9B there is part of it, not CSI
    bool awaits_position = false, awaits_mode = false;  // the questions open
};
// `input`'s keys appended to `keys`, its replies to `replies`; a reply closes its question.
void filter_replies(reply_filter& f, std::string_view input, std::string& keys,
                    std::vector<terminal_reply>& replies);
// The held bytes given up as keys: no more input came to finish them.
void release_held(reply_filter& f, std::string& keys);
// The questions' while is over: no reply is waited for, and what was held is keys.
void stop_awaiting(reply_filter& f, std::string& keys);
bool awaits_reply(const reply_filter& f);
// How long held bytes wait for the rest: an Escape key is seldom followed by more within a
// key's time; a reply's number cut off by a read is the rest of a reply on its way.
inline constexpr int HELD_KEY_MS = 50, HELD_REPLY_MS = 500;
int held_wait_ms(const reply_filter& f);

// The descriptor a reply from the terminal on `out` can be read from: `in` when it is that same
// terminal and the console is in its foreground, else -1 (nothing is asked then).
int reply_source(int in, int out);

// Asks the terminal on `out` whether it takes UTF-8 and waits for the reply on `in` for up to
// `timeout_ms`, with echo and line editing off, then a while longer for a late one (to
// `late_ms`) so that it is dropped; the line is erased afterwards and the modes restored, on an
// ending signal too, which then ends the console. False on no reply in time, or when no reply
// can be read (see reply_source).
bool terminal_takes_utf8(int in, int out, int timeout_ms = UTF8_PROBE_MS,
                         int late_ms = LATE_REPLY_MS);
