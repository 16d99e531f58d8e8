// Start and end of a run on DOS: nothing to set at the start (the console is set up before
// main), and the console's last block goes out at the end.
#include "platform/session.h"

#include "platform/console_raw.h"

void platform_begin() {}

void platform_end() { console_flush(); }
