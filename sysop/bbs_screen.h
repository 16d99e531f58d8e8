// A BBS caller's terminal: an 80x24 screen that plays what the door sends, on libvterm's screen
// layer behind a bounded parser of our own, so that sequences terminals read differently are
// made sound (and told) before libvterm sees them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sysop/bbs_cell.h"

// At once: the cursor goes to the next row as soon as column 80 is written (BBS terminal
// programs). Deferred: it waits there until the next character comes (VT terminals).
enum class wrap_rule { at_once, deferred };

struct bbs_terminal;  // libvterm's screen and our parser's state; bbs_screen.cpp owns it

struct bbs_screen {
    // `ice`: the blink attribute gives a bright background instead of blinking.
    bbs_screen(wrap_rule rule, bool ice);
    ~bbs_screen();
    bbs_screen(const bbs_screen&) = delete;
    bbs_screen& operator=(const bbs_screen&) = delete;

    std::unique_ptr<bbs_terminal> terminal;
};

// Plays bytes (host colour codes already turned into SGR) as the caller's terminal would.
void bbs_feed(bbs_screen& screen, std::string_view bytes);
// The terminal's answers to the door's queries (DA, DSR/CPR) since the last call.
std::string bbs_take_replies(bbs_screen& screen);
const bbs_grid& bbs_cells(const bbs_screen& screen);
bbs_position bbs_cursor(const bbs_screen& screen);
