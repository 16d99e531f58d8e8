// Keys from fd 0, a terminal (set to raw mode by the session), a pipe or a socket; the console
// (platform/console.cpp) flushes its output before each test and read.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console_raw.h"
#include "platform/keys.h"
#include "platform/posix/console_control.h"

namespace {

bool input_ended = false;

// Waits for fd 0 to be readable (forever when timeout_ms is -1); hang-ups count as readable.
bool poll_input(int timeout_ms) {
    pollfd p{0, POLLIN, 0};
    int ready;
    do ready = ::poll(&p, 1, timeout_ms);
    while (ready < 0 && errno == EINTR);
    if (ready < 0) input_ended = true;
    return ready != 0;
}

bool caller_gone() { return input_ended || output_lost(); }

}  // namespace

bool raw_key_ready() { return caller_gone() || poll_input(0); }

int raw_read_key() {
    while (!caller_gone()) {
        unsigned char key;
        const ssize_t got = ::read(0, &key, 1);
        if (got == 1) return key;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            poll_input(-1);
            continue;
        }
        input_ended = true;  // end of file, or the line dropped (EIO on a hung-up terminal)
    }
    return KEY_END;
}

void discard_waiting_keys() {
    if (caller_gone() || ::tcflush(0, TCIFLUSH) == 0) return;
    // A pipe or a socket: read what is there now, and no more, so a host that keeps writing
    // cannot hold the exit up.
    int waiting = 0;
    if (::ioctl(0, FIONREAD, &waiting) != 0) return;
    char keys[256];
    while (waiting > 0) {
        const std::size_t part = static_cast<std::size_t>(waiting) < sizeof keys
                                     ? static_cast<std::size_t>(waiting)
                                     : sizeof keys;
        const ssize_t got = ::read(0, keys, part);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        waiting -= static_cast<int>(got);
    }
}
