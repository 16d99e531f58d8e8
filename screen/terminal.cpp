// Cursor movement as CSI sequences, built by hand: they go out on every frame of the prompt.
#include "screen/terminal.h"

#include <charconv>

#include "platform/console.h"

namespace {

constexpr std::size_t SEQUENCE_ROOM = 32;  // ESC [ and two ints with their separators

// A sequence, after a short text of the screen's own when a frame is written as one piece.
struct sequence {
    char bytes[2 * SEQUENCE_ROOM];
    char* end = bytes;
    void add(char c) { *end++ = c; }
    void add(std::string_view text) { end += text.copy(end, text.size()); }
    void add(int number) { end = std::to_chars(end, bytes + sizeof bytes, number).ptr; }
    void write() const { console_write(bytes, static_cast<std::size_t>(end - bytes)); }
};

constexpr std::string_view CSI = "\x1b[";

void add_back(sequence& s, int count) {
    s.add(CSI);
    s.add(count);
    s.add('D');
}

}  // namespace

void cursor_to(int column, int row) {
    sequence s;
    s.add(CSI);
    s.add(row);
    s.add(';');
    s.add(column);
    s.add('H');
    s.write();
}

void cursor_back(int count) {
    sequence s;
    add_back(s, count);
    s.write();
}

void write_then_back(std::string_view text) {
    sequence s;
    if (text.size() > sizeof s.bytes - SEQUENCE_ROOM) {
        console_write(text);
        return cursor_back(static_cast<int>(text.size()));
    }
    s.add(text);
    add_back(s, static_cast<int>(text.size()));
    s.write();
}
