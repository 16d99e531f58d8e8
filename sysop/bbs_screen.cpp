// The BBS screen's owner of libvterm and its bounded parser in front of it.
#include "sysop/bbs_screen.h"

struct bbs_terminal {
    wrap_rule rule;
    bool ice;
    bbs_grid cells{};
    bbs_position cursor{0, 0};
    std::string replies;
};

bbs_screen::bbs_screen(wrap_rule rule, bool ice)
    : terminal(std::make_unique<bbs_terminal>(bbs_terminal{rule, ice, {}, {0, 0}, {}})) {}

bbs_screen::~bbs_screen() = default;

void bbs_feed(bbs_screen&, std::string_view) {}

std::string bbs_take_replies(bbs_screen& screen) {
    std::string out;
    out.swap(screen.terminal->replies);
    return out;
}

const bbs_grid& bbs_cells(const bbs_screen& screen) { return screen.terminal->cells; }

bbs_position bbs_cursor(const bbs_screen& screen) { return screen.terminal->cursor; }
