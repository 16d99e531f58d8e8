// Millisecond waits on channel 0 of the interval timer, which the BIOS runs in mode 3 with a
// reload of 65536: the latched count falls by 2 for every input clock of 1.193182 MHz and wraps
// every 27.5 ms. The wait watches the count and gives up no time; the BIOS tick is not used. The
// console (platform/console.cpp) flushes its output before each wait.
#include "platform/console_raw.h"
#include "platform/dos/dos_calls.h"

namespace {

// 1,193,182 clocks per second, as whole clocks per millisecond and the thousandths left over.
constexpr std::uint32_t CLOCKS_PER_MS = 1193;
constexpr std::uint32_t CLOCK_THOUSANDTHS_PER_MS = 182;
// In mode 3 the count steps by 2 per clock; in mode 2 it steps by 1, and the wait lasts longer,
// never shorter.
constexpr std::uint16_t COUNT_STEP = 2;

constexpr unsigned LONGEST_PIECE_MS = 60000;  // so that the count of steps fits 32 bits

std::uint32_t clocks_for(unsigned milliseconds) {
    return milliseconds * CLOCKS_PER_MS + (milliseconds * CLOCK_THOUSANDTHS_PER_MS + 999) / 1000;
}

void wait_piece(unsigned milliseconds) {
    const std::uint32_t steps = clocks_for(milliseconds) * COUNT_STEP;
    std::uint32_t passed = 0;
    std::uint16_t last = timer_count();
    // The loop reads the count far more often than every 27.5 ms, so no wrap goes unseen.
    while (passed < steps) {
        const std::uint16_t now = timer_count();
        passed += static_cast<std::uint16_t>(last - now);
        last = now;
    }
}

}  // namespace

void raw_wait_ms(unsigned milliseconds) {
    for (; milliseconds > LONGEST_PIECE_MS; milliseconds -= LONGEST_PIECE_MS)
        wait_piece(LONGEST_PIECE_MS);
    wait_piece(milliseconds);
}
