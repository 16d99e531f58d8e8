// The console's controls that only the POSIX side uses: its set-up for what fd 1 is, the flush
// that the key reads, the waits and the exit make, and whether the caller's line is gone.
#pragma once

// A terminal is written through at once; anything else is gathered in blocks.
void console_start(bool terminal);
// Sends what the console has gathered.
void console_flush();
// True once a write to fd 1 failed for good: the caller is gone, so waiting for a key is over.
bool output_lost();
