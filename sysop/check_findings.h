// The kinds of finding that check gives: each kind's level and the words that every finding of
// the kind holds. The README's and the manual page's lists of findings name exactly these kinds
// (a test holds them to this table), and check builds each finding's text around its words.
// Also a finding itself, as every job of the check gives one.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

enum class severity {
    error,    // callers would see a broken screen
    warning,  // likely wrong, or wrong on some terminals
    note,     // for the sysop to judge
};

enum class finding_kind {
    scrolls,
    column_80,
    figures_elsewhere,
    art_moved,
    too_narrow,
    no_room,
    damaged_wider,
    as_wide_as_text,
    no_label,
    prompt_place,
    saved_as_utf8,
    sequence_changed,
    control_glyphs,
    tabs_and_feeds,
    screen_mode,
    blink,
    deep_colour,
    past_last_row,
    sauce_left_off,
    sauce_size,
    sauce_as_text,
    sauce_line_end,
    two_ends,
    nul_bytes,
    byte_26_sent,
};

struct finding_entry {
    finding_kind kind;
    severity level;
    std::string_view words;
};

// The kinds in the order of finding_kind.
inline constexpr finding_entry FINDING_KINDS[] = {
    // kind, level, the words that each finding of the kind holds
    {finding_kind::scrolls, severity::error, "the screen scrolls"},
    {finding_kind::column_80, severity::error, "column 80, then"},
    {finding_kind::figures_elsewhere, severity::error, "the door's figures land elsewhere"},
    {finding_kind::art_moved, severity::error, "the door's figures move the art here"},
    {finding_kind::too_narrow, severity::error, "its widest form takes"},
    {finding_kind::no_room, severity::error, "no room for"},
    {finding_kind::damaged_wider, severity::note, "whose widest real form takes"},
    {finding_kind::as_wide_as_text, severity::note, "which is as wide as its text"},
    {finding_kind::no_label, severity::warning, "no label ends in column"},
    {finding_kind::prompt_place, severity::error, "the prompt's place"},
    {finding_kind::saved_as_utf8, severity::error, "saved as UTF-8"},
    {finding_kind::sequence_changed, severity::warning,
     "a sequence that terminals read differently"},
    {finding_kind::control_glyphs, severity::warning, "control glyphs"},
    {finding_kind::tabs_and_feeds, severity::warning, "vertical tabs and form feeds"},
    {finding_kind::screen_mode, severity::error,
     "a mode that moves, hides or replaces the caller's screen"},
    {finding_kind::blink, severity::note, "blinking text"},
    {finding_kind::deep_colour, severity::warning, "a 256-colour or 24-bit colour code"},
    {finding_kind::past_last_row, severity::warning, "a cursor move to a row past"},
    {finding_kind::sauce_left_off, severity::note, "follows; the door leaves it off"},
    {finding_kind::sauce_size, severity::warning, "the SAUCE record says the art is"},
    {finding_kind::sauce_as_text, severity::warning,
     "a SAUCE record that the door cannot tell from the art"},
    {finding_kind::sauce_line_end, severity::warning, "a SAUCE record followed by a line end"},
    {finding_kind::two_ends, severity::warning, "two byte 26s before the SAUCE record"},
    {finding_kind::nul_bytes, severity::warning, "NUL bytes, which terminals show as nothing"},
    {finding_kind::byte_26_sent, severity::warning, "a byte 26 is sent"},
};

inline constexpr std::size_t FINDING_KIND_COUNT = std::size(FINDING_KINDS);

constexpr bool kinds_in_order() {
    for (std::size_t i = 0; i < FINDING_KIND_COUNT; ++i)
        if (static_cast<std::size_t>(FINDING_KINDS[i].kind) != i) return false;
    return true;
}
static_assert(kinds_in_order(), "FINDING_KINDS lists the kinds in the order of finding_kind");
static_assert(FINDING_KIND_COUNT == static_cast<std::size_t>(finding_kind::byte_26_sent) + 1);

constexpr const finding_entry& entry_of(finding_kind kind) {
    return FINDING_KINDS[static_cast<std::size_t>(kind)];
}

// A finding's text: its kind's words, then what this one adds.
inline std::string finding_words(finding_kind kind, std::string_view rest = "") {
    return std::string(entry_of(kind).words) + std::string(rest);
}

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
