// The README's and the manual page's tables of cells say what the program's table says.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <tuple>
#include <vector>

#include "screen/overlay.h"
#include "tests/test_files.h"

namespace {

// Compares the tables of cells in README.md and docs/ploven.1 with STATS_CELLS, so that an edit to
// one without the others fails. The documents are read as text under PLOVEN_SOURCE_DIR: section()
// cuts out the lines below a heading, split() and numbers_in() turn the rows into figures. Each
// test builds one list from the program and one from a document, and sorts both before comparing
// them.
const std::string SOURCE = std::string(PLOVEN_SOURCE_DIR) + "/";

// A cell as a document states it: its place and the record fields its figure is made from.
using stated_cell = std::tuple<int, int, std::vector<int>>;

// The offsets stay in the order the cell reads them; a cell whose form reads none gives an empty
// list.
std::vector<int> record_fields(const stats_cell& c) {
    std::vector<int> fields;
    for (int i = 0; i < form_of(c.kind).offsets_read; ++i) fields.push_back(cell_offset(c, i));
    return fields;
}

// Takes runs of digits only, so a sign is lost ("-1" gives 1) and text without digits gives an
// empty list.
std::vector<int> numbers_in(const std::string& text) {
    std::vector<int> numbers;
    static const std::regex number("\\d+");
    for (std::sregex_iterator i(text.begin(), text.end(), number), end; i != end; ++i)
        numbers.push_back(std::stoi(i->str()));
    return numbers;
}

// The lines of `text` after the first that starts with `from`, up to one that starts with `until`.
std::vector<std::string> section(const std::string& text, const std::string& from,
                                 const std::string& until) {
    // A missing heading leaves this empty, so the comparison with the program's cells then fails
    // instead of passing unnoticed.
    std::vector<std::string> lines;
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!inside) {
            inside = line.starts_with(from);
            continue;
        }
        if (line.starts_with(until)) break;
        lines.push_back(line);
    }
    return lines;
}

// An empty field at the end is not returned: " 46 | 3 |" split at '|' gives " 46 " and " 3 ". An
// empty line gives no fields.
std::vector<std::string> split(const std::string& line, char by) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, by);) fields.push_back(field);
    return fields;
}

// The rows of the first Markdown table after `heading`, split into their columns.
std::vector<std::vector<std::string>> readme_table(const std::string& heading) {
    std::vector<std::vector<std::string>> rows;
    const std::string readme = read_file(SOURCE + "README.md");
    bool started = false;
    for (const std::string& line : section(readme, heading, "##")) {
        if (!line.starts_with("|")) {
            // Text between the heading and the table is passed over, but after the first row any
            // other line ends the table.
            if (started) break;
            continue;
        }
        started = true;
        std::vector<std::string> columns = split(line.substr(1), '|');
        // Drops the rule between header and body; the header itself is still in `rows` and goes
        // after the loop.
        if (columns.empty() || columns[0].find("---") != std::string::npos) continue;
        rows.push_back(columns);
    }
    if (!rows.empty()) rows.erase(rows.begin());  // the header
    return rows;
}

// Only the outer list is sorted. The offsets inside an item keep their order, so a document must
// name them as the cell reads them.
template <typename T>
std::vector<T> sorted(std::vector<T> items) {
    std::sort(items.begin(), items.end());
    return items;
}

}  // namespace

TEST(Docs, TheReadmesCellsAreTheProgramsCells) {
    std::vector<stated_cell> program, readme;
    for (const stats_cell& c : STATS_CELLS) program.emplace_back(c.column, c.row, record_fields(c));
    for (const auto& columns : readme_table("### Drawing your own template")) {
        SCOPED_TRACE(columns[0] + "," + columns[1]);
        ASSERT_GE(columns.size(), 4u);
        // std::stoi skips the blanks that padding leaves before a number.
        readme.emplace_back(std::stoi(columns[0]), std::stoi(columns[1]), numbers_in(columns[3]));
    }
    EXPECT_EQ(sorted(readme), sorted(program));
}

TEST(Docs, TheReadmesRecordFieldsAreTheOnesTheCellsRead) {
    std::vector<std::vector<int>> program, readme;
    // Cells that read no record field have no row in the user record's table. Repeats count,
    // because the lists are compared whole.
    for (const stats_cell& c : STATS_CELLS)
        if (!record_fields(c).empty()) program.push_back(record_fields(c));
    for (const auto& columns : readme_table("### The user record"))
        readme.push_back(numbers_in(columns[0]));
    EXPECT_EQ(sorted(readme), sorted(program));
}

TEST(Docs, TheManualPagesCellsAreTheProgramsCells) {
    std::vector<std::pair<int, int>> program, manual;
    for (const stats_cell& c : STATS_CELLS) program.emplace_back(c.column, c.row);
    const std::string page = read_file(SOURCE + "docs/ploven.1");
    const std::vector<std::string> lines = section(page, ".SS The template's cells", ".TE");
    for (const std::string& line : lines) {
        const std::vector<std::string> columns = split(line, '\t');
        // Passes over lines without three tab-separated columns or without a number in the first,
        // such as table layout and headings. The size is tested first because an empty line has no
        // columns[0].
        if (columns.size() < 3 || numbers_in(columns[0]).empty()) continue;
        manual.emplace_back(std::stoi(columns[0]), std::stoi(columns[1]));
    }
    EXPECT_EQ(sorted(manual), sorted(program));
}
