// Fuzz target: any bytes as a template, through `check` and its two BBS screens. The check must
// end, stay within its bounds of findings, and place each finding inside the file or the screen;
// the sanitizers catch anything the screens' parser lets through to libvterm.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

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

// Two screens fed together, one per wrap rule as check feeds them, end as each fed alone: the
// same cursor, scrolls, cells and answers.
void feed_together(std::string_view bytes) {
    bbs_screen at_once(wrap_rule::at_once, false), deferred(wrap_rule::deferred, false, false);
    bbs_screen at_once_alone(wrap_rule::at_once, false),
        deferred_alone(wrap_rule::deferred, false, false);
    const std::size_t half = bytes.size() / 2;
    for (const std::string_view piece : {bytes.substr(0, half), bytes.substr(half)}) {
        bbs_feed_both(at_once, deferred, piece);
        bbs_feed(at_once_alone, piece);
        bbs_feed(deferred_alone, piece);
    }
    const std::pair<bbs_screen*, bbs_screen*> pairs[] = {{&at_once, &at_once_alone},
                                                         {&deferred, &deferred_alone}};
    for (const auto& [together, alone] : pairs) {
        const bbs_position a = bbs_cursor(*together), b = bbs_cursor(*alone);
        if (a.row != b.row || a.column != b.column) fail("fed together, the cursor is elsewhere");
        if (bbs_scrolls(*together) != bbs_scrolls(*alone))
            fail("fed together, the screen scrolls another number of times");
        if (!(bbs_cells(*together) == bbs_cells(*alone))) fail("fed together, other cells");
        if (bbs_take_replies(*together) != bbs_take_replies(*alone))
            fail("fed together, other answers");
    }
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
    feed_together(file);
    return 0;
}
