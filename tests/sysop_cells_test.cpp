// `ploven-sysop cells`: the door's table of cells as the console prints it, held to the tests'
// own statement of the cells, and the command printing it as it is.
#include <gtest/gtest.h>

#include <sstream>

#include "sysop/cells.h"
#include "tests/support/expected_cells.h"
#include "tests/support/sysop_support.h"

namespace {

// One line of the table, split back into its columns. Width, bytes and offsets stay text because
// they can hold "text", "-" or a comma-joined list as well as a number.
struct printed_cell {
    int row = 0, column = 0;
    std::string width, bytes, offsets, name;
};

std::vector<printed_cell> cells_printed(const std::string& table) {
    std::vector<printed_cell> cells;
    std::istringstream in(table);
    std::string line;
    std::getline(in, line);  // the header
    // Each line after the header adds a cell, even one whose words fail to parse, so the count of
    // cells is the count of lines.
    while (std::getline(in, line)) {
        std::istringstream words(line);
        printed_cell c;
        // The name comes last and has spaces in it, so it is read to the end of the line. std::ws
        // first drops the column padding, which getline would otherwise keep at the front of the
        // name.
        words >> c.row >> c.column >> c.width >> c.bytes >> c.offsets >> std::ws;
        std::getline(words, c.name);
        cells.push_back(c);
    }
    return cells;
}

// A negative first offset means the cell has none and gives "-". Later offsets are joined only
// when not negative: 688, 690 and -1 give "688,690".
std::string offsets_expected(const expected_cell& e) {
    if (e.offset < 0) return "-";
    std::string out = std::to_string(e.offset);
    for (const int more : {e.offset2, e.offset3})
        if (more >= 0) out.append(",").append(std::to_string(more));
    return out;
}

}  // namespace

TEST(SysopCells, TheTableIsTheCellsInDrawingOrder) {
    const std::string table = cells_table();
    // cells_printed throws the header away, so its wording and padding are checked here.
    EXPECT_TRUE(table.starts_with("row column width bytes offsets     figure\n")) << table;
    const std::vector<printed_cell> cells = cells_printed(table);
    // Fatal on a mismatch, because the code below indexes the printed cells by positions in
    // EXPECTED_CELLS.
    ASSERT_EQ(cells.size(), std::size(EXPECTED_CELLS)) << table;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // One index walks the printed cells, EXPECTED_CELLS and STATS_CELLS together, so a cell
        // out of order fails too.
        const expected_cell& e = EXPECTED_CELLS[i];
        const printed_cell& c = cells[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(c.row, e.row);
        EXPECT_EQ(c.column, e.column);
        EXPECT_EQ(c.offsets, offsets_expected(e));
        const figure_form& form = form_of(STATS_CELLS[i].kind);
        EXPECT_EQ(c.width, form.widest == 0 ? "text" : std::to_string(form.widest));
        EXPECT_EQ(c.name, cell_name(STATS_CELLS[i]));
    }
    // What each kind of field reads, as the sample files' generators pack them.
    struct field {
        const char* cell;
        const char* width;
        const char* bytes;
        const char* name;
    } const fields[] = {
        // cell          width   bytes   name
        {"header", "text", "-", "the drop file's header line"},
        {"date", "24", "-", "the date and time"},
        {"name", "text", "text", "the caller's name and user number"},
        {"location", "text", "text", "the record's text at offset 116"},
        {"sex", "1", "1", "the record's character at offset 496"},
        {"security", "3", "1", "the record's byte at offset 575"},
        {"times called", "5", "2", "the record's word at offset 694"},
        {"speed", "8", "2", "the speed, the record's word at offset 718"},
        {"uploaded", "11", "4", "the kilobytes, the record's count at offset 788"},
        {"time online", "12", "4", "the time online, the record's float at offset 876"},
        {"forwarded to", "15", "2", "the forwarding, the record's words at offsets 688 and 690"},
        {"messages", "5", "2", "the sum, the record's words at offsets 696, 722 and 698"},
    };
    for (const field& f : fields) {
        SCOPED_TRACE(f.cell);
        const expected_cell& e = expected_cell_named(f.cell);
        // The subtraction gives the cell's index, which needs expected_cell_named to return a
        // reference into EXPECTED_CELLS itself, not to a copy.
        const auto at = &e - EXPECTED_CELLS;
        EXPECT_EQ(cells[at].width, f.width);
        EXPECT_EQ(cells[at].bytes, f.bytes);
        EXPECT_EQ(cells[at].name, f.name);
    }
}

TEST(SysopCells, TheCommandPrintsTheTable) {
    pty_session s;
    ASSERT_TRUE(start_sysop(s, {"cells"})) << s.failure;
    EXPECT_EQ(wait_status(s), 0) << s.errors;
    std::string printed = s.output;  // through the terminal: CR LF for each line feed
    // Erases just the CR of each pair; the line feed stays.
    for (std::size_t at; (at = printed.find("\r\n")) != std::string::npos;) printed.erase(at, 1);
    EXPECT_EQ(printed, cells_table());

    pty_session extra;
    ASSERT_TRUE(start_sysop(extra, {"cells", "more"})) << extra.failure;
    EXPECT_EQ(wait_status(extra), 2);
    // Both streams are joined, so the message may arrive on either.
    const std::string said = extra.output + extra.errors;
    EXPECT_NE(said.find("cells: too many arguments"), std::string::npos) << said;
}
