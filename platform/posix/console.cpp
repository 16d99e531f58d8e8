// The console's raw half on fd 1: the writes themselves, through EINTR, a non-blocking socket and
// a line that drops; the portable half (platform/console.cpp) translates and gathers over it.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console_raw.h"
#include "platform/posix/console_control.h"

namespace {

// What one write carries at most, as much as cat copies at a time: a pipe or a socket then
// wakes its reader as seldom as it does for cat.
constexpr std::size_t WRITE_CHUNK = 131072;

constinit bool lost = false;
constinit char chunk[WRITE_CHUNK];

// A host may hand over a non-blocking socket: wait for room instead of spinning.
bool wait_writable() {
    pollfd p{1, POLLOUT, 0};
    int ready;
    do ready = ::poll(&p, 1, -1);
    while (ready < 0 && errno == EINTR);
    return ready > 0 && (p.revents & POLLOUT);
}

}  // namespace

raw_chunk_room raw_chunk() { return {chunk, sizeof chunk, translate_line_feeds_blocks}; }

void raw_write(const char* bytes, std::size_t count) {
    while (count > 0 && !lost) {
        const ssize_t done = ::write(1, bytes, count);
        if (done > 0) {
            bytes += done;
            count -= static_cast<std::size_t>(done);
        } else if (done < 0 && errno == EINTR) {
            continue;
        } else if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_writable()) {
            continue;
        } else {
            lost = true;  // broken pipe, closed descriptor, line dropped
        }
    }
}

bool output_lost() { return lost; }
