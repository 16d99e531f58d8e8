// The local date and time, broken down by the platform (after the host's time-zone setting on
// Linux, the DOS clock on DOS), so that the core needs no time library of its own.
#pragma once

struct local_time {
    int year;     // full year, e.g. 1996 (a year beyond int is a failed reading)
    int month;    // 1-12
    int day;      // 1-31
    int weekday;  // 0 = Sunday
    int hour, minute, second;
};

// False when the clock cannot be read or its reading has no local date (a year beyond an int).
bool local_now(local_time& now);
