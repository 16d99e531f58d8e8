// Picking the terminal's replies out of its input, byte by byte across reads, and check's own
// question whether the terminal takes UTF-8, which gives the modes back on every ending.
#include "sysop/try_terminal_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include "sysop/try_endings.h"

namespace {

// Finds replies by matching afresh at each CSI while a question is open. A whole match is reported
// and closes its question, an unfinished one waits in `held`, and anything else becomes keys;
// reply_filter carries all of this from one read to the next. terminal_takes_utf8 uses the same
// filter in a wait of its own: it saves the modes, asks, reads through read_column and restores
// the modes before it acts on a noted signal.
constexpr int LONGEST_NUMBER = 5;  // digits: a terminal of 65535 rows says no more

// `partial` means that the bytes fit so far but ran out, so more input may still make them a
// reply.
enum class match { no, partial, whole };

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `s`, from its CSI on, is a reply to a question `f` has open; `length` is its size when
// whole.
match match_reply(const reply_filter& f, std::string_view s, std::size_t& length,
                  terminal_reply& reply) {
    // Steps past the CSI: one byte for 0x9B, two for ESC [. `s` must not be empty.
    std::size_t i = 1;
    if (s[0] == '\x1b') {
        if (s.size() < 2) return match::partial;
        if (s[1] != '[') return match::no;
        i = 2;
    }
    if (i == s.size()) return match::partial;
    const bool mode = s[i] == '?';
    // A reply nobody asked for is refused at its first byte after the CSI, so such keys are not
    // held back.
    if (mode ? !f.awaits_mode : !f.awaits_position) return match::no;
    if (mode) ++i;
    int numbers[2] = {0, 0};
    for (int n = 0; n < 2; ++n) {
        int digits = 0;
        for (; i < s.size() && is_digit(s[i]); ++i, ++digits) {
            // Tested before a sixth digit is added, so a number stays at 99999 or below and cannot
            // overflow.
            if (digits == LONGEST_NUMBER) return match::no;
            numbers[n] = numbers[n] * 10 + (s[i] - '0');
        }
        if (i == s.size()) return match::partial;
        if (digits == 0) return match::no;
        // Only the first number consumes a separator; after the second, `i` rests on the final
        // byte. ESC [1;2R gives 1 and 2 with `i` at 5, so the length is 6.
        if (n == 0 && s[i++] != ';') return match::no;
    }
    if (!mode && s[i] == 'R') {
        reply = {terminal_reply::cursor_position, numbers[0], numbers[1]};
        length = i + 1;
        return match::whole;
    }
    if (!mode || s[i] != '$') return match::no;
    if (++i == s.size()) return match::partial;
    if (s[i] != 'y') return match::no;
    reply = {terminal_reply::mode_state, numbers[0], numbers[1]};
    length = i + 1;
    return match::whole;
}

// Keeps count of a UTF-8 character's continuation bytes still to come.
void note_key_byte(reply_filter& f, unsigned char b) {
    // The lead byte tells how many bytes follow: C3 sets 1, E2 sets 2, F0 sets 3. A byte that fits
    // nowhere resets the count.
    if (b >= 0xC2 && b <= 0xF4)
        f.continuation_left = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    else if (b >= 0x80 && b <= 0xBF && f.continuation_left > 0)
        --f.continuation_left;
    else
        f.continuation_left = 0;
}

bool in_background_of(int fd) {
    const pid_t foreground = ::tcgetpgrp(fd);
    // A failed tcgetpgrp gives -1, which counts as not being in the background.
    return foreground > 0 && foreground != ::getpgrp();
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

long ms_left(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    // Never negative once the time has passed; less than a whole millisecond left also counts as
    // 0.
    return left.count() > 0 ? left.count() : 0;
}

// Reads until a cursor-position reply comes, `until` passes or an ending signal comes; keys
// typed meanwhile are dropped. The reply's column, or 0.
int read_column(int fd, reply_filter& f, std::chrono::steady_clock::time_point until) {
    while (!ending_signal() && ms_left(until) > 0) {
        pollfd p{fd, POLLIN, 0};
        // A wait that ends with nothing to read goes back to the loop's test of the signal and the
        // time.
        if (wait_with_signals(&p, 1, ms_left(until)) <= 0) continue;
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        std::string keys;
        std::vector<terminal_reply> replies;
        filter_replies(f, std::string_view(buffer, static_cast<size_t>(n)), keys, replies);
        for (const terminal_reply& r : replies)
            if (r.what == terminal_reply::cursor_position) return r.second;
    }
    return 0;
}

}  // namespace

void filter_replies(reply_filter& f, std::string_view input, std::string& keys,
                    std::vector<terminal_reply>& replies) {
    // Held bytes are matched again from their CSI together with the new ones. They were not yet
    // counted by note_key_byte, so `continuation_left` is still right for them.
    std::string text = f.held;
    text.append(input);
    f.held.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // In Û (C3 9B) the second byte is part of the character, and the count left by C3 keeps it
        // from being taken for a CSI.
        if (awaits_reply(f) && (b == 0x1b || (b == 0x9b && f.continuation_left == 0))) {
            std::size_t length = 0;
            terminal_reply reply{};
            const match m = match_reply(f, std::string_view(text).substr(i), length, reply);
            if (m == match::partial) {
                f.held = text.substr(i);
                return;
            }
            if (m == match::whole) {
                (reply.what == terminal_reply::cursor_position ? f.awaits_position
                                                               : f.awaits_mode) = false;
                replies.push_back(reply);
                i += length;
                continue;
            }
        }
        // After a failed match just one byte is given up, so a reply right behind a lone Escape is
        // still found.
        note_key_byte(f, b);
        keys += text[i++];
    }
}

