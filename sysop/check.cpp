// The template played on two BBS screens, one per wrap rule, in the bytes the door's own screen
// code writes through the collecting console; what the screens tell while they play, the file's
// own bytes and the cells the door writes into become findings, each at its line and byte of the
// file where it has one.
#include "sysop/check.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "platform/console.h"
#include "platform/console_collect.h"
#include "platform/dos_text.h"
#include "platform/files.h"
#include "screen/screen_facts.h"
#include "screen/screen_file.h"
#include "screen/terminal.h"
#include "sysop/bbs/screen.h"
#include "sysop/cells.h"
#include "sysop/charset_choice.h"
#include "sysop/door_files.h"
#include "sysop/exit_status.h"
#include "sysop/picture.h"
#include "sysop/shown_name.h"
#include "sysop/utf8.h"

namespace {

// ---- what the screen's facts mean for the check --------------------------------------------

// A figure's widest form: of real data, and of what a damaged record or clock can give.
int widest(figure kind) { return form_of(kind).widest; }
int widest_damaged(figure kind) { return form_of(kind).widest_damaged; }

// ---- the door's bytes
// ----------------------------------------------------------------------------

// What the door's own screen code writes in `write`, as its console sends it (every line feed as
// CR LF): the collecting console takes it.
template <class Write>
std::string door_sends(Write write) {
    std::string sent;
    std::string* was = console_collect_into(&sent);
    write();
    console_collect_into(was);
    return sent;
}

// The art goes through the console a piece at a time, so what is sent is never held whole.
constexpr std::size_t ART_PIECE = 1 << 16;

std::string door_sends_text(std::string_view text) {
    return door_sends([&] { console_write(text); });
}

// How many bytes the door sends for these bytes of the file.
std::size_t sent_size(std::string_view bytes) {
    std::size_t size = 0;
    for (std::size_t at = 0; at < bytes.size(); at += ART_PIECE)
        size += door_sends_text(bytes.substr(at, ART_PIECE)).size();
    return size;
}

std::string door_sends_cursor_to(int column, int row) {
    return door_sends([&] { cursor_to(column, row); });
}

// The prompt's first frame at its place, as the key wait writes it, the cursor left where the
// prompt begins.
std::string door_sends_prompt_frame() {
    return door_sends([] {
        console_write(COLOUR_RED);
        write_then_back(PROMPT);
    });
}

// A step of what the door sends in a visit. After a move (`moves`) the cursor is to be at `row`
// and `column` (1-based); a figure or the prompt then draws `glyphs` from there.
struct door_step {
    std::string sent;
    bool art = false;  // a piece of the template
    bool moves = false;
    int row = 0, column = 0;
    std::string glyphs = {};
};

// The glyphs of a figure: up to its line end.
std::string glyphs_of(std::string_view figure) {
    return std::string(figure.substr(0, figure.find('\n')));
}

// The visit's first half, step by step in the door's order: the screen cleared, then the art.
template <class Play>
void door_sends_template(std::string_view art, Play play) {
    play(door_step{door_sends_text(CLEAR_SCREEN)});
    for (std::size_t at = 0; at < art.size(); at += ART_PIECE)
        play(door_step{door_sends_text(art.substr(at, ART_PIECE)), true});
}

// Its second half: in red each cell's figure at its place, then the prompt's first frame.
template <class Play>
void door_sends_figures(const figure_maker& figure_of, Play play) {
    play(door_step{door_sends_text(COLOUR_RED)});
    const auto at = [&](int row, int column, const std::string& sent, std::string glyphs) {
        play(door_step{door_sends_cursor_to(column, row), false, true, row, column});
        play(door_step{sent, false, false, row, column, std::move(glyphs)});
    };
    for (const stats_cell& cell : STATS_CELLS) {
        const std::string figure = figure_of(cell);
        at(cell.row, cell.column, door_sends_text(figure), glyphs_of(figure));
    }
    at(PROMPT_ROW, PROMPT_COLUMN, door_sends_prompt_frame(), std::string(PROMPT));
}

// The SAUCE record as the door takes it, and what is wrong around it.
struct sauce_info {
    sauce_facts facts;
    bool left_off = false;        // the door does not send it
    bool stray_line_end = false;  // a record, then CR LF or LF: sent as text
    bool two_ends = false;        // two byte 26s before the record: the first is sent
};

sauce_info read_sauce(std::string_view file) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    sauce_info s;
    s.facts = read_sauce_record(bytes, file.size());
    if (!s.facts.present) {
        for (const std::size_t extra : {1, 2})
            s.stray_line_end |= file.size() > extra && (file.back() == '\n') &&
                                read_sauce_record(bytes, file.size() - extra).present;
        return s;
    }
    const std::size_t art = s.facts.art_length;
    s.left_off = art < file.size();
    s.two_ends = s.left_off && art > 0 && bytes[art - 1] == DOS_END_OF_FILE;
    return s;
}

