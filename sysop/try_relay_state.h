// What the relay holds between its reads and writes: the caller's BBS screen and what of it the
// sysop's terminal shows, the one frame being written, the keys and answers for the door, and the
// console's questions to the terminal with their replies. No descriptor, no clock: the loop in
// sysop/try_relay.cpp reads, writes and waits, and tells this what came and what was taken.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sysop/bbs/screen.h"
#include "sysop/charset.h"
#include "sysop/draw.h"
#include "sysop/try_terminal_probe.h"

struct relay_state {
    relay_state(wrap_rule wrap, bool ice, colour_depth depth, const charset_table* charset);
    bbs_screen screen;  // the caller's
    host_code_state codes;
    drawer look;  // what the sysop's terminal shows of it
    bool frame_due = false;
    bool whole_due = false;                            // at `rows` x `columns`
    int rows = SCREEN_HEIGHT, columns = SCREEN_WIDTH;  // the terminal's size as last told
    std::string to_door;    // keys and the screen's answers, not yet written to the door
    std::string to_screen;  // from `screen_sent` on, not yet written to the terminal
    std::size_t screen_sent = 0;
    reply_filter replies;
    bool utf8_asked = false, utf8_answered = false;
    int utf8_column = 0;
    bool reverse_asked = false, reverse_known = false;
    bool reverse_was_on = false;  // drawn with it off, and given back at the end
};

std::size_t screen_queued(const relay_state& s);
void drop_screen_queue(relay_state& s);
// The terminal took `n` more bytes of the queue.
void screen_taken(relay_state& s, std::size_t n);
// Once the terminal has taken the frame before (so one frame at most is ever queued): the whole
// screen at the terminal's size when that is due, else the changes since the last frame.
void draw_when_free(relay_state& s);

// The door's bytes, played on the caller's screen; its answers queued for the door.
void door_output(relay_state& s, std::string_view bytes);
// The door's last bytes: a colour code cut off by its end is played as the bytes it was.
void door_ended(relay_state& s);
// The door took `n` bytes of `to_door`.
void door_took(relay_state& s, std::size_t n);

// The terminal's input: keys queued for the door, and the replies to the console's questions
// while they are open acted on. The start of a reply a read ended in is held (see held_wait_ms)
// until release_keys() gives it up as keys.
void terminal_input(relay_state& s, std::string_view bytes);
void release_keys(relay_state& s);
// The console's questions have had their while (LATE_REPLY_MS): from now on every input is keys.
void replies_overdue(relay_state& s);

// A new size of the terminal: the screen is drawn whole at it, or the notice shown.
void terminal_resized(relay_state& s, int rows, int columns);

// The alternate screen and the visit's modes (reverse video asked about once, when `ask`), then
// the screen drawn whole: at the start and after each stop.
void enter_screen(relay_state& s, bool ask);
// The bytes that give the terminal back as it was before the visit, which then shows no frame;
// and the same bytes for a fault's handler to write, with the visit going on meanwhile.
std::string leave_bytes(relay_state& s);
std::string rescue_bytes(const relay_state& s);

// The question whether the terminal takes UTF-8, queued; and its end: the line erased, and the
// 8-bit stand-ins (`eight_bit`) chosen unless the terminal said it takes UTF-8.
void ask_utf8(relay_state& s);
void utf8_asked_done(relay_state& s, const charset_table* eight_bit);
