// The file's bytes searched for what terminals show wrongly, and the record's facts against the
// screen's; each finding at the first byte of its kind.
#include "sysop/check_bytes.h"

#include <string>

#include "platform/dos_text.h"
#include "screen/screen_facts.h"
#include "sysop/check_visit.h"
#include "sysop/utf8.h"

namespace {

// A UTF-8 box-drawing or block character: U+2500 to U+259F.
bool utf8_box_at(std::string_view bytes, std::size_t i) {
    char32_t cp = 0;
    return utf8_decode(bytes, i, cp) == 3 && cp >= 0x2500 && cp <= 0x259F;
}

// How many `byte` there are in `bytes`: a loop the compiler turns into vector compares, as it
// goes over the whole art.
long long count_of(std::string_view bytes, char byte) {
    std::size_t n = 0;
    for (const char c : bytes) n += c == byte;
    return static_cast<long long>(n);
}

// Where the first `byte` of the art is sent, and how many there are; false when there is none.
bool first_of(std::string_view art, char byte, std::size_t end, std::size_t& sent, long long& n) {
    const std::size_t at = art.substr(0, end).find(byte);
    if (at == std::string_view::npos) return false;
    n = count_of(art.substr(at, end - at), byte);
    sent = sent_size(art.substr(0, at));
    return true;
}

}  // namespace

void report_bytes(std::vector<placed>& all, std::string_view art, const sauce_info& sauce) {
    const bbs_position nowhere{-1, -1};
    long long boxes = 0, n = 0;
    std::size_t first_box = 0, sent = 0;
    for (std::size_t i = art.find('\xe2'); i != std::string_view::npos; i = art.find('\xe2', i + 1))
        if (utf8_box_at(art, i) && boxes++ == 0) first_of(art, '\xe2', i + 1, first_box, n);
    if (boxes > 0)
        add_placed(all, first_box, nowhere, finding_kind::saved_as_utf8,
                   finding_words(finding_kind::saved_as_utf8, ": ") + std::to_string(boxes) +
                       " box and block characters, each three wrong glyphs in code page 437");
    if (first_of(art, '\0', art.size(), sent, n))
        add_placed(all, sent, nowhere, finding_kind::nul_bytes,
                   std::to_string(n) + " " + finding_words(finding_kind::nul_bytes));
    // The last byte 26 before a record is the record's own, after two of them.
    const std::size_t ends_to = sauce.two_ends ? art.size() - 1 : art.size();
    // A record sent as text is one finding of its own, its byte 26 included.
    if ((sauce.facts.present && !sauce.left_off) || sauce.stray_line_end) return;
    if (first_of(art, static_cast<char>(DOS_END_OF_FILE), ends_to, sent, n))
        add_placed(
            all, sent, nowhere, finding_kind::byte_26_sent,
            finding_words(finding_kind::byte_26_sent,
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
        add_placed(
            all, sent_end - 1, nowhere, finding_kind::sauce_line_end,
            finding_words(finding_kind::sauce_line_end,
                          " is sent as text; remove the line end after the record and the door "
                          "leaves the record off"));
    if (!s.facts.present) return;
    const int width = s.facts.width, height = s.facts.height;
    if (s.two_ends)
        add(finding_kind::two_ends,
            finding_words(
                finding_kind::two_ends,
                ": the door leaves off the record and the last one, and sends the other"));
    else if (s.left_off)
        add(finding_kind::sauce_left_off, "a SAUCE record (" + std::to_string(width) +
                                              " columns, " + std::to_string(height) + " rows) " +
                                              finding_words(finding_kind::sauce_left_off));
    else
        add(finding_kind::sauce_as_text,
            finding_words(
                finding_kind::sauce_as_text,
                " (no byte 26 right before it, or a count of comment lines with no comment "
                "block) is sent as text"));
    if (width > SCREEN_WIDTH)
        add(finding_kind::sauce_size,
            finding_words(finding_kind::sauce_size, " ") + std::to_string(width) +
                " columns wide; a caller's screen has " + std::to_string(SCREEN_WIDTH));
    if (height > SCREEN_HEIGHT)
        add(finding_kind::sauce_size,
            finding_words(finding_kind::sauce_size, " ") + std::to_string(height) +
                " rows high; a caller's screen has " + std::to_string(SCREEN_HEIGHT));
}
