// The door's bytes of a visit with a template, as its own screen code writes them and its console
// sends them, step by step: what check plays on its BBS screens, what the picture draws, and what
// the tests feed their screens.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "screen/screen_facts.h"
#include "sysop/bbs/cell.h"

// A figure as the check plays it: as wide as its kind's widest form ('8's; a text, whose width
// only the record knows, one column), and ended as its format ends (the date by a line feed).
std::string widest_figure(const stats_cell& cell);

// A step of what the door sends in a visit. After a move (`moves`) the cursor is to be at `row`
// and `column` (1-based); a figure or the prompt then draws `glyphs` from there.
struct door_step {
    std::string sent;
    bool art = false;  // a piece of the template
    bool moves = false;
    int row = 0, column = 0;
    std::string glyphs = {};
};

using figure_maker = std::function<std::string(const stats_cell&)>;
using step_player = std::function<void(const door_step&)>;

// The visit's first half, step by step in the door's order: the screen cleared, then the art (the
// file less its SAUCE record) a piece at a time, so that what is sent is never held whole.
void door_sends_template(std::string_view art, const step_player& play);

// Its second half: in red each cell's figure (`figure_of`) at its place, then the prompt's first
// frame.
void door_sends_figures(const figure_maker& figure_of, const step_player& play);

// How many bytes the door sends for these bytes of the file.
std::size_t sent_size(std::string_view bytes);

// The door's bytes of a whole visit with the template `file`.
std::string door_visit_bytes(std::string_view file, const figure_maker& figure_of = widest_figure);

// The caller's screen after those bytes: played a piece at a time on the BBS screen under the
// BBS wrap rule, with iCE colours when the SAUCE record asks for them. The picture of check
// --png (sysop/picture.h) draws these cells.
bbs_grid door_visit_screen(std::string_view file, const figure_maker& figure_of = widest_figure);
