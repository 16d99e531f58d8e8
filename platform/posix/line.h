// What the POSIX console, keys and session share about the caller's line.
#pragma once

// True once a write to fd 1 failed for good: the caller is gone, so waiting for a key is over.
bool output_lost();
// Sets up the console's buffering for what fd 1 is (a terminal writes through at once).
void console_start();
