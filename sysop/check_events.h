// What the BBS screens tell while the template plays on them (a sequence changed, a glyph in
// column 80 then more, control glyphs, modes, blinking, deep colours, scrolls), gathered into one
// finding of a kind and text per row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sysop/bbs/screen.h"
#include "sysop/check_places.h"

struct gathered {
    finding_kind kind;
    std::string text;
    std::size_t sent;  // offset in what the door sends
    bbs_position at;
    long long count;
};

// A screen's watcher's state: set `base` when the art begins and `ice` from the SAUCE record.
struct collector {
    std::size_t base = SIZE_MAX;  // where the art begins, after the clear screen: none till then
    bool ice = false;             // the SAUCE record asks for iCE colours
    std::map<std::pair<std::string, int>, gathered> by_row;
    bool scrolled = false;
    std::size_t first_scroll = 0;
    bbs_position first_scroll_at{};
};

// Watchers for bbs_watch, `user` a collector: every event, or only the scrolls.
void on_event(const bbs_event& e, void* user);
void on_scroll_only(const bbs_event& e, void* user);

// The findings gathered, one per kind, text and row, at offsets of what is sent.
std::vector<placed> gathered_findings(const collector& c);

// The scrolls under the two wrap rules (`early` watched the screen that wraps at once, `late`
// the other) as one finding, where the first of them came.
void report_scrolls(std::vector<placed>& all, const collector& early, const collector& late,
                    long long at_once, long long deferred);
