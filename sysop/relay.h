// The door on a pseudo-terminal of its own, as a host runs it: the sysop's keys in as they come,
// the door's bytes out as they come, a hang-up passed on, and the door's end reported.
#pragma once

#include <string>
#include <vector>

#include "sysop/charset.h"

inline constexpr unsigned short DOOR_ROWS = 24;
inline constexpr unsigned short DOOR_COLUMNS = 80;

struct door_run {
    std::string door;               // the program's path
    std::string dir;                // its working directory
    std::vector<std::string> args;  // after the program's name
    const charset_table* charset = nullptr;
};

struct door_end {
    bool signalled = false;
    int number = 0;  // the exit status, or the signal
};

// From here on SIGTERM, SIGHUP and SIGINT end the relay (or, before it starts, keep it from
// starting) instead of this program, so that nothing it made is left behind.
void catch_stop_signals();
// The signal that asked to stop, or 0.
int stop_requested();

// Runs the door with the sysop's terminal raw and relays until the door has ended. False, with
// `error` set, when the door could not be started; the terminal is then as it was.
bool relay_door(const door_run& run, door_end& end, std::string& error);

// The exit status a host would see: the door's own, or 128 + the signal's number.
int exit_status(const door_end& end);
