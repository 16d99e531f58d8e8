// The visit's bytes made by the door's own screen code through the collecting console (every line
// feed as CR LF), and played once on a BBS screen for the caller's final cells.
#include "sysop/check_visit.h"

#include <algorithm>
#include <utility>

#include "platform/console.h"
#include "platform/console_collect.h"
#include "screen/terminal.h"
#include "sysop/bbs/screen.h"
#include "sysop/check_sauce.h"

namespace {

// What the door's own screen code writes in `write`, as its console sends it: the collecting
// console takes it.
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

// The glyphs of a figure: up to its line end.
std::string glyphs_of(std::string_view figure) {
    return std::string(figure.substr(0, figure.find('\n')));
}

}  // namespace

std::string widest_figure(const stats_cell& cell) {
    const figure_form& form = form_of(cell.kind);
    std::string figure(static_cast<std::size_t>(std::max(form.widest, 1)), '8');
    if (form.format.ends_with('\n')) figure += '\n';
    return figure;
}

void door_sends_template(std::string_view art, const step_player& play) {
    play(door_step{door_sends_text(CLEAR_SCREEN)});
    for (std::size_t at = 0; at < art.size(); at += ART_PIECE)
        play(door_step{door_sends_text(art.substr(at, ART_PIECE)), true});
}

void door_sends_figures(const figure_maker& figure_of, const step_player& play) {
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

std::size_t sent_size(std::string_view bytes) {
    std::size_t size = 0;
    for (std::size_t at = 0; at < bytes.size(); at += ART_PIECE)
        size += door_sends_text(bytes.substr(at, ART_PIECE)).size();
    return size;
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