// ---- what the screens tell ---------------------------------------------------------------------

struct gathered {
    finding_kind kind;
    std::string text;
    std::size_t sent;  // offset in what the door sends
    bbs_position at;
    long long count;
};

struct collector {
    std::size_t base = SIZE_MAX;  // where the art begins, after the clear screen: none till then
    bool ice = false;             // the SAUCE record asks for iCE colours
    std::map<std::pair<std::string, int>, gathered> by_row;
    bool scrolled = false;
    std::size_t first_scroll = 0;
    bbs_position first_scroll_at{};
};

constexpr int VERTICAL_TAB = 0x0b, FORM_FEED = 0x0c;

// A finding's text: its kind's words, then what this one adds.
std::string words(finding_kind kind, std::string_view rest = "") {
    return std::string(entry_of(kind).words) + std::string(rest);
}

std::string column_80_text(const char* what) {
    const std::string text = words(finding_kind::column_80, " ") + what;
    if (std::strcmp(what, "a line end") == 0)
        return text + ": terminals that wrap at once go down two rows";
    return text + ": terminals that wrap at once are a row lower by then";
}

void gather(collector& c, finding_kind kind, std::string text, const bbs_event& e, int many = 1) {
    const auto key = std::make_pair(text, e.at.row);
    const auto at = c.by_row.try_emplace(key, gathered{kind, text, e.offset - c.base, e.at, 0});
    at.first->second.count += many;
}

void on_event(const bbs_event& e, void* user) {
    auto& c = *static_cast<collector*>(user);
    if (e.offset < c.base) return;
    switch (e.kind) {
        case bbs_event_kind::scrolled:
            if (!c.scrolled) c.first_scroll = e.offset - c.base, c.first_scroll_at = e.at;
            c.scrolled = true;
            return;
        case bbs_event_kind::changed:
            return gather(c, finding_kind::sequence_changed,
                          words(finding_kind::sequence_changed, ": ") + e.what, e);
        case bbs_event_kind::after_column_80:
            return gather(c, finding_kind::column_80, column_80_text(e.what), e);
        case bbs_event_kind::control_glyph:
            if (e.glyph == VERTICAL_TAB || e.glyph == FORM_FEED)
                return gather(c, finding_kind::tabs_and_feeds,
                              words(finding_kind::tabs_and_feeds,
                                    " (bytes 11 and 12): a BBS terminal draws them as glyphs, a VT "
                                    "terminal moves down a row as at a line feed, and what "
                                    "follows lands lower"),
                              e, e.count);
            return gather(c, finding_kind::control_glyphs,
                          words(finding_kind::control_glyphs,
                                " (bytes 1 to 31, 127): a BBS terminal draws them, a VT terminal "
                                "drops them and the rest of the row moves left"),
                          e, e.count);
        case bbs_event_kind::screen_mode:
            return gather(c, finding_kind::screen_mode,
                          words(finding_kind::screen_mode, ": ") + e.what, e);
        case bbs_event_kind::blink:
            return gather(c, finding_kind::blink,
                          words(finding_kind::blink,
                                c.ice ? ", which the SAUCE record's iCE colours make a bright "
                                        "background; terminals without them blink"
                                      : "; with iCE colours terminals show a bright background "
                                        "instead"),
                          e);
        case bbs_event_kind::deep_colour:
            return gather(c, finding_kind::deep_colour,
                          words(finding_kind::deep_colour,
                                ", which BBS terminals lack: left out, by try and the picture too"),
                          e);
        case bbs_event_kind::past_last_row:
            return gather(c, finding_kind::past_last_row,
                          words(finding_kind::past_last_row, " ") + std::to_string(SCREEN_HEIGHT) +
                              ": terminals stop it at row " + std::to_string(SCREEN_HEIGHT),
                          e);
    }
}

