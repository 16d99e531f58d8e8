// The door on a pseudo-terminal of its own, as a host runs it: the sysop's keys in as they come,
// the door's bytes played on a caller's BBS screen, which answers the door's queries and is drawn
// on the sysop's terminal as it changes; a hang-up passed on, and the door's end reported. The
// console's signals (sysop/try_endings.h) are acted on by the relay's own loop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sysop/bbs/screen.h"
#include "sysop/charset.h"
#include "sysop/draw.h"

struct door_run {
    std::string door;                        // the program's absolute name
    std::string dir;                         // its working directory
    std::vector<std::string> args;           // after the program's name
    const charset_table* charset = nullptr;  // the sysop's terminal's
    // When only the terminal can say whether it takes UTF-8: `charset` is UTF-8's, this one the
    // 8-bit stand-ins' for a terminal that says no or nothing.
    const charset_table* eight_bit = nullptr;
    wrap_rule wrap = wrap_rule::at_once;
    colour_depth depth = colour_depth::sgr16;
    bool erases_in_background = true;  // see erases_in_background_of()
    bool ice = false;  // the template asks for iCE colours: blink is a bright background
};

// The sysop's terminal's size, from standard output; false when it has none to tell.
bool terminal_size(int& rows, int& columns);

struct door_end {
    bool signalled = false;
    int number = 0;  // the exit status, or the signal
};

// Runs the door, and once it has started, with the sysop's terminal raw, relays until the door
// has ended or an ending signal came (take_signals() first: an ending one ends the visit with
// nothing left behind, a stop gives the terminal's modes back until the continue). False, with
// `error` set, when the door could not be started; nothing was written to the terminal then. On
// true every process the door left is gone and the terminal's modes are as they were.
bool relay_door(const door_run& run, door_end& end, std::string& error);

// Writes a line to the sysop's terminal, giving up when it takes no output for a while.
void report_line(std::string_view line);

// The exit status a host would see: the door's own, or 128 + the signal's number.
int exit_status(const door_end& end);
