// The door on a pseudo-terminal of its own, as a host runs it: the sysop's keys in as they come,
// the door's bytes played on a caller's BBS screen, which answers the door's queries and is drawn
// on the sysop's terminal as it changes; a hang-up passed on, and the door's end reported. The
// console's signals are taken here too: they are noted, and acted on by the relay's own loop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sysop/bbs_screen.h"
#include "sysop/charset.h"
#include "sysop/draw.h"

struct door_run {
    std::string door;                        // the program's absolute name
    std::string dir;                         // its working directory
    std::vector<std::string> args;           // after the program's name
    const charset_table* charset = nullptr;  // the sysop's terminal's
    wrap_rule wrap = wrap_rule::at_once;
    colour_depth depth = colour_depth::sgr16;
    bool ice = false;  // the template asks for iCE colours: blink is a bright background
};

// The sysop's terminal's size, from standard output; false when it has none to tell.
bool terminal_size(int& rows, int& columns);

struct door_end {
    bool signalled = false;
    int number = 0;  // the exit status, or the signal
};

// From here on every signal that would end or stop this program is blocked and only noted when
// the relay waits: an ending one ends the visit (or keeps it from starting) with nothing left
// behind, a stop gives the terminal's modes back until the continue. Call it first thing.
void take_signals();
// The ending signal that came, or 0; one still pending counts.
int ending_signal();
// Ends this program by `sig`, as it would have ended at once without take_signals().
[[noreturn]] void end_by(int sig);

// Runs the door with the sysop's terminal raw and relays until the door has ended or an ending
// signal came. False, with `error` set, when the door could not be started; the terminal is then
// as it was. On true the door is gone and the terminal's modes are as they were before.
bool relay_door(const door_run& run, door_end& end, std::string& error);

// Writes a line to the sysop's terminal, giving up when it takes no output for a while.
void report_line(std::string_view line);

// The exit status a host would see: the door's own, or 128 + the signal's number.
int exit_status(const door_end& end);
