// The fuzz targets' clock, keys, waits and memory, and their console: the program's collecting one,
// by its own LF to CR LF rule, so the captured bytes are those a caller's line would carry.
#include "fuzz/fuzz_platform.h"

#include <cstdlib>

#include "platform/clock.h"
#include "platform/console_collect.h"
#include "platform/keys.h"
#include "platform/memory.h"
#include "platform/waits.h"

fuzz_platform fuzz_host;

void fuzz_reset(const std::optional<local_time>& clock) {
    fuzz_host.output.clear();
    fuzz_host.clock = clock.value_or(local_time{});
    fuzz_host.clock_known = clock.has_value();
    console_collect_into(&fuzz_host.output);
}

// The caller has hung up: a key test is true at once and the read gives KEY_END.
bool key_ready() { return true; }
int read_key() { return KEY_END; }
void discard_waiting_keys() {}

void wait_ms(unsigned) {}

bool local_now(local_time& now) {
    now = fuzz_host.clock;
    return fuzz_host.clock_known;
}

void* buffer_alloc(std::size_t size) { return std::malloc(size); }
void buffer_free(void* buffer) { std::free(buffer); }
const unsigned char* file_pages(host_file&, std::size_t) { return nullptr; }
void file_pages_free(host_file&) {}
