// Fuzz target: any bytes as a template, through `check` and its two BBS screens. The check must
// end, stay within its bounds of findings, and place each finding inside the file or the screen;
// the sanitizers catch anything the screens' parser lets through to libvterm.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "sysop/bbs/screen.h"
#include "sysop/check.h"

namespace {

void fail(const char* why) {
    std::fprintf(stderr, "fuzz_check: %s\n", why);
    std::abort();
}

// The screen's own promises, fed in two pieces as a door's output arrives.
void feed_in_pieces(std::string_view bytes) {
    bbs_screen screen(wrap_rule::deferred, true);
    const std::size_t half = bytes.size() / 2;
    bbs_feed(screen, bytes.substr(0, half));
    bbs_feed(screen, bytes.substr(half));
    const bbs_position at = bbs_cursor(screen);
    if (at.row < 0 || at.row >= SCREEN_HEIGHT || at.column < 0 || at.column >= SCREEN_WIDTH)
        fail("the cursor left the screen");
    for (const auto& row : bbs_cells(screen))
        for (const bbs_cell& cell : row)
            if (cell.fg > 15 || cell.bg > 15) fail("a colour outside the text mode's 16");
    bbs_take_replies(screen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const template_check check = check_template(file);
    if (check.findings.size() > static_cast<std::size_t>(MOST_FINDINGS))
        fail("more findings than the bound");
    for (const finding& f : check.findings) {
        if (f.offset >= static_cast<long long>(size) || (f.offset >= 0 && f.line < 1))
            fail("a finding outside the file");
        if (f.row < 0 || f.row > SCREEN_HEIGHT || f.column < 0 || f.column > SCREEN_WIDTH)
            fail("a finding outside the screen");
    }
    feed_in_pieces(file);
    return 0;
}
