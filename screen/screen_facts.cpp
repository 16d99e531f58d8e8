// The checks of the screen's tables, made where they are compiled, and the SAUCE record that
// ANSI editors append: at the very end, behind a byte 26 of its own and its comment block, if any.
#include "screen/screen_facts.h"

#include <cstring>
#include <iterator>

#include "hostdata/user_record.h"

namespace {

constexpr bool within_record(const stats_cell& cell) {
    const figure_form& form = form_of(cell.kind);
    for (int i = 0; i < form.offsets_read; ++i) {
        const int offset = cell_offset(cell, i);
        if (offset < 0 || offset + form.field_width > RECORD_SIZE) return false;
    }
    return true;
}

constexpr bool every_cell_within_record() {
    for (const stats_cell& cell : STATS_CELLS)
        if (!within_record(cell)) return false;
    return true;
}

constexpr bool every_row_its_own() {
    for (const stats_cell& a : STATS_CELLS)
        for (const stats_cell& b : STATS_CELLS)
            if (&a != &b && a.row == b.row) return false;
    return true;
}

// Where the figure is bounded, all of it; else its first column.
constexpr bool every_cell_on_the_screen() {
    for (const stats_cell& cell : STATS_CELLS) {
        const int last = cell.column + form_of(cell.kind).widest - 1;
        if (cell.column < 1 || last > SCREEN_WIDTH || cell.row < 1 || cell.row >= PROMPT_ROW)
            return false;
    }
    return true;
}

constexpr bool forms_in_kind_order() {
    for (int i = 0; i < static_cast<int>(std::size(FIGURE_FORMS)); ++i)
        if (static_cast<int>(FIGURE_FORMS[i].kind) != i) return false;
    return true;
}

// A figure of the record reads one to three fields of a width the overlay reads; one of the drop
// file or the clock reads none. Every figure has a name for the console's findings.
constexpr bool form_is_whole(const figure_form& form) {
    const bool of_record =
        form.source == figure_source::record_text || form.source == figure_source::record_numbers;
    const bool reads = form.offsets_read >= 1 && form.offsets_read <= 3 &&
                       (form.field_width == 1 || form.field_width == 2 || form.field_width == 4);
    const bool reads_none = form.offsets_read == 0 && form.field_width == 0;
    return (of_record ? reads : reads_none) && !(form.what.empty() && form.held.empty());
}

constexpr bool every_form_whole() {
    for (const figure_form& form : FIGURE_FORMS)
        if (!form_is_whole(form)) return false;
    return true;
}

static_assert(every_cell_within_record(), "a cell reads past the end of the record");
static_assert(every_row_its_own(), "two cells share a row");
static_assert(every_cell_on_the_screen(), "a cell's figure leaves the screen or meets the prompt");
static_assert(forms_in_kind_order(), "FIGURE_FORMS is not in the order of the kinds");
static_assert(every_form_whole(), "a figure kind reads fields it cannot, or has no name");
static_assert(PROMPT_ROW == SCREEN_HEIGHT && PROMPT_COLUMN + int(PROMPT.size()) - 1 <= SCREEN_WIDTH,
              "the prompt is not on the last row of the screen");

bool starts_with(const unsigned char* bytes, const char* id) {
    return std::memcmp(bytes, id, std::strlen(id)) == 0;
}

int little_endian_16(const unsigned char* bytes) { return bytes[0] | bytes[1] << 8; }

// A file in one buffer, for the reader of where the art ends.
struct file_in_memory {
    const unsigned char* bytes;
    unsigned char at(std::uint64_t i) const { return bytes[i]; }
    bool starts_with(std::uint64_t i, const char* id) const { return ::starts_with(bytes + i, id); }
};

}  // namespace

sauce_facts read_sauce_record(const unsigned char* file, std::size_t size) {
    using namespace sauce_layout;
    sauce_facts facts;
    facts.art_length = static_cast<std::size_t>(art_before_sauce(file_in_memory{file}, size));
    if (size < SIZE || !starts_with(file + size - SIZE, "SAUCE00")) return facts;
    const unsigned char* record = file + size - SIZE;
    facts.present = true;
    facts.width = little_endian_16(record + WIDTH_AT);
    facts.height = little_endian_16(record + HEIGHT_AT);
    facts.ice_colours = (record[FLAGS_AT] & ICE_COLOURS) != 0;
    return facts;
}

std::size_t art_length(const unsigned char* art, std::size_t size) {
    return read_sauce_record(art, size).art_length;
}
