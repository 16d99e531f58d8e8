// The console on fd 1: LF to CR LF for every write, written through on a terminal and
// collected in 512-byte blocks otherwise, as a DOS text stream behaves; a piece larger than a
// block goes straight out after what is pending, as stdio does with its buffer.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console.h"
#include "platform/posix/console_control.h"
#include "platform/text_out.h"

namespace {

constexpr std::size_t BLOCK_SIZE = 512;
// What one write carries at most, as much as cat copies at a time: a pipe or a socket then
// wakes its reader as seldom as it does for cat.
constexpr std::size_t WRITE_CHUNK = 131072;

struct console_state {
    bool write_through = true;
    bool lost = false;
    std::size_t held = 0;
    char block[BLOCK_SIZE];
};
console_state console;

// A host may hand over a non-blocking socket: wait for room instead of spinning.
bool wait_writable() {
    pollfd p{1, POLLOUT, 0};
    int ready;
    do ready = ::poll(&p, 1, -1);
    while (ready < 0 && errno == EINTR);
    return ready > 0 && (p.revents & POLLOUT);
}

void write_all(const char* bytes, std::size_t count) {
    while (count > 0 && !console.lost) {
        const ssize_t done = ::write(1, bytes, count);
        if (done > 0) {
            bytes += done;
            count -= static_cast<std::size_t>(done);
        } else if (done < 0 && errno == EINTR) {
            continue;
        } else if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_writable()) {
            continue;
        } else {
            console.lost = true;  // broken pipe, closed descriptor, line dropped
        }
    }
}

void gather_or_write(const char* bytes, std::size_t count) {
    if (console.write_through) return write_all(bytes, count);
    if (count > BLOCK_SIZE) {
        console_flush();
        return write_all(bytes, count);
    }
    while (count > 0) {
        std::size_t room = BLOCK_SIZE - console.held;
        std::size_t part = count < room ? count : room;
        std::memcpy(console.block + console.held, bytes, part);
        console.held += part;
        bytes += part;
        count -= part;
        if (console.held == BLOCK_SIZE) console_flush();
    }
}

}  // namespace

void console_start(bool terminal) { console.write_through = terminal; }

bool output_lost() { return console.lost; }

void console_write(const char* bytes, std::size_t count) {
    static char translated[WRITE_CHUNK];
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