void release_held(reply_filter& f, std::string& keys) {
    for (char c : f.held) note_key_byte(f, static_cast<unsigned char>(c));
    keys += f.held;
    f.held.clear();
}

void stop_awaiting(reply_filter& f, std::string& keys) {
    f.awaits_position = f.awaits_mode = false;
    release_held(f, keys);
}

bool awaits_reply(const reply_filter& f) { return f.awaits_position || f.awaits_mode; }

int held_wait_ms(const reply_filter& f) {
    // ESC [ alone waits the short time, as it may be typed; ESC [1 is longer than its introducer
    // and waits the long one.
    const std::size_t introducer = f.held[0] == '\x1b' ? 2 : 1;
    return f.held.size() > introducer ? HELD_REPLY_MS : HELD_KEY_MS;
}

int reply_source(int in, int out) {
    struct stat a {
    }, b{};
    if (::fstat(in, &a) != 0 || ::fstat(out, &b) != 0 || !S_ISCHR(a.st_mode) ||
        a.st_rdev != b.st_rdev || !::isatty(in))
        return -1;
    const int mode = ::fcntl(in, F_GETFL);
    // Reading from the background would stop the console with SIGTTIN.
    if (mode < 0 || (mode & O_ACCMODE) == O_WRONLY || in_background_of(in)) return -1;
    return in;
}

bool terminal_takes_utf8(int in, int out, int timeout_ms, int late_ms) {
    termios before{};
    if (in < 0 || out < 0 || reply_source(in, out) != in || ::tcgetattr(in, &before) != 0)
        return false;
    // An ending signal is noted until the modes are back, and then ends the console.
    const bool taken_here = take_signals();
    termios quiet = before;
    // A reply ends in no newline, so line editing would keep it from read(), and echo would print
    // it. ISIG is left as it was.
    quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    ::tcsetattr(in, TCSANOW, &quiet);
    using clock = std::chrono::steady_clock;
    // Both waits count from here, so with the default times the late one adds 700 ms, not 1000.
    const auto asked = clock::now();
    reply_filter filter;
    filter.awaits_position = true;
    int column = 0;
    if (write_all(out, UTF8_QUESTION)) {
        column = read_column(in, filter, asked + std::chrono::milliseconds(timeout_ms));
        // The late column is dropped and the answer stays false. The same filter is passed on, so
        // a reply begun before the first deadline can still be completed.
        if (column == 0) read_column(in, filter, asked + std::chrono::milliseconds(late_ms));
    }
    write_all(out, UTF8_QUESTION_ERASED);
    ::tcsetattr(in, TCSANOW, &before);
    // Comes after the modes are restored, since end_by ends the console and would leave the
    // terminal without echo.
    if (const int sig = ending_signal()) end_by(sig);
    const int stop = noted_stop();
    if (taken_here) give_signals_back();
    if (stop) ::raise(stop);  // a stop that came meanwhile, taken now that the modes are back
    // One character drawn leaves the cursor at column 2, two leave it at 3, and 0 means no reply.
    return column == UTF8_ANSWER_COLUMN;
}
