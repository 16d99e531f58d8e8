// The portable half of the console: every line feed out as CR LF, writes gathered in 512-byte
// blocks unless the line takes them at once, and the one rule that ties output to input: what
// is gathered is flushed before every key test, key read and wait, so that a caller on a pipe
// sees the question before a key is read and the prompt moves frame by frame.
#include "platform/console.h"

#include <cstring>

#include "platform/console_raw.h"
#include "platform/keys.h"
#include "platform/text_out.h"
#include "platform/waits.h"

namespace {

constexpr std::size_t BLOCK_SIZE = 512;

// All zero to start with (written through until the platform's start says otherwise), so that
// it is static data the program's image does not carry.
struct console_state {
    bool gathering = false;
    std::size_t held = 0;
    char block[BLOCK_SIZE] = {};
};
constinit console_state console;

// A piece larger than a block goes straight out after what is pending, as stdio does with its
// buffer.
void gather_or_write(const char* bytes, std::size_t count) {
    if (!console.gathering) return raw_write(bytes, count);
    if (count > BLOCK_SIZE) {
        console_flush();
        return raw_write(bytes, count);
    }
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

void console_start(bool write_through) { console.gathering = !write_through; }

void console_write(const char* bytes, std::size_t count) {
    const raw_chunk_room chunk = raw_chunk();
    translate_in_chunks(bytes, count, chunk.bytes, chunk.size, gather_or_write, chunk.translate);
}

void console_flush() {
    raw_write(console.block, console.held);
    console.held = 0;
}

bool key_ready() {
    console_flush();
    return raw_key_ready();
}

int read_key() {
    console_flush();
    return raw_read_key();
}

void wait_ms(unsigned milliseconds) {
    console_flush();
    raw_wait_ms(milliseconds);
}
