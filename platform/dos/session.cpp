// Start and end of a run on DOS: the console is set for what handle 1 is (a device takes every
// write at once, a file gets blocks), the door's own critical-error handler is put in INT 24h for
// the run, and at the end the last block goes out and the host's handler is put back.
#include "platform/session.h"

#include "platform/console_raw.h"
#include "platform/dos/dos_calls.h"

namespace {

constexpr std::uint8_t CRITICAL_ERROR = 0x24;

constinit std::uint16_t host_handler_segment = 0;
constinit std::uint16_t host_handler_offset = 0;
constinit bool handler_installed = false;

// Function 25h: DS:DX becomes the vector.
void set_vector(std::uint8_t number, std::uint16_t segment, std::uint16_t offset) {
    asm volatile(
        "pushw %%ds\n\t"
        "mov %w2, %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        :
        : "a"(static_cast<std::uint16_t>(0x2500 | number)), "d"(offset), "r"(segment)
        : "cc", "memory");
}

}  // namespace

// DOS calls INT 24h when a drive is not ready, a disk cannot be read or a device fails, and its
// default handler asks "Abort, Retry, Fail?" on the local console, where no caller sees it and no
// one may be there to answer. The door's handler answers Fail (AL = 3) at once and touches
// nothing else, so the DOS call that met the error fails and the door gives its own message for
// that file and its status, as for a file it cannot open. (DOS 3.0 and later know Fail; where a
// call does not allow it, DOS ends the program as on Abort, still without a question.)
extern "C" [[gnu::naked]] void dos_critical_error() {
    asm volatile(
        "movb $3, %al\n\t"
        "iretw");
}

void platform_begin() {
    console_start(is_device(STANDARD_OUTPUT));
    int21_read_vector(CRITICAL_ERROR, host_handler_segment, host_handler_offset);
    set_vector(CRITICAL_ERROR, program_segment(),
               static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(&dos_critical_error)));
    handler_installed = true;
}

// A door ended by Ctrl-C or Ctrl-Break never comes here: DOS itself puts back INT 22h, 23h and
// 24h from the copies in the program's PSP when it ends a program, whichever way it ends.
void platform_end() {
    console_flush();
    if (!handler_installed) return;
    set_vector(CRITICAL_ERROR, host_handler_segment, host_handler_offset);
    handler_installed = false;
}
