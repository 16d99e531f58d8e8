// Keys from handle 0 through functions 0Bh and 07h, so that a host's own redirector (or DOS's
// Ctrl-C check) sees every test and read. Standard input redirected from a file that has
// ended counts as the caller's hang-up, as the end of a pipe does on Linux.
#include "platform/keys.h"

#include "platform/dos/dos_calls.h"

namespace {

constexpr std::uint16_t STANDARD_INPUT = 0;

// Function 0Bh: AL = FFh when a character is waiting (for a file: when it has not ended).
bool character_waiting() {
    dos_regs r;
    r.ax = 0x0B00;
    int21(r);
    return (r.ax & 0xFF) != 0;
}

// A file at its end never gets a key; a device (CON, the host's COM port) may at any time.
bool input_ended() { return !is_device(STANDARD_INPUT) && !character_waiting(); }

}  // namespace

bool key_ready() {
    console_flush();
    return character_waiting() || input_ended();
}

int read_key() {
    console_flush();
    if (input_ended()) return KEY_END;
    dos_regs r;
    r.ax = 0x0700;
    int21(r);
    return r.ax & 0xFF;
}

// Only what is waiting now: a caller who keeps typing cannot hold the exit up.
void discard_waiting_keys() {
    for (int left = 256; left > 0 && character_waiting() && !input_ended(); --left) {
        dos_regs r;
        r.ax = 0x0700;
        int21(r);
    }
}
