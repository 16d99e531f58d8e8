// The README's and the manual pages' tables of cells and lists of check's findings say what the
// program's tables say; the visit's bytes that the scripts and stand-ins read are the tests' own.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <tuple>
#include <vector>

#include "screen/overlay.h"
#include "sysop/check_report.h"
#include "tests/support/expected_bytes.h"
#include "tests/support/test_files.h"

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

namespace {

// The kind whose words `stated` holds; -1 when it holds none, or the words of more than one.
int kind_named(const std::string& stated) {
    int found = -1;
    for (const finding_entry& e : FINDING_KINDS) {
        if (stated.find(e.words) == std::string::npos) continue;
        if (found >= 0) return -1;
        found = static_cast<int>(e.kind);
    }
    return found;
}

std::string trimmed(const std::string& text) {
    const std::size_t from = text.find_first_not_of(' '), to = text.find_last_not_of(' ');
    return from == std::string::npos ? "" : text.substr(from, to - from + 1);
}

std::vector<int> every_kind() {
    std::vector<int> kinds;
    for (const finding_entry& e : FINDING_KINDS) kinds.push_back(static_cast<int>(e.kind));
    return kinds;
}

}  // namespace

// Each finding check can give is in the README's table once, with its level, and each row is one
// that check can give.
TEST(Docs, TheReadmesFindingsAreTheOnesCheckGives) {
    std::vector<int> readme;
    for (const auto& columns : readme_table("## For sysops: trying and checking a template")) {
        SCOPED_TRACE(columns[0]);
        ASSERT_GE(columns.size(), 3u);
        const int kind = kind_named(columns[0]);
        ASSERT_GE(kind, 0) << "names no kind of finding, or more than one";
        EXPECT_EQ(trimmed(columns[1]), severity_name(FINDING_KINDS[kind].level));
        readme.push_back(kind);
    }
    EXPECT_EQ(sorted(readme), every_kind());
}

// The same of the manual page's list: each entry's tag names one kind, each kind has one entry.
TEST(Docs, TheManualPagesFindingsAreTheOnesCheckGives) {
    const std::string page = read_file(SOURCE + "docs/ploven-sysop.1");
    const std::vector<std::string> lines = section(page, "The findings,", "A last line says");
    ASSERT_FALSE(lines.empty());
    std::vector<int> manual;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != ".TP") continue;
        SCOPED_TRACE(lines[i + 1]);
        ASSERT_TRUE(lines[i + 1].starts_with(".B "));
        const int kind = kind_named(lines[i + 1].substr(3));
        ASSERT_GE(kind, 0) << "names no kind of finding, or more than one";
        manual.push_back(kind);
    }
    EXPECT_EQ(sorted(manual), every_kind());
}

namespace {

// scripts/visit-bytes as its reader takes it: NAME "TEXT" with \r \n \\ \" \xHH, or NAME NUMBER.
std::map<std::string, std::string> visit_facts() {
    std::map<std::string, std::string> facts;
    std::istringstream in(read_file(SOURCE + "scripts/visit-bytes"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t space = line.find(' ');
        std::string value = line.substr(space + 1), text;
        if (value.empty() || value[0] != '"') {
            facts[line.substr(0, space)] = value;
            continue;
        }
        for (std::size_t i = 1; i + 1 < value.size(); ++i) {
            if (value[i] != '\\') {
                text += value[i];
                continue;
            }
            const char e = value[++i];
            if (e == 'x') {
                text += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                text += e == 'r' ? '\r' : e == 'n' ? '\n' : e;
            }
        }
        facts[line.substr(0, space)] = text;
    }
    return facts;
}

}  // namespace

TEST(Docs, TheVisitsBytesThatTheScriptsReadAreTheTestsOwn) {
    const std::map<std::string, std::string> facts = visit_facts();
    ASSERT_EQ(facts.size(), 5u);
    EXPECT_EQ(facts.at("question"), QUESTION);
    EXPECT_EQ(facts.at("red_prompt"), RED_PROMPT);
    EXPECT_TRUE(RED_PROMPT.ends_with(facts.at("prompt")));
    EXPECT_EQ(facts.at("frame_ms"), std::to_string(FRAME_MS));
    EXPECT_EQ(facts.at("waits_per_character"), std::to_string(WAITS_PER_CHARACTER));
}

// The widest forms the docs give in the findings on room are the program's.
TEST(Docs, TheWidestFormsInTheDocsAreThePrograms) {
    std::string readme;
    for (const auto& columns : readme_table("## For sysops: trying and checking a template"))
        for (const std::string& column : columns) readme += column + " ";
    std::string manual;
    for (const std::string& line :
         section(read_file(SOURCE + "docs/ploven-sysop.1"), "The findings,", "A last line says"))
        manual += line + " ";
    struct stated {
        const char* doc;
        const std::string* text;
        const char* pattern;
        int width;
    } const widths[] = {
        // where, the words before the width, the program's width
        {"README", &readme, "the date (\\d+)", form_of(figure::date_time).widest},
        {"README", &readme, "a 16-bit number (\\d+)", form_of(figure::u16).widest},
        {"README", &readme, "a kilobyte count (\\d+)", form_of(figure::kilobytes).widest},
        {"README", &readme, "the time online (\\d+)", form_of(figure::minutes).widest},
        {"README", &readme, "the forwarding (\\d+)", form_of(figure::forwarding).widest},
        {"manual", &manual, "the date takes (\\d+)", form_of(figure::date_time).widest},
        {"manual", &manual, "a 16-bit number (\\d+)", form_of(figure::u16).widest},
        {"manual", &manual, "a kilobyte count (\\d+)", form_of(figure::kilobytes).widest},
        {"manual", &manual, "the time online (\\d+)", form_of(figure::minutes).widest},
        {"manual", &manual, "the forwarding address (\\d+)", form_of(figure::forwarding).widest},
        {"manual", &manual, "largest float takes (\\d+)", form_of(figure::minutes).widest_damaged},
    };
    for (const stated& s : widths) {
        SCOPED_TRACE(std::string(s.doc) + ": " + s.pattern);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(*s.text, m, std::regex(s.pattern)));
        EXPECT_EQ(std::stoi(m[1]), s.width);
    }
}
