// The console's raw half on handle 1: function 40h, which a host's redirector or DOS's own device
// driver carries to the caller; the portable half (platform/console.cpp) translates and gathers
// over it, through a chunk of one block, as the program's 64 KiB segment has no room for more.
#include "platform/console_raw.h"
#include "platform/dos/dos_calls.h"

namespace {

constexpr std::size_t CHUNK_SIZE = 512;
constinit char chunk[CHUNK_SIZE];

}  // namespace

raw_chunk_room raw_chunk() { return {chunk, sizeof chunk, translate_line_feeds}; }

// What DOS does not take (a full disk, a dropped line) is lost, as on Linux.
void raw_write(const char* bytes, std::size_t count) {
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
