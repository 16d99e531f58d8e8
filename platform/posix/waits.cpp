// Millisecond waits as real sleeps: on a multi-node host a busy wait would cost every node. The
// console (platform/console.cpp) flushes its output before each.
#include <time.h>

#include <cerrno>

#include "platform/console_raw.h"

void raw_wait_ms(unsigned milliseconds) {
    timespec until;
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    // An absolute deadline: a signal that interrupts the sleep does not shorten it.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
