// Will a template hold on a caller's screen: it is played on the BBS screen after a clear, under
// both wrap rules, then the door's own figures and prompt are played over it, and each thing that
// would go wrong becomes a finding.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen_facts.h"
#include "sysop/bbs/cell.h"
#include "sysop/charset.h"
#include "sysop/check_findings.h"

struct finding {
    int row;  // where it happens on the screen, 1-based; 0: not at one place of the screen
    int column;
    finding_kind kind;
    severity level;  // the kind's
    std::string text;
    long long offset = -1;  // the byte of the file it comes from; -1: the screen's cells
    long long line = 0;     // that byte's line and column in the file, 1-based
    long long line_column = 0;
    long long count = 1;  // of its kind on its row
};

// A cell of the statistics screen as the check sees it; `width` is the widest form of its
// figure, 0 for a text, whose length only the record knows.
struct cell_room {
    int row;
    int column;
    int width;
    int free;
};

struct template_check {
    std::vector<finding> findings;  // by place; at most MOST_FINDINGS
    long long more = 0;             // findings left out past that
    bbs_grid screen{};              // as the template leaves it, under the BBS rule
    std::vector<cell_room> cells;
    long long scrolls_at_once = 0, scrolls_deferred = 0;
    bool broken = false;  // an error among all the findings, those left out too
};

inline constexpr int MOST_FINDINGS = 100;

template_check check_template(std::string_view file);

// A figure as the check plays it: as wide as its kind's widest form ('8's; a text, whose width
// only the record knows, one column), and ended as its format ends (the date by a line feed).
std::string widest_figure(const stats_cell& cell);

// The door's bytes of a visit with this template, as its own screen code writes them and its
// console sends them (the bytes check plays): the screen cleared, the art less its SAUCE record,
// then in red each cell's figure (`figure_of`) at its place, and the prompt's first frame.
using figure_maker = std::function<std::string(const stats_cell&)>;
std::string door_visit_bytes(std::string_view file, const figure_maker& figure_of = widest_figure);

// The caller's screen after those bytes: played a piece at a time on the BBS screen under the
// BBS wrap rule, with iCE colours when the SAUCE record asks for them. The picture of check
// --png (sysop/picture.h) draws these cells.
bbs_grid door_visit_screen(std::string_view file, const figure_maker& figure_of = widest_figure);

// True when a finding would break the screen for callers.
bool breaks(const template_check& check);

std::string severity_name(severity level);

// One finding as the command prints it, after the (already escaped) file name:
// NAME:LINE:COLUMN: KIND: TEXT (byte OFFSET, screen ROW:COLUMN), or NAME: screen ROW:COLUMN: ...
std::string finding_line(std::string_view shown_file, const finding& f);

// The played screen with column and row numbers and each cell marked, converted for the terminal.
std::string check_picture(const template_check& check, const charset_table& charset, bool colour);

struct check_options {
    bool quiet = false;
    std::string charset;        // empty: the locale's codeset
    std::string template_path;  // empty: PLOVEN.ANS here, found case-blind as the door finds it
    std::string png_path;       // non-empty: the caller's screen is also written there
    bool widest = false;        // the picture shows each figure's widest form
};

// The command: prints the findings, the verdict and (unless quiet) the picture on standard
// output; 0 when it holds, 1 when it would break, 2 when the template or the output failed.
int run_check(const check_options& options);