void on_scroll_only(const bbs_event& e, void* user) {
    if (e.kind == bbs_event_kind::scrolled) on_event(e, user);
}

// ---- places in the file ----------------------------------------------------------------------

// Walks the art once, in order of the offsets asked for, from offsets in what is sent to the
// file's byte, line and column.
struct file_walk {
    std::string_view bytes;  // the whole file: a SAUCE finding stands behind the art
    std::size_t file = 0, sent = 0;
    long long line = 1, line_start = 0;
};

// A stretch of the file the walk takes whole while what the door sends of it ends before the
// offset asked for; byte by byte after that.
constexpr std::size_t WALK_STRIDE = 4096;

void walk_over(file_walk& w, std::size_t length, std::size_t sent_length) {
    for (std::size_t i = 0; i < length; ++i)
        if (w.bytes[w.file + i] == '\n')
            ++w.line, w.line_start = static_cast<long long>(w.file + i) + 1;
    w.file += length;
    w.sent += sent_length;
}

void place(file_walk& w, std::size_t sent, finding& f) {
    while (w.file + WALK_STRIDE < w.bytes.size()) {
        const std::size_t width = sent_size(w.bytes.substr(w.file, WALK_STRIDE));
        if (w.sent + width > sent) break;
        walk_over(w, WALK_STRIDE, width);
    }
    while (w.file + 1 < w.bytes.size()) {
        const std::size_t width = sent_size(w.bytes.substr(w.file, 1));
        if (w.sent + width > sent) break;
        walk_over(w, 1, width);
    }
    f.offset = static_cast<long long>(w.file);
    f.line = w.line;
    f.line_column = f.offset - w.line_start + 1;
}

struct placed {
    std::size_t sent;
    finding f;
};

void add_placed(std::vector<placed>& all, std::size_t sent, bbs_position at, finding_kind kind,
                std::string text, long long count = 1) {
    all.push_back({sent,
                   {at.row + 1, at.column + 1, kind, entry_of(kind).level, std::move(text), -1, 0,
                    0, count}});
}

std::string times(long long n) { return std::to_string(n) + (n == 1 ? " time" : " times"); }

void report_scrolls(std::vector<placed>& all, const collector& early, const collector& late,
                    long long at_once, long long deferred) {
    if (at_once == 0 && deferred == 0) return;
    const collector& first = early.scrolled ? early : late;
    std::string text = at_once == deferred ? words(finding_kind::scrolls, " ") + times(at_once) +
                                                 " under both wrap rules"
                                           : words(finding_kind::scrolls, " ") + times(at_once) +
                                                 " on terminals that wrap at once and " +
                                                 times(deferred) + " on terminals that wrap later";
    add_placed(all, first.first_scroll, first.first_scroll_at, finding_kind::scrolls,
               text + "; every row moves up");
}

// A UTF-8 box-drawing or block character: U+2500 to U+259F.
bool utf8_box_at(std::string_view bytes, std::size_t i) {
    char32_t cp = 0;
    return utf8_decode(bytes, i, cp) == 3 && cp >= 0x2500 && cp <= 0x259F;
}

