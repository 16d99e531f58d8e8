// `ploven-sysop check`: the template checked (sysop/check.h), its findings and verdict printed,
// the played screen drawn as a map of cells on the sysop's terminal, and the caller's screen
// written as a PNG picture when asked for (sysop/picture.h).
#pragma once

#include <string>
#include <string_view>

#include "sysop/charset.h"
#include "sysop/check.h"

std::string severity_name(severity level);

// One finding as the command prints it, after the (already escaped) file name:
// NAME:LINE:COLUMN: KIND: TEXT (byte OFFSET, screen ROW:COLUMN), or NAME: screen ROW:COLUMN: ...
std::string finding_line(std::string_view shown_file, const finding& f);

// The played screen as a map: column and row numbers around the cells, each cell the door writes
// into marked, converted for the terminal.
std::string screen_map(const template_check& check, const charset_table& charset, bool colour);

struct check_options {
    bool quiet = false;
    std::string charset;        // empty: the locale's codeset
    std::string template_path;  // empty: PLOVEN.ANS here, found case-blind as the door finds it
    std::string png_path;       // non-empty: the caller's screen is also written there
    bool widest = false;        // the picture shows each figure's widest form
};

// The command: prints the findings, the verdict and (unless quiet) the map on standard output;
// 0 when it holds, 1 when it would break, 2 when the template or the output failed.
int run_check(const check_options& options);
