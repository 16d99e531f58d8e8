// Will a template hold on a caller's screen: it is played on the BBS screen after a clear, under
// both wrap rules, then the door's own figures and prompt are played over it, and each thing that
// would go wrong becomes a finding.
#pragma once

#include <string_view>
#include <vector>

#include "sysop/bbs/cell.h"
#include "sysop/check_cells.h"
#include "sysop/check_findings.h"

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

// True when a finding would break the screen for callers.
bool breaks(const template_check& check);
