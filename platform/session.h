// Start and end of a run: the terminal's modes are set for the visit and put back afterwards.
#pragma once

// The exit statuses the host sees: the visit's, and the start's own when the door cannot run.
inline constexpr int STATUS_DONE = 0;     // a visit shown, or the caller said no
inline constexpr int STATUS_NOT_RUN = 1;  // no argument, or no ANSI on the caller's side
inline constexpr int STATUS_FAILED = 2;   // a file could not be read, or no memory

void platform_begin();
// Flushes the console and restores the terminal; safe to call more than once.
void platform_end();
