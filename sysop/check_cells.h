// Findings on the cells the door writes into and on where its writing lands: a label before each
// cell, room for each figure's widest form, a blank place for the prompt, and the figures and
// prompt played over the template landing at their places and moving no art.
#pragma once

#include <vector>

#include "sysop/bbs/screen.h"
#include "sysop/check_findings.h"

// A cell of the statistics screen as the check sees it; `width` is the widest form of its
// figure, 0 for a text, whose length only the record knows.
struct cell_room {
    int row;
    int column;
    int width;
    int free;
};

// Whether a cell of the screen holds nothing drawn.
bool blank(const bbs_cell& cell);

// `screen`: the cells as the template leaves them. Each cell's room goes to `cells`.
void check_cells(const bbs_grid& screen, std::vector<cell_room>& cells, std::vector<finding>& out);
void check_prompt(const bbs_grid& screen, std::vector<finding>& out);

// Plays the door's figures and prompt (their widest forms) on `played`, the screen the template
// was played on, which left `screen`: each must land at its place, and leave the art around it
// as it was. A mode the template leaves in force (origin mode, a scroll region, insert mode)
// shows here.
void check_landings(bbs_screen& played, const bbs_grid& screen, std::vector<finding>& out);
