// Will a template hold on a caller's screen: it is played on an 80x24 terminal after a clear,
// under both wrap rules, and each thing that would go wrong becomes a finding.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "sysop/charset.h"

inline constexpr int SCREEN_ROWS = 24;
inline constexpr int SCREEN_COLUMNS = 80;

enum class severity {
    error,    // callers would see a broken screen
    warning,  // likely wrong, or wrong on some terminals
    note,     // for the sysop to judge
};

struct finding {
    int row;  // where it happens on the screen, 1-based
    int column;
    severity level;
    std::string text;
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
    std::vector<finding> findings;
    std::array<std::array<unsigned char, SCREEN_COLUMNS>, SCREEN_ROWS> screen{};  // code page 437
    std::vector<cell_room> cells;
};

template_check check_template(std::string_view file);

// True when a finding would break the screen for callers.
bool breaks(const template_check& check);

std::string severity_name(severity level);

// The played screen with column and row numbers and each cell marked, converted for the terminal.
std::string check_picture(const template_check& check, const charset_table& charset, bool colour);
