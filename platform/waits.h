// Waits in milliseconds, the console's output flushed first. Linux sleeps, so the host's other
// nodes have the processor meanwhile; DOS watches the interval timer and gives up no time (the
// key wait gives the time slice back to a multitasker itself, multitask/multitask.h).
#pragma once

// Sleeps at least this many milliseconds.
void wait_ms(unsigned milliseconds);
