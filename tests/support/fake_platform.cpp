// The fake platform's operations, linked in place of the POSIX ones.
#include "tests/support/fake_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/console_collect.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/memory.h"
#include "platform/waits.h"

// Answers the platform calls from one global script, so a test sets keys, clock, memory limits and
// multitasker replies in it and afterwards reads back the output and the event log. Time is
// simulated: it moves only when code waits or when a read has to reach a later key. Key, wait,
// piece-copy and multitasker calls log themselves in call order. This object stands ahead of the
// console hook below, whose initialiser takes the address of its output.
fake_platform fake;

namespace {

// The console is the collecting one, by the door's own rule: it writes into fake.output.
const bool console_collected = (console_collect_into(&fake.output), true);

}  // namespace

void fake_reset() {
    fake = fake_platform{};
    console_collect_into(&fake.output);
}

int count_events(const std::string& event) {
    // Matches whole strings, so "wait 1" does not count "wait 18".
    return static_cast<int>(std::count(fake.events.begin(), fake.events.end(), event));
}

bool key_ready() {
    fake.events.push_back("key_ready");
    // An empty queue counts as ready because input has ended, and read_key then returns KEY_END at
    // once. With a key due at 50 and the clock at 18 this is false until the waits add 32 more.
    return fake.keys.empty() || fake.keys.front().at_ms <= fake.now_ms;
}

int read_key() {
    fake.events.push_back("read_key");
    if (fake.keys.empty()) return KEY_END;
    const fake_key next = fake.keys.front();
    fake.keys.pop_front();
    // The max keeps the clock from running backwards when the key was due earlier.
    fake.now_ms = std::max(fake.now_ms, next.at_ms);  // a blocking read waits for the key
    return next.key;
}

// Keys already sent by the clock's time are dropped; later ones stay for the next read.
void discard_waiting_keys() {
    fake.events.push_back("discard_waiting_keys");
    while (!fake.keys.empty() && fake.keys.front().at_ms <= fake.now_ms) fake.keys.pop_front();
}

void wait_ms(unsigned milliseconds) {
    fake.events.push_back("wait " + std::to_string(milliseconds));
    fake.now_ms += milliseconds;
}

bool local_now(local_time& now) {
    // On failure the caller's value is left untouched.
    if (fake.clock_fails) return false;
    now = fake.clock;
    return true;
}

void* buffer_alloc(std::size_t size) {
    if (fake.refuse_memory || size > fake.buffer_limit) return nullptr;
    ++fake.buffers_held;
    return std::malloc(size);
}

void buffer_free(void* buffer) {
    --fake.buffers_held;
    std::free(buffer);
}

// The buffer and its read, as DOS has them: what the door sends is the same either way.
const unsigned char* file_pages(host_file&, std::size_t) { return nullptr; }
void file_pages_free(host_file&) {}

struct piece_buffer {
    std::string bytes;
};

piece_buffer* pieces_alloc(std::uint64_t size) {
    if (fake.refuse_memory) return nullptr;
    ++fake.buffers_held;
    // Filled to its full size up front, since pieces_fill writes straight into these bytes and
    // caps its count by that size.
    return new piece_buffer{std::string(size, '\0')};
}

std::uint64_t pieces_fill(piece_buffer& buffer, host_file& file, std::uint64_t count) {
    return file_read(file, buffer.bytes.data(),
                     std::min<std::uint64_t>(count, buffer.bytes.size()));
}

void pieces_copy(const piece_buffer& buffer, std::uint64_t at, void* into, std::size_t count) {
    // Logs the count asked for; the copy itself stops at the buffer's end, and a start beyond it
    // throws.
    fake.events.push_back("pieces_copy " + std::to_string(count));
    buffer.bytes.copy(static_cast<char*>(into), count, at);
}

void pieces_free(piece_buffer* buffer) {
    if (!buffer) return;
    --fake.buffers_held;
    delete buffer;
}

namespace {

std::string hex_call(const char* name, unsigned ax) {
    char text[32];
    // Four lower-case hex digits, zero-padded: 0x1680 gives "int2f 1680".
    std::snprintf(text, sizeof text, "%s %04x", name, ax);
    return text;
}

std::uint8_t scripted_major() {
    fake.events.push_back("dos version");
    return fake.dos.major;
}

far_address scripted_vector() {
    fake.events.push_back("vector 2f");
    return fake.dos.vector_2f;
}

std::uint16_t scripted_int2f(std::uint16_t ax) {
    fake.events.push_back(hex_call("int2f", ax));
    return fake.dos.int2f_unchanged ? ax : fake.dos.int2f_ax;
}

std::uint8_t scripted_desqview() {
    fake.events.push_back("desqview check");
    return fake.dos.desqview_al;
}

void scripted_int15(std::uint16_t ax) { fake.events.push_back(hex_call("int15", ax)); }

// Holds only function pointers, which read the script when called, so a test may change it after
// taking the table.
constexpr dos_services SCRIPTED = {scripted_major, scripted_vector, scripted_int2f,
                                   scripted_desqview, scripted_int15};

}  // namespace

const dos_services& scripted_dos() { return SCRIPTED; }
