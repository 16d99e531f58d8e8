// Each cell's label and room read off the played screen; the landings played after the template
// on the same screen, as the door sends them, and compared cell by cell with what is expected.
#include "sysop/check_cells.h"

#include <string>
#include <utility>

#include "screen/screen_facts.h"
#include "sysop/cells.h"
#include "sysop/check_visit.h"

namespace {

// A figure's widest form: of real data, and of what a damaged record or clock can give.
int widest(figure kind) { return form_of(kind).widest; }
int widest_damaged(figure kind) { return form_of(kind).widest_damaged; }

// Takes the level from the kind's table entry and leaves the finding's offset at -1, so the report
// prints a screen place and no byte of the file.
void add_cell(std::vector<finding>& out, int row, int column, finding_kind kind, std::string text) {
    out.push_back({row, column, kind, entry_of(kind).level, std::move(text)});
}

std::string columns_text(int n) { return std::to_string(n) + (n == 1 ? " column" : " columns"); }

// Where a figure or the prompt is drawn, and its glyphs.
struct landing {
    // As the door's steps give it; the cursor it is compared with counts from 0.
    int row, column;  // the place, 1-based
    // Without the line end that some figures send, since only glyphs change cells.
    std::string text;
};

}  // namespace

// Only the glyph counts: a space on a coloured background is blank too.
bool blank(const bbs_cell& cell) { return cell.glyph == ' ' || cell.glyph == 0; }

// Table rows and columns count from 1 and the grid from 0, so column c is row[c - 1] and the cell
// to its left is row[c - 2]. For column 30 the label must end at row[28], which is column 29. A
// cell in column 1 has nothing to its left and is reported before that index is formed.
void check_cells(const bbs_grid& screen, std::vector<cell_room>& cells, std::vector<finding>& out) {
    for (const stats_cell& cell : STATS_CELLS) {
        const auto& row = screen[cell.row - 1];
        if (cell.column < 2 || blank(row[cell.column - 2]))
            add_cell(out, cell.row, cell.column, finding_kind::no_label,
                     finding_words(finding_kind::no_label, " ") + std::to_string(cell.column - 1) +
                         " for " + cell_name(cell));
        // Counts the blanks from the cell's own column up to the first drawn glyph or the screen's
        // edge: a cell at column 70 with art at column 75 has 5 free.
        int free = 0;
        while (cell.column - 1 + free < SCREEN_WIDTH && blank(row[cell.column - 1 + free])) ++free;
        const int width = widest(cell.kind);
        // Kept for cells without a finding too, as the map marks each figure's reach from this
        // list.
        cells.push_back({cell.row, cell.column, width, free});
        const std::string room = columns_text(free) + " free for " + cell_name(cell);
        // The two tests for width 0 come first: a text has no widest form, and 0 free columns are
        // not fewer than a width of 0, so it would slip past the too-narrow test. For a figure of
        // width 5 and damaged width 9, 4 free columns are an error, 5 to 8 a note, and 9 give no
        // finding.
        if (width == 0 && free == 0)
            add_cell(out, cell.row, cell.column, finding_kind::no_room,
                     finding_words(finding_kind::no_room, " ") + cell_name(cell));
        else if (width == 0)
            add_cell(out, cell.row, cell.column, finding_kind::as_wide_as_text,
                     room + ", " + finding_words(finding_kind::as_wide_as_text));
        else if (free < width)
            add_cell(
                out, cell.row, cell.column, finding_kind::too_narrow,
                room + "; " + finding_words(finding_kind::too_narrow, " ") + columns_text(width));
        else if (free < widest_damaged(cell.kind))
            add_cell(out, cell.row, cell.column, finding_kind::damaged_wider,
                     room + ", " + finding_words(finding_kind::damaged_wider, " ") +
                         columns_text(width) +
                         "; a damaged record or clock can make the door write up to " +
                         std::to_string(widest_damaged(cell.kind)));
    }
}

void check_prompt(const bbs_grid& screen, std::vector<finding>& out) {
    const auto& row = screen[PROMPT_ROW - 1];
    // The last column the prompt covers, itself included: 5 glyphs from column 10 end at column
    // 14.
    const int last = PROMPT_COLUMN + static_cast<int>(PROMPT.size()) - 1;
    for (int column = PROMPT_COLUMN; column <= last; ++column) {
        if (blank(row[column - 1])) continue;
        add_cell(out, PROMPT_ROW, column, finding_kind::prompt_place,
                 finding_words(finding_kind::prompt_place, " (row ") + std::to_string(PROMPT_ROW) +
                     ", columns " + std::to_string(PROMPT_COLUMN) + " to " + std::to_string(last) +
                     ") is not blank");
        // One drawn glyph is enough to spoil the place, so the leftmost is reported and the rest
        // are not.
        return;
    }
}

// Feeds the figures to `played` and so changes it, which is why `screen` must hold the cells from
// before the call: the expected picture is built from it only after the figures have been played.
// Cursor places are judged first, then the glyphs.
void check_landings(bbs_screen& played, const bbs_grid& screen, std::vector<finding>& out) {
    std::vector<landing> places;
    int wrong = 0;
    std::string first;
    door_sends_figures(widest_figure, [&](const door_step& step) {
        bbs_feed(played, step.sent);
        if (!step.glyphs.empty()) places.push_back({step.row, step.column, step.glyphs});
        // A step either moves the cursor or writes glyphs; only after a move is the cursor due at
        // the step's row and column.
        if (!step.moves) return;
        const bbs_position at = bbs_cursor(played);
        // The count goes up only when the place differs, because && stops before it otherwise, and
        // the text is kept for the first miss alone. With 3 misses the finding names one and adds
        // "and 2 more".
        if ((at.row != step.row - 1 || at.column != step.column - 1) && wrong++ == 0)
            first = "row " + std::to_string(step.row) + ", column " + std::to_string(step.column) +
                    " comes out at row " + std::to_string(at.row + 1) + ", column " +
                    std::to_string(at.column + 1);
    });
    // Row and column 0 mean no single place on the screen. Once moves miss, the figures are not
    // where the comparison below expects them, so it is skipped.
    if (wrong > 0) {
        add_cell(out, 0, 0, finding_kind::figures_elsewhere,
                 finding_words(finding_kind::figures_elsewhere, ": the cell at ") + first +
                     (wrong > 1 ? " (and " + std::to_string(wrong - 1) + " more)" : "") +
                     "; the template leaves a mode in force that moves the cursor");
        return;
    }
    // The template's cells with each landing's glyphs laid over them in the order played, cut at
    // the right edge so that a long form does not index past the row.
    bbs_grid expected = screen;
    for (const landing& l : places)
        for (std::size_t i = 0; i < l.text.size() && l.column - 1 + i < SCREEN_WIDTH; ++i)
            expected[l.row - 1][l.column - 1 + i].glyph = static_cast<unsigned char>(l.text[i]);
    const bbs_grid& after = bbs_cells(played);
    // Compares glyphs and not colours, and stops at the first difference from the top left, since
    // one shifted row could differ in many cells.
    for (int r = 0; r < SCREEN_HEIGHT; ++r)
        for (int c = 0; c < SCREEN_WIDTH; ++c)
            if (after[r][c].glyph != expected[r][c].glyph)
                return add_cell(
                    out, r + 1, c + 1, finding_kind::art_moved,
                    finding_words(finding_kind::art_moved,
                                  "; the template leaves a mode in force (insert mode, a "
                                  "scroll region...)"));
}
