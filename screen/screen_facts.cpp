// The checks of the screen's tables, made where they are compiled, and the SAUCE record that
// ANSI editors append: at the very end, behind a byte 26 of its own and its comment block, if any.
#include "screen/screen_facts.h"

#include <cstring>
#include <iterator>

#include "hostdata/user_record.h"
#include "platform/dos_text.h"

namespace {

// The bytes a figure reads at each of its offsets: a text at least its first, the others their
// width; 0 for a figure that reads no field of the record.
constexpr int field_width(figure kind) {
    switch (kind) {
        case figure::header_line:
        case figure::date_time: return 0;
        case figure::name_and_number:
        case figure::text:
        case figure::u8:
        case figure::character: return 1;
        case figure::u16:
        case figure::speed:
        case figure::forwarding:
        case figure::sum_of_three: return 2;
        case figure::kilobytes:
        case figure::minutes: return 4;
    }
    return RECORD_SIZE + 1;  // a new kind that is not listed above fails the check below
}

constexpr int offsets_read(figure kind) {
    return kind == figure::sum_of_three ? 3 : kind == figure::forwarding ? 2 : 1;
}

constexpr bool within_record(const stats_cell& cell) {
    const int offsets[] = {cell.offset, cell.offset2, cell.offset3};
    for (int i = 0; i < offsets_read(cell.kind); ++i)
        if (offsets[i] < 0 || offsets[i] + field_width(cell.kind) > RECORD_SIZE) return false;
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

static_assert(every_cell_within_record(), "a cell reads past the end of the record");
static_assert(every_row_its_own(), "two cells share a row");
static_assert(every_cell_on_the_screen(), "a cell's figure leaves the screen or meets the prompt");
static_assert(forms_in_kind_order(), "FIGURE_FORMS is not in the order of the kinds");
static_assert(PROMPT_ROW == SCREEN_HEIGHT && PROMPT_COLUMN + int(PROMPT.size()) - 1 <= SCREEN_WIDTH,
              "the prompt is not on the last row of the screen");

constexpr std::size_t SAUCE_SIZE = 128;
constexpr std::size_t SAUCE_WIDTH_AT = 96;      // TInfo1, 16 bits
constexpr std::size_t SAUCE_HEIGHT_AT = 98;     // TInfo2, 16 bits
constexpr std::size_t SAUCE_COMMENTS_AT = 104;  // count of 64-byte comment lines
constexpr std::size_t SAUCE_FLAGS_AT = 105;     // TFlags
constexpr unsigned char ICE_COLOURS = 1;        // its bit 0
constexpr std::size_t COMMENT_LINE = 64;
constexpr std::size_t COMMENT_ID = 5;  // "COMNT"

bool starts_with(const unsigned char* bytes, const char* id) {
    return std::memcmp(bytes, id, std::strlen(id)) == 0;
}

int little_endian_16(const unsigned char* bytes) { return bytes[0] | bytes[1] << 8; }

// Where the art ends before the record at `sauce`: the byte 26 in front of the record or of its
// comment block; the whole file when that is not there.
std::size_t art_before(const unsigned char* file, std::size_t size, std::size_t sauce) {
    const std::size_t comments = file[sauce + SAUCE_COMMENTS_AT];
    std::size_t block = sauce;  // where the comment block, if any, begins
    if (comments > 0) {
        const std::size_t length = COMMENT_ID + comments * COMMENT_LINE;
        if (length >= sauce) return size;
        block = sauce - length;
        if (!starts_with(file + block, "COMNT")) return size;
    }
    if (block == 0 || file[block - 1] != DOS_END_OF_FILE) return size;
    return block - 1;
}

}  // namespace

sauce_facts read_sauce_record(const unsigned char* file, std::size_t size) {
    sauce_facts facts;
    facts.art_length = size;
    if (size < SAUCE_SIZE || !starts_with(file + size - SAUCE_SIZE, "SAUCE00")) return facts;
    const unsigned char* record = file + size - SAUCE_SIZE;
    facts.present = true;
    facts.art_length = art_before(file, size, size - SAUCE_SIZE);
    facts.width = little_endian_16(record + SAUCE_WIDTH_AT);
    facts.height = little_endian_16(record + SAUCE_HEIGHT_AT);
    facts.ice_colours = (record[SAUCE_FLAGS_AT] & ICE_COLOURS) != 0;
    return facts;
}

std::size_t art_length(const unsigned char* art, std::size_t size) {
    return read_sauce_record(art, size).art_length;
}
