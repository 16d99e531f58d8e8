// Waits in milliseconds that hand the processor to the host's other nodes.
#pragma once

// Sleeps at least this many milliseconds.
void wait_ms(unsigned milliseconds);
