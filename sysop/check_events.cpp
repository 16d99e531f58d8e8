// The events of a screen turned into findings' texts as they come, counted by row, so that a
// template full of one fault gives one line a row.
#include "sysop/check_events.h"

#include <cstring>

#include "screen/screen_facts.h"

namespace {

constexpr int VERTICAL_TAB = 0x0b, FORM_FEED = 0x0c;

// `what` is a C string, so it is compared by content. A line end gets its own wording because the
// wrap takes the cursor down one row and the line end another.
std::string column_80_text(const char* what) {
    const std::string text = finding_words(finding_kind::column_80, " ") + what;
    if (std::strcmp(what, "a line end") == 0)
        return text + ": terminals that wrap at once go down two rows";
    return text + ": terminals that wrap at once are a row lower by then";
}

// Merges events with the same text on the same row. The first one fixes the offset and cursor
// place; later ones only add to the count. It starts at 0 so that the first event is added like
// the others: runs of 3 and 4 control glyphs on a row give one finding with a count of 7.
void gather(collector& c, finding_kind kind, std::string text, const bbs_event& e, int many = 1) {
    const auto key = std::make_pair(text, e.at.row);
    const auto at = c.by_row.try_emplace(key, gathered{kind, text, e.offset - c.base, e.at, 0});
    at.first->second.count += many;
}

std::string times(long long n) { return std::to_string(n) + (n == 1 ? " time" : " times"); }

}  // namespace

// `user` must point to a collector, with `ice` set before the art plays, since the blink text,
// which is part of the key, depends on it.
void on_event(const bbs_event& e, void* user) {
    auto& c = *static_cast<collector*>(user);
    // While `base` is still SIZE_MAX this drops what the clear screen causes. It also keeps the
    // unsigned subtractions of `base` below from wrapping round.
    if (e.offset < c.base) return;
    switch (e.kind) {
        case bbs_event_kind::scrolled:
            // The comma joins both assignments under the if, so offset and cursor place come from
            // the same, first scroll.
            if (!c.scrolled) c.first_scroll = e.offset - c.base, c.first_scroll_at = e.at;
            c.scrolled = true;
            return;
        case bbs_event_kind::changed:
            // The event's own words become part of the key, so two different sequences on one row
            // stay two findings.
            return gather(c, finding_kind::sequence_changed,
                          finding_words(finding_kind::sequence_changed, ": ") + e.what, e);
        case bbs_event_kind::after_column_80:
            return gather(c, finding_kind::column_80, column_80_text(e.what), e);
        case bbs_event_kind::control_glyph:
            // These two bytes are split from the other control glyphs because a VT terminal moves
            // down at them instead of dropping them.
            if (e.glyph == VERTICAL_TAB || e.glyph == FORM_FEED)
                return gather(
                    c, finding_kind::tabs_and_feeds,
                    finding_words(finding_kind::tabs_and_feeds,
                                  " (bytes 11 and 12): a BBS terminal draws them as glyphs, a VT "
                                  "terminal moves down a row as at a line feed, and what "
                                  "follows lands lower"),
                    e, e.count);
            return gather(
                c, finding_kind::control_glyphs,
                finding_words(finding_kind::control_glyphs,
                              " (bytes 1 to 31, 127): a BBS terminal draws them, a VT terminal "
                              "drops them and the rest of the row moves left"),
                e, e.count);
        case bbs_event_kind::screen_mode:
            return gather(c, finding_kind::screen_mode,
                          finding_words(finding_kind::screen_mode, ": ") + e.what, e);
        case bbs_event_kind::blink:
            return gather(
                c, finding_kind::blink,
                finding_words(finding_kind::blink,
                              c.ice ? ", which the SAUCE record's iCE colours make a bright "
                                      "background; terminals without them blink"
                                    : "; with iCE colours terminals show a bright background "
                                      "instead"),
                e);
        case bbs_event_kind::deep_colour:
            return gather(
                c, finding_kind::deep_colour,
                finding_words(finding_kind::deep_colour,
                              ", which BBS terminals lack: left out, by try and the picture too"),
                e);
        case bbs_event_kind::past_last_row:
            return gather(c, finding_kind::past_last_row,
                          finding_words(finding_kind::past_last_row, " ") +
                              std::to_string(SCREEN_HEIGHT) + ": terminals stop it at row " +
                              std::to_string(SCREEN_HEIGHT),
                          e);
    }
}

// A collector fed through this gathers nothing by row, so a second screen playing the same art
// adds its scrolls without repeating the first screen's other findings.
void on_scroll_only(const bbs_event& e, void* user) {
    if (e.kind == bbs_event_kind::scrolled) on_event(e, user);
}

// The map yields them by text and then by row, not by offset. They have to be sorted by `sent`
// before they go to place, whose walk over the file cannot go back.
std::vector<placed> gathered_findings(const collector& c) {
    std::vector<placed> all;
    for (const auto& [key, g] : c.by_row)
        add_placed(all, g.sent, g.at, g.kind,
                   g.count > 1 ? g.text + " (" + std::to_string(g.count) + " on this row)" : g.text,
                   g.count);
    return all;
}

// The counts come from the caller, the place from the collectors. A count above 0 needs a
// collector that saw a scroll, or the finding would stand at offset 0.
void report_scrolls(std::vector<placed>& all, const collector& early, const collector& late,
                    long long at_once, long long deferred) {
    if (at_once == 0 && deferred == 0) return;
    // The screen that wraps at once gives the place if it scrolled at all; the other is used only
    // when it alone did.
    const collector& first = early.scrolled ? early : late;
    // Counts of 2 and 2 read "2 times under both wrap rules"; 3 and 1 name each rule with its own
    // number.
    std::string text =
        at_once == deferred
            ? finding_words(finding_kind::scrolls, " ") + times(at_once) + " under both wrap rules"
            : finding_words(finding_kind::scrolls, " ") + times(at_once) +
                  " on terminals that wrap at once and " + times(deferred) +
                  " on terminals that wrap later";
    add_placed(all, first.first_scroll, first.first_scroll_at, finding_kind::scrolls,
               text + "; every row moves up");
}
