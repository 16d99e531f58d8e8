// The text-mode reading rules over raw reads of the host's file.
#include "hostdata/text_in.h"

#include "platform/dos_text.h"

namespace {

constexpr unsigned char CARRIAGE_RETURN = '\r';

}  // namespace

bool text_open(text_file& text, const char* path) {
    text.file = file_open_as_named(path);  // the host's own path, used exactly as given
    text.ended = text.file == nullptr;
    text.next = text.filled = 0;
    return text.file != nullptr;
}

int text_getc(text_file& text) {
    while (!text.ended) {
        if (text.next == text.filled) {
            text.next = 0;
            text.filled = file_read(*text.file, text.piece, sizeof text.piece);
            text.ended = text.filled == 0;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text.piece[text.next++]);
        if (c == DOS_END_OF_FILE)
            text.ended = true;
        else if (c != CARRIAGE_RETURN)
            return c;
    }
    return -1;
}

void text_close(text_file& text) {
    file_close(text.file);
    text.file = nullptr;
    text.ended = true;
}
