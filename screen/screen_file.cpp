// The template goes out in one read and one write, byte for byte: a byte 26 and what follows it
// are sent too. Only the metadata record that ANSI editors append (SAUCE, at the very end and
// behind a byte 26 of its own) is left out, as it was never meant to be shown.
#include "screen/screen_file.h"

#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "screen/screen_facts.h"

namespace {

constexpr std::size_t SLACK = 1024;  // the buffer is the file's size plus this

}  // namespace

bool show_screen_file(const char* name) {
    host_file* file = file_open(name);
    if (!file) return false;
    const std::size_t size = file_size(*file);
    auto* art = static_cast<unsigned char*>(buffer_alloc(size + SLACK));
    if (!art) {
        console_write("\ncannot allocate memory\n");
        file_close(file);
        return false;
    }
    const std::size_t got = file_read(*file, art, size);
    console_write(reinterpret_cast<const char*>(art), art_length(art, got));
    file_close(file);
    buffer_free(art);
    return true;
}
