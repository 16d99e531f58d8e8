// The door's table of cells as the console states it: each figure's name, and `cells`, the
// command that prints every cell's row, column, width, the record fields it reads and its name,
// for an artist drawing a template and for the sample files' generators.
#pragma once

#include <string>

#include "screen/screen_facts.h"

// What the figure is and what of the record holds it, at the cell's offsets: "the date and
// time", "the time online, the record's float at offset 876".
std::string cell_name(const stats_cell& cell);

// The table `cells` prints: a header line, then one line a cell in the order the door draws
// them, in columns parted by spaces, the name last:
//   row column width bytes offsets figure
// width: the columns of the figure's widest form, or "text" for a text as wide as the host's;
// bytes: of each record field read ("text" for a text, "-" for none); offsets: the fields',
// parted by commas, or "-".
std::string cells_table();

// The command: prints the table on standard output; 0, or 2 when it cannot be written.
int run_cells();