// Findings of the file's bytes, at their own offsets (given as offsets of what is sent).
// Where the first `byte` of the art is sent, and how many there are; false when there is none.
bool first_of(std::string_view art, char byte, std::size_t end, std::size_t& sent, long long& n) {
    const std::size_t at = art.substr(0, end).find(byte);
    if (at == std::string_view::npos) return false;
    n = std::count(art.begin() + static_cast<long>(at), art.begin() + static_cast<long>(end), byte);
    sent = sent_size(art.substr(0, at));
    return true;
}

void report_bytes(std::vector<placed>& all, std::string_view art, const sauce_info& sauce) {
    const bbs_position nowhere{-1, -1};
    long long boxes = 0, n = 0;
    std::size_t first_box = 0, sent = 0;
    for (std::size_t i = art.find('\xe2'); i != std::string_view::npos; i = art.find('\xe2', i + 1))
        if (utf8_box_at(art, i) && boxes++ == 0) first_of(art, '\xe2', i + 1, first_box, n);
    if (boxes > 0)
        add_placed(all, first_box, nowhere, finding_kind::saved_as_utf8,
                   words(finding_kind::saved_as_utf8, ": ") + std::to_string(boxes) +
                       " box and block characters, each three wrong glyphs in code page 437");
    if (first_of(art, '\0', art.size(), sent, n))
        add_placed(all, sent, nowhere, finding_kind::nul_bytes,
                   std::to_string(n) + " " + words(finding_kind::nul_bytes));
    // The last byte 26 before a record is the record's own, after two of them.
    const std::size_t ends_to = sauce.two_ends ? art.size() - 1 : art.size();
    // A record sent as text is one finding of its own, its byte 26 included.
    if ((sauce.facts.present && !sauce.left_off) || sauce.stray_line_end) return;
    if (first_of(art, static_cast<char>(DOS_END_OF_FILE), ends_to, sent, n))
        add_placed(all, sent, nowhere, finding_kind::byte_26_sent,
                   words(finding_kind::byte_26_sent,
                         sauce.left_off ? " before the SAUCE record's own: a glyph on BBS "
                                          "terminals, the end of the text on others"
                                        : ", as no SAUCE record follows; terminals show a glyph "
                                          "or stop here"));
}

// Findings of the SAUCE record, at the end of the art (at its last byte, the stray line end).
void report_sauce(std::vector<placed>& all, const sauce_info& s, std::size_t sent_end) {
    const bbs_position nowhere{-1, -1};
    const auto add = [&](finding_kind kind, std::string text) {
        add_placed(all, sent_end, nowhere, kind, std::move(text));
    };
    if (s.stray_line_end)
        add_placed(all, sent_end - 1, nowhere, finding_kind::sauce_line_end,
                   words(finding_kind::sauce_line_end,
                         " is sent as text; remove the line end after the record and the door "
                         "leaves the record off"));
    if (!s.facts.present) return;
    const int width = s.facts.width, height = s.facts.height;
    if (s.two_ends)
        add(finding_kind::two_ends,
            words(finding_kind::two_ends,
                  ": the door leaves off the record and the last one, and sends the other"));
    else if (s.left_off)
        add(finding_kind::sauce_left_off, "a SAUCE record (" + std::to_string(width) +
                                              " columns, " + std::to_string(height) + " rows) " +
                                              words(finding_kind::sauce_left_off));
    else
        add(finding_kind::sauce_as_text,
            words(finding_kind::sauce_as_text,
                  " (no byte 26 right before it, or a count of comment lines with no comment "
                  "block) is sent as text"));
    if (width > SCREEN_WIDTH)
        add(finding_kind::sauce_size, words(finding_kind::sauce_size, " ") + std::to_string(width) +
                                          " columns wide; a caller's screen has " +
                                          std::to_string(SCREEN_WIDTH));
    if (height > SCREEN_HEIGHT)
        add(finding_kind::sauce_size,
            words(finding_kind::sauce_size, " ") + std::to_string(height) +
                " rows high; a caller's screen has " + std::to_string(SCREEN_HEIGHT));
}

// ---- the cells the door writes into ------------------------------------------------------------

