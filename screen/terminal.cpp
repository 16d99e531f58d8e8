// Cursor movement as CSI sequences, built by hand: they go out on every frame of the prompt.
#include "screen/terminal.h"

#include <charconv>

#include "platform/console.h"

namespace {

// Room for ESC [ and two ints with their separators.
struct sequence {
    char bytes[32];
    char* end = bytes;
    void add(char c) { *end++ = c; }
    void add(int number) { end = std::to_chars(end, bytes + sizeof bytes, number).ptr; }
    void write() const { console_write(bytes, static_cast<std::size_t>(end - bytes)); }
};

}  // namespace

void cursor_to(int column, int row) {
    sequence s;
    s.add('\x1b');
    s.add('[');
    s.add(row);
    s.add(';');
    s.add(column);
    s.add('H');
    s.write();
}

void cursor_back(int count) {
    sequence s;
    s.add('\x1b');
    s.add('[');
    s.add(count);
    s.add('D');
    s.write();
}
