// Start and end of a run on DOS: the console is set for what handle 1 is (a device takes every
// write at once, a file gets blocks), and its last block goes out at the end.
#include "platform/session.h"

#include "platform/console_raw.h"
#include "platform/dos/dos_calls.h"

void platform_begin() { console_start(is_device(STANDARD_OUTPUT)); }

void platform_end() { console_flush(); }