bool blank(const bbs_cell& cell) { return cell.glyph == ' ' || cell.glyph == 0; }

void add_cell(std::vector<finding>& out, int row, int column, finding_kind kind, std::string text) {
    out.push_back({row, column, kind, entry_of(kind).level, std::move(text)});
}

std::string columns_text(int n) { return std::to_string(n) + (n == 1 ? " column" : " columns"); }

void check_cells(template_check& check, std::vector<finding>& out) {
    for (const stats_cell& cell : STATS_CELLS) {
        const auto& row = check.screen[cell.row - 1];
        if (cell.column < 2 || blank(row[cell.column - 2]))
            add_cell(out, cell.row, cell.column, finding_kind::no_label,
                     words(finding_kind::no_label, " ") + std::to_string(cell.column - 1) +
                         " for " + cell_name(cell));
        int free = 0;
        while (cell.column - 1 + free < SCREEN_WIDTH && blank(row[cell.column - 1 + free])) ++free;
        const int width = widest(cell.kind);
        check.cells.push_back({cell.row, cell.column, width, free});
        const std::string room = columns_text(free) + " free for " + cell_name(cell);
        if (width == 0 && free == 0)
            add_cell(out, cell.row, cell.column, finding_kind::no_room,
                     words(finding_kind::no_room, " ") + cell_name(cell));
        else if (width == 0)
            add_cell(out, cell.row, cell.column, finding_kind::as_wide_as_text,
                     room + ", " + words(finding_kind::as_wide_as_text));
        else if (free < width)
            add_cell(out, cell.row, cell.column, finding_kind::too_narrow,
                     room + "; " + words(finding_kind::too_narrow, " ") + columns_text(width));
        else if (free < widest_damaged(cell.kind))
            add_cell(out, cell.row, cell.column, finding_kind::damaged_wider,
                     room + ", " + words(finding_kind::damaged_wider, " ") + columns_text(width) +
                         "; a damaged record or clock can make the door write up to " +
                         std::to_string(widest_damaged(cell.kind)));
    }
}

void check_prompt(const template_check& check, std::vector<finding>& out) {
    const auto& row = check.screen[PROMPT_ROW - 1];
    const int last = PROMPT_COLUMN + static_cast<int>(PROMPT.size()) - 1;
    for (int column = PROMPT_COLUMN; column <= last; ++column) {
        if (blank(row[column - 1])) continue;
        add_cell(out, PROMPT_ROW, column, finding_kind::prompt_place,
                 words(finding_kind::prompt_place, " (row ") + std::to_string(PROMPT_ROW) +
                     ", columns " + std::to_string(PROMPT_COLUMN) + " to " + std::to_string(last) +
                     ") is not blank");
        return;
    }
}

// The door's figures and prompt, played as it sends them after the template: each must land at
// its place, and leave the art around it as it was. A mode the template leaves in force (origin
// mode, a scroll region, insert mode) shows here.
struct landing {
    int row, column;  // the place, 1-based
    std::string text;
};

void check_landings(bbs_screen& screen, const template_check& check, std::vector<finding>& out) {
    std::vector<landing> places;
    int wrong = 0;
    std::string first;
    door_sends_figures(widest_figure, [&](const door_step& step) {
        bbs_feed(screen, step.sent);
        if (!step.glyphs.empty()) places.push_back({step.row, step.column, step.glyphs});
        if (!step.moves) return;
        const bbs_position at = bbs_cursor(screen);
        if ((at.row != step.row - 1 || at.column != step.column - 1) && wrong++ == 0)
            first = "row " + std::to_string(step.row) + ", column " + std::to_string(step.column) +
                    " comes out at row " + std::to_string(at.row + 1) + ", column " +
                    std::to_string(at.column + 1);
    });
    if (wrong > 0) {
        add_cell(out, 0, 0, finding_kind::figures_elsewhere,
                 words(finding_kind::figures_elsewhere, ": the cell at ") + first +
                     (wrong > 1 ? " (and " + std::to_string(wrong - 1) + " more)" : "") +
                     "; the template leaves a mode in force that moves the cursor");
        return;
    }
    bbs_grid expected = check.screen;
    for (const landing& l : places)
        for (std::size_t i = 0; i < l.text.size() && l.column - 1 + i < SCREEN_WIDTH; ++i)
            expected[l.row - 1][l.column - 1 + i].glyph = static_cast<unsigned char>(l.text[i]);
    const bbs_grid& after = bbs_cells(screen);
    for (int r = 0; r < SCREEN_HEIGHT; ++r)
        for (int c = 0; c < SCREEN_WIDTH; ++c)
            if (after[r][c].glyph != expected[r][c].glyph)
                return add_cell(out, r + 1, c + 1, finding_kind::art_moved,
                                words(finding_kind::art_moved,
                                      "; the template leaves a mode in force (insert mode, a "
                                      "scroll region...)"));
}

