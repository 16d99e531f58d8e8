// Keys from handle 0 through functions 0Bh and 07h, so that a host's own redirector (or DOS's
// Ctrl-C check) sees every test and read. Standard input that has ended counts as the caller's
// hang-up, as the end of a pipe does on Linux: a redirected file at its end, or the NUL device.
// The console (platform/console.cpp) flushes its output before each test and read.
#include "platform/keys.h"

#include "platform/console_raw.h"
#include "platform/dos/dos_calls.h"

namespace {

// IOCTL 4400h's device information: a device, and for a device the NUL device.
constexpr std::uint16_t IS_DEVICE = 0x80;
constexpr std::uint16_t IS_NUL_DEVICE = 0x04;

// Function 0Bh: AL = FFh when a character is waiting. For a redirected file some DOSes (DOSBox)
// answer FFh at its end too, and 07h then repeats the last byte, so the end is not told here.
bool character_waiting() {
    dos_regs r;
    r.ax = 0x0B00;
    int21(r);
    return (r.ax & 0xFF) != 0;
}

// A file has ended when its position has reached its size. A file whose pointer cannot be moved
// has ended too: nothing can be read from it.
bool file_at_end() {
    std::uint32_t position = 0, size = 0;
    return !position_and_size(STANDARD_INPUT, position, size) || position >= size;
}

// NUL never gets a key; any other device (CON, AUX, a COM port, a host's own) may at any time.
bool input_ended() {
    dos_regs r;
    r.ax = 0x4400;
    r.bx = STANDARD_INPUT;
    if (!int21(r)) return true;  // no standard input at all
    if ((r.dx & IS_DEVICE) != 0) return (r.dx & IS_NUL_DEVICE) != 0;
    return file_at_end();
}

}  // namespace

bool raw_key_ready() { return input_ended() || character_waiting(); }

int raw_read_key() {
    if (input_ended()) return KEY_END;
    dos_regs r;
    r.ax = 0x0700;
    int21(r);
    return r.ax & 0xFF;
}

// Only what is waiting now: a caller who keeps typing cannot hold the exit up.
void discard_waiting_keys() {
    for (int left = 256; left > 0 && !input_ended() && character_waiting(); --left) {
        dos_regs r;
        r.ax = 0x0700;
        int21(r);
    }
}
