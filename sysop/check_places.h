// Where in the file a finding comes from: findings of the art are first found at offsets of what
// the door sends, and a walk over the file turns each into its byte, line and column.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sysop/bbs/cell.h"
#include "sysop/check_findings.h"

// A finding at an offset of what the door sends of the art, its place in the file still to find.
struct placed {
    std::size_t sent;
    finding f;
};

// `at`: the cursor then, 0-based; {-1, -1} where the finding is at no place of the screen.
void add_placed(std::vector<placed>& all, std::size_t sent, bbs_position at, finding_kind kind,
                std::string text, long long count = 1);

// Walks the art once, in order of the offsets asked for, from offsets in what is sent to the
// file's byte, line and column.
struct file_walk {
    std::string_view bytes;  // the whole file: a SAUCE finding stands behind the art
    std::size_t file = 0, sent = 0;
    long long line = 1, line_start = 0;
};

// Sets the finding's offset, line and column to those of the byte whose sending holds `sent`;
// the offsets asked for never go down.
void place(file_walk& w, std::size_t sent, finding& f);
