// The table of cells as `ploven-sysop cells` prints it, and each figure's name in it and in
// check's findings: all read from the door's own table, screen/screen_facts.h.
#include "sysop/cells.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sysop/exit_status.h"

std::string cell_name(const stats_cell& cell) {
    const figure_form& form = form_of(cell.kind);
    std::string out(form.what);
    // A figure with nothing held in the record is named by its description alone, so its offsets
    // are never mentioned.
    if (form.held.empty()) return out;
    // Either part may be missing: with an empty description the name starts at "the record's",
    // without a stray comma.
    if (!out.empty()) out += ", ";
    out += "the record's " + std::string(form.held);
    const std::string first = std::to_string(cell.offset);
    if (form.offsets_read == 3)
        return out + " at offsets " + first + ", " + std::to_string(cell.offset2) + " and " +
               std::to_string(cell.offset3);
    if (form.offsets_read == 2)
        return out + " at offsets " + first + " and " + std::to_string(cell.offset2);
    return out + " at offset " + first;
}

namespace {

// Left-aligned in `width` columns, and one space after.
std::string padded(const std::string& text, std::size_t width) {
    // The size test comes before the subtraction because the sizes are unsigned: a text longer
    // than `width` would wrap round to a huge count. Such a text is kept whole and pushes the rest
    // of its line right.
    return text + std::string(text.size() < width ? width - text.size() : 0, ' ') + " ";
}

std::string offsets_of(const stats_cell& cell) {
    const figure_form& form = form_of(cell.kind);
    if (form.offsets_read == 0) return "-";
    std::string out;
    for (int i = 0; i < form.offsets_read; ++i) {
        if (i > 0) out += ',';
        // No space follows the comma, so the list stays one word in a table whose columns are
        // parted by spaces.
        out += std::to_string(cell_offset(cell, i));
    }
    return out;
}

std::string cell_line(const stats_cell& cell) {
    const figure_form& form = form_of(cell.kind);
    const bool text = form.widest == 0;  // as wide as what the host holds
    // A cell that reads no field gets "-" whatever its source; otherwise the number is the size of
    // one field, not the sum of those read.
    const std::string bytes = form.offsets_read == 0 ? "-"
                              : form.source == figure_source::record_text
                                  ? "text"
                                  : std::to_string(form.field_width);
    // These widths must match the header's in cells_table. Three offsets of three digits and two
    // commas fill the 11 exactly; the name holds spaces, so it goes last and unpadded.
    return padded(std::to_string(cell.row), 3) + padded(std::to_string(cell.column), 6) +
           padded(text ? "text" : std::to_string(form.widest), 5) + padded(bytes, 5) +
           padded(offsets_of(cell), 11) + cell_name(cell) + "\n";
}

}  // namespace

std::string cells_table() {
    std::string out = padded("row", 3) + padded("column", 6) + padded("width", 5) +
                      padded("bytes", 5) + padded("offsets", 11) + "figure\n";
    for (const stats_cell& cell : STATS_CELLS) out += cell_line(cell);
    return out;
}

int run_cells() {
    const std::string table = cells_table();
    // fwrite may only fill stdout's buffer, so a full disk can first show at the flush; without it
    // the command would return 0 for a lost table.
    if (std::fwrite(table.data(), 1, table.size(), stdout) != table.size() ||
        std::fflush(stdout) != 0) {
        std::fprintf(stderr, "ploven-sysop: cells: cannot write the table: %s\n",
                     std::strerror(errno));
        return STATUS_CANNOT_RUN;
    }
    return 0;
}