// ---- putting it together ------------------------------------------------------------------------

std::vector<placed> gathered_findings(const collector& c) {
    std::vector<placed> all;
    for (const auto& [key, g] : c.by_row)
        add_placed(all, g.sent, g.at, g.kind,
                   g.count > 1 ? g.text + " (" + std::to_string(g.count) + " on this row)" : g.text,
                   g.count);
    return all;
}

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
    bbs_watch(deferred, on_scroll_only, &late);
    std::size_t fed = 0, sent_end = 0;  // the art's sent bytes end at sent_end, from the base
    door_sends_template(art, [&](const door_step& step) {
        if (step.art && early.base == SIZE_MAX) early.base = late.base = fed;
        bbs_feed(at_once, step.sent);
        bbs_feed(deferred, step.sent);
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
    check_cells(check, on_screen);
    check_prompt(check, on_screen);
    check_landings(at_once, check, on_screen);
    std::stable_sort(on_screen.begin(), on_screen.end(), [](const finding& a, const finding& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    all.insert(all.end(), on_screen.begin(), on_screen.end());
    bound(check, all);
    return check;
}

std::string widest_figure(const stats_cell& cell) {
    const figure_form& form = form_of(cell.kind);
    std::string figure(static_cast<std::size_t>(std::max(form.widest, 1)), '8');
    if (form.format.ends_with('\n')) figure += '\n';
    return figure;
}

std::string door_visit_bytes(std::string_view file, const figure_maker& figure_of) {
    std::string sent;
    const auto collect = [&sent](const door_step& step) { sent += step.sent; };
    door_sends_template(file.substr(0, read_sauce(file).facts.art_length), collect);
    door_sends_figures(figure_of, collect);
    return sent;
}

bbs_grid door_visit_screen(std::string_view file, const figure_maker& figure_of) {
    const sauce_facts sauce = read_sauce(file).facts;
    bbs_screen screen(wrap_rule::at_once, sauce.ice_colours);
    const auto play = [&screen](const door_step& step) { bbs_feed(screen, step.sent); };
    door_sends_template(file.substr(0, sauce.art_length), play);
    door_sends_figures(figure_of, play);
    return bbs_cells(screen);
}

bool breaks(const template_check& check) {
    if (check.broken) return true;
    for (const finding& f : check.findings)
        if (f.level == severity::error) return true;
    return false;
}

std::string severity_name(severity level) {
    switch (level) {
        case severity::error: return "error";
        case severity::warning: return "warning";
        case severity::note: return "note";
    }
    return "";
}

std::string finding_line(std::string_view shown_file, const finding& f) {
    std::string screen;
    if (f.row > 0)
        screen.append("screen ")
            .append(std::to_string(f.row))
            .append(":")
            .append(std::to_string(f.column));
    std::string out(shown_file);
    if (f.offset >= 0) {
        out.append(":").append(std::to_string(f.line)).append(":");
        out.append(std::to_string(f.line_column)).append(": ").append(severity_name(f.level));
        out.append(": ").append(f.text).append(" (byte ").append(std::to_string(f.offset));
        if (!screen.empty()) out.append(", ").append(screen);
        return out.append(")\n");
    }
    out.append(": ");
    if (!screen.empty()) out.append(screen).append(": ");
    return out.append(severity_name(f.level)).append(": ").append(f.text).append("\n");
}

std::string check_picture(const template_check& check, const charset_table& charset, bool colour) {
    // Each cell's reach: 1 where its figure goes, 2 where the figure would cover the art.
    std::array<std::array<int, SCREEN_WIDTH>, SCREEN_HEIGHT> marks{};
    for (const cell_room& cell : check.cells) {
        const int reach = cell.width > 0 ? cell.width : cell.free;
        for (int c = cell.column - 1; c < cell.column - 1 + std::max(reach, 1) && c < SCREEN_WIDTH;
             ++c)
            marks[cell.row - 1][c] = blank(check.screen[cell.row - 1][c]) ? 1 : 2;
    }
    std::string out = "    ";
    for (int c = 1; c <= SCREEN_WIDTH; ++c) out += c % 10 == 0 ? char('0' + c / 10) : ' ';
    out += "\n    ";
    for (int c = 1; c <= SCREEN_WIDTH; ++c) out += char('0' + c % 10);
    out += '\n';
    const std::string red = colour ? "\x1b[31m" : "", reverse = colour ? "\x1b[7;31m" : "",
                      plain = colour ? "\x1b[0m" : "";
    for (int r = 0; r < SCREEN_HEIGHT; ++r) {
        if (r + 1 < 10) out += ' ';
        out += std::to_string(r + 1);
        out += "  ";
        for (int c = 0; c < SCREEN_WIDTH; ++c) {
            // The table has every glyph, the control glyphs too, as the terminal draws them.
            unsigned char glyph = check.screen[r][c].glyph;
            if (marks[r][c] == 1) glyph = colour ? 0xfa : '_';  // a middle dot in colour
            if (marks[r][c] == 2 && !colour) glyph = 'X';
            const std::string& before = marks[r][c] == 2 ? reverse : marks[r][c] ? red : plain;
            if (marks[r][c]) out += before;
            out += charset.glyphs[glyph];
            if (marks[r][c]) out += plain;
        }
        out += '\n';
    }
    return out;
}

// ---- the command
// ----------------------------------------------------------------------------------

namespace {

int failed(const std::string& line) {
    std::fprintf(stderr, "ploven-sysop: check: %s\n", line.c_str());
    return STATUS_CANNOT_RUN;
}

bool write_all(const std::string& out) {
    const bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    return std::fflush(stdout) == 0 && written && !std::ferror(stdout);
}

}  // namespace

int run_check(const check_options& o) {
    std::string file, error;
    if (!read_template_file(o.template_path, "check", file, error)) return failed(error);
    // The picture goes to standard output: the terminal asked (for a picture) is that one.
    const bool terminal = ::isatty(STDOUT_FILENO);
    charset_table charset;
    if (!choose_charset(o.charset, terminal && !o.quiet ? STDOUT_FILENO : -1, charset, error))
        return failed(error);
    // Last of what can refuse, so that a refusal writes nothing.
    if (!o.png_path.empty() && !write_screen_png(o, file, error)) return failed(error);
    // The findings are drawn in the picture's codeset, so the name is escaped for it.
    const std::string shown = shown_name(o.template_path.empty() ? SCREEN_FILE : o.template_path,
                                         is_utf8_codeset(charset.codeset));
    const template_check check = check_template(file);
    std::string out;
    for (const finding& f : check.findings) out += finding_line(shown, f);
    if (check.more > 0)
        out += shown + ": " + std::to_string(check.more) + " more findings left out\n";
    const bool broken = breaks(check);
    out += shown +
           (broken ? ": would break on a caller's screen\n" : ": holds on a caller's screen\n");
    if (!o.quiet) out.append("\n").append(check_picture(check, charset, terminal));
    if (!write_all(out))
        return failed(std::string("cannot write the findings: ") + std::strerror(errno));
    return broken ? 1 : 0;
}
