// The console on handle 1 as a DOS text stream: LF becomes CR LF; a device (the host's COM
// port, CON) gets every write at once, a file or pipe gets blocks of 512 bytes, flushed before
// each key test and read, each wait and at the end, as on Linux.
#include "platform/console.h"

#include <cstring>

#include "platform/dos/dos_calls.h"
#include "platform/text_out.h"

namespace {

constexpr std::uint16_t STANDARD_OUTPUT = 1;
constexpr std::size_t BLOCK_SIZE = 512;

struct console_state {
    bool write_through = true;
    std::size_t held = 0;
    char block[BLOCK_SIZE];
};
console_state console;

// Function 40h; what DOS does not take (a full disk, a dropped line) is lost, as on Linux.
void write_all(const char* bytes, std::size_t count) {
    while (count > 0) {
        dos_regs r;
        r.ax = 0x4000;
        r.bx = STANDARD_OUTPUT;
        r.cx = static_cast<std::uint16_t>(count < 0x8000 ? count : 0x8000);
        r.dx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(bytes));
        if (!int21(r) || r.ax == 0) return;
        bytes += r.ax;
        count -= r.ax;
    }
}

void gather_or_write(const char* bytes, std::size_t count) {
    if (console.write_through) return write_all(bytes, count);
    while (count > 0) {
        const std::size_t room = BLOCK_SIZE - console.held;
        const std::size_t part = count < room ? count : room;
        std::memcpy(console.block + console.held, bytes, part);
        console.held += part;
        bytes += part;
        count -= part;
        if (console.held == BLOCK_SIZE) console_flush();
    }
}

}  // namespace

void console_start() { console.write_through = is_device(STANDARD_OUTPUT); }

void console_write(const char* bytes, std::size_t count) {
    char translated[BLOCK_SIZE];
    while (count > 0) {
        std::size_t produced;
        const std::size_t taken =
            translate_line_feeds(bytes, count, translated, sizeof translated, produced);
        gather_or_write(translated, produced);
        bytes += taken;
        count -= taken;
    }
}

void console_flush() {
    write_all(console.block, console.held);
    console.held = 0;
}
