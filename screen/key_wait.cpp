// Each pass repaints the red prompt grey, a character at a time, each spun through a spinner;
// the key is tested only between passes, so a pass always finishes.
#include "screen/key_wait.h"

#include <string_view>

#include "platform/console.h"
#include "platform/keys.h"
#include "platform/waits.h"
#include "screen/terminal.h"

namespace {

constexpr unsigned FRAME_MS = 18;
constexpr std::string_view SPINNER[] = {"|", "/", "-", "/", "|"};

// One painting pass in dark grey from the cursor on; the cursor ends behind the text.
void animate_text(std::string_view text, const multitasker& mt) {
    console_write(COLOUR_GREY);
    for (char c : text) {
        give_up_time(mt);
        wait_ms(FRAME_MS);
        for (std::string_view glyph : SPINNER) {
            write_then_back(glyph);
            wait_ms(FRAME_MS);
        }
        console_write(&c, 1);
        wait_ms(FRAME_MS);
    }
}

}  // namespace

void wait_for_key(const multitasker& mt) {
    const int length = static_cast<int>(PROMPT.size());
    cursor_to(PROMPT_COLUMN, PROMPT_ROW);
    while (!key_ready()) {
        console_write(COLOUR_RED);
        write_then_back(PROMPT);
        animate_text(PROMPT, mt);
        cursor_back(length);
    }
    read_key();
    discard_waiting_keys();
    console_write(COLOUR_GREY);
}
