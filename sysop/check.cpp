// The template played on two BBS screens, one per wrap rule, in the bytes the door's own screen
// code writes through the collecting console; what the screens tell while they play, the file's
// own bytes and the cells the door writes into become findings, each at its line and byte of the
// file where it has one. Each of those jobs has a file of its own (sysop/check_*.h); here they
// are put together.
#include "sysop/check.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "sysop/bbs/screen.h"
#include "sysop/check_bytes.h"
#include "sysop/check_events.h"
#include "sysop/check_places.h"
#include "sysop/check_sauce.h"
#include "sysop/check_visit.h"

namespace {

void bound(template_check& check, std::vector<finding>& all) {
    for (const finding& f : all) check.broken |= f.level == severity::error;
    if (all.size() > static_cast<std::size_t>(MOST_FINDINGS)) {
        check.more = static_cast<long long>(all.size()) - MOST_FINDINGS;
        all.resize(MOST_FINDINGS);
    }
    check.findings = std::move(all);
}

}  // namespace

template_check check_template(std::string_view file) {
    template_check check;
    const sauce_info sauce = read_sauce(file);
    const std::string_view art = file.substr(0, sauce.facts.art_length);
    const bool ice = sauce.facts.ice_colours;
    bbs_screen at_once(wrap_rule::at_once, ice), deferred(wrap_rule::deferred, ice, false);
    collector early, late;
    early.ice = ice;
    bbs_watch(at_once, on_event, &early);
    bbs_watch(deferred, on_scroll_only, &late, true);
    std::size_t fed = 0, sent_end = 0;  // the art's sent bytes end at sent_end, from the base
    door_sends_template(art, [&](const door_step& step) {
        if (step.art && early.base == SIZE_MAX) early.base = late.base = fed;
        bbs_feed_both(at_once, deferred, step.sent);
        fed += step.sent.size();
        if (step.art) sent_end = fed - early.base;
    });
    bbs_watch(at_once, nullptr, nullptr);
    check.scrolls_at_once = bbs_scrolls(at_once);
    check.scrolls_deferred = bbs_scrolls(deferred);
    check.screen = bbs_cells(at_once);

    std::vector<placed> in_file = gathered_findings(early);
    report_scrolls(in_file, early, late, check.scrolls_at_once, check.scrolls_deferred);
    report_bytes(in_file, art, sauce);
    report_sauce(in_file, sauce, sent_end);
    std::stable_sort(in_file.begin(), in_file.end(),
                     [](const placed& a, const placed& b) { return a.sent < b.sent; });
    std::vector<finding> all;
    file_walk walk{file};
    for (placed& p : in_file) {
        place(walk, p.sent, p.f);
        all.push_back(std::move(p.f));
    }
    std::vector<finding> on_screen;
    check_cells(check.screen, check.cells, on_screen);
    check_prompt(check.screen, on_screen);
    check_landings(at_once, check.screen, on_screen);
    std::stable_sort(on_screen.begin(), on_screen.end(), [](const finding& a, const finding& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    all.insert(all.end(), on_screen.begin(), on_screen.end());
    bound(check, all);
    return check;
}

bool breaks(const template_check& check) {
    if (check.broken) return true;
    for (const finding& f : check.findings)
        if (f.level == severity::error) return true;
    return false;
}
