// Start and end of a run: the terminal's modes are set for the visit and put back afterwards.
#pragma once

void platform_begin();
// Flushes the console and restores the terminal; safe to call more than once.
void platform_end();
