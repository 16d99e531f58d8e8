// console_write into a string, by the console's own rule (platform/text_out.h), in chunks.
#include "platform/console_collect.h"

#include "platform/console.h"
#include "platform/text_out.h"

namespace {

std::string* collected = nullptr;

}  // namespace

std::string* console_collect_into(std::string* out) {
    std::string* was = collected;
    collected = out;
    return was;
}

void console_write(const char* bytes, std::size_t count) {
    if (!collected) return;
    char chunk[256];
    translate_in_chunks(bytes, count, chunk, sizeof chunk, [](const char* piece, std::size_t size) {
        collected->append(piece, size);
    });
}
