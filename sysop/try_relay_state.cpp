// The relay's decisions, apart from its descriptors: one frame queued at most, and the replies to
// the console's open questions acted on and kept from the door.
#include "sysop/try_relay_state.h"

// Moves bytes two ways through plain buffers. Door output is converted by host_codes_to_sgr and
// played on the screen, then marks a frame due; draw_when_free turns that into bytes in
// `to_screen` only while none are pending. screen_taken counts those off but draws nothing, so a
// frame that fell due meanwhile needs another call of draw_when_free. Terminal input goes through
// filter_replies into `to_door`, and the replies found change the state.
relay_state::relay_state(wrap_rule wrap, bool ice, colour_depth depth, const charset_table* charset)
    : screen(wrap, ice) {
    look.depth = depth;
    look.charset = charset;
}

std::size_t screen_queued(const relay_state& s) { return s.to_screen.size() - s.screen_sent; }

void drop_screen_queue(relay_state& s) {
    s.to_screen.clear();
    s.screen_sent = 0;
}

void screen_taken(relay_state& s, std::size_t n) {
    s.screen_sent += n;
    // A partial take only moves the offset: of 100 bytes queued, 60 taken leave `screen_sent` at
    // 60 and 40 to go.
    if (s.screen_sent >= s.to_screen.size()) drop_screen_queue(s);
}

void draw_when_free(relay_state& s) {
    if (screen_queued(s) > 0) return;
    if (s.whole_due) {
        // The whole screen includes whatever changes were due, so both flags fall together.
        s.whole_due = s.frame_due = false;
        s.look.latest = bbs_cells(s.screen);
        s.look.cursor = bbs_cursor(s.screen);
        s.to_screen += draw_resize(s.look, s.rows, s.columns);
    } else if (s.frame_due) {
        s.frame_due = false;
        const bbs_grid& cells = bbs_cells(s.screen);
        s.to_screen += draw_frame(s.look, cells, bbs_cursor(s.screen), bbs_rows_changed(s.screen));
    }
}

void door_output(relay_state& s, std::string_view bytes) {
    std::string played;
    host_codes_to_sgr(s.codes, bytes, played);
    bbs_feed(s.screen, played);
    s.to_door += bbs_take_replies(s.screen);
    // Set on each call, so output that arrives while a frame is still queued adds up to one later
    // frame.
    s.frame_due = true;
    draw_when_free(s);
}

void door_ended(relay_state& s) {
    std::string rest;
    finish_host_codes(s.codes, rest);
    bbs_feed(s.screen, rest);
    s.frame_due = true;
    draw_when_free(s);
}

void door_took(relay_state& s, std::size_t n) { s.to_door.erase(0, n); }

namespace {

// A reply to one of the console's questions.
void act_on_reply(relay_state& s, const terminal_reply& reply) {
    if (reply.what == terminal_reply::cursor_position) {
        // The first answer decides; a later one leaves the column alone.
        if (s.utf8_asked && !s.utf8_answered) s.utf8_column = reply.second;
        s.utf8_answered = s.utf8_asked;
        return;
    }
    if (reply.first != REVERSE_VIDEO_MODE || !s.reverse_asked || s.reverse_known) return;
    s.reverse_known = true;
    if (reply.second != MODE_SET) return;
    s.reverse_was_on = true;
    s.to_screen += REVERSE_VIDEO_OFF;  // after the frame queued, if any: frames are whole
}

}  // namespace

void terminal_input(relay_state& s, std::string_view bytes) {
    std::vector<terminal_reply> replies;
    filter_replies(s.replies, bytes, s.to_door, replies);
    for (const terminal_reply& reply : replies) act_on_reply(s, reply);
}

void release_keys(relay_state& s) { release_held(s.replies, s.to_door); }

void replies_overdue(relay_state& s) { stop_awaiting(s.replies, s.to_door); }

void terminal_resized(relay_state& s, int rows, int columns) {
    s.rows = rows;
    s.columns = columns;
    s.whole_due = true;
    draw_when_free(s);
}

void enter_screen(relay_state& s, bool ask) {
    if (ask && !s.reverse_asked) {
        s.reverse_asked = true;
        // Without this the filter would pass the terminal's reply to the door as keys.
        s.replies.awaits_mode = true;
        s.to_screen += REVERSE_VIDEO_QUESTION;
    }
    s.to_screen += ENTER_MODES;
    // leave_bytes turned reverse video on again for a stop, so a return turns it off. On the first
    // entry the flag is still false and act_on_reply does it.
    if (s.reverse_was_on) s.to_screen += REVERSE_VIDEO_OFF;
    s.whole_due = true;
}

std::string rescue_bytes(const relay_state& s) {
    // A copy, so that draw_leave cannot change what the continuing visit believes is shown.
    drawer left = s.look;
    std::string out = draw_leave(left);
    if (s.reverse_was_on) out += REVERSE_VIDEO_ON;
    return out;
}

std::string leave_bytes(relay_state& s) {
    std::string out = rescue_bytes(s);
    draw_leave(s.look);  // which shows no frame from here on
    return out;
}

void ask_utf8(relay_state& s) {
    s.utf8_asked = true;
    s.replies.awaits_position = true;
    s.to_screen += UTF8_QUESTION;
}

void utf8_asked_done(relay_state& s, const charset_table* eight_bit) {
    if (s.utf8_asked) s.to_screen += UTF8_QUESTION_ERASED;
    // The column stays 0 when nothing was asked or answered, which also chooses `eight_bit`.
    if (s.utf8_column != UTF8_ANSWER_COLUMN) s.look.charset = eight_bit;
}
