// The console's LF to CR LF rule, including a line feed that does not fit the room left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_out.h"

TEST(TextMode, LineFeedsBecomeCrLf) {
    struct row {
        std::string in;
        std::string out;
    } const rows[] = {
        {"", ""},
        {"abc", "abc"},
        {"\n", "\r\n"},
        {"a\r\nb", "a\r\r\nb"},  // a CR already there stays: the caller gets CR CR LF
        {"\n\n", "\r\n\r\n"},
        {std::string("\0\n\x1a", 3), std::string("\0\r\n\x1a", 4)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.in);
        char out[64];
        std::size_t produced;
        const std::size_t taken =
            translate_line_feeds(r.in.data(), r.in.size(), out, sizeof out, produced);
        EXPECT_EQ(taken, r.in.size());
        EXPECT_EQ(std::string(out, produced), r.out);
    }
}

TEST(TextMode, StopsBeforeALineFeedThatWouldNotFit) {
    char out[3];
    std::size_t produced;
    EXPECT_EQ(translate_line_feeds("ab\n", 3, out, sizeof out, produced), 2u);
    EXPECT_EQ(std::string(out, produced), "ab");
    EXPECT_EQ(translate_line_feeds("\nz", 2, out, sizeof out, produced), 2u);
    EXPECT_EQ(std::string(out, produced), "\r\nz");
}

TEST(TextMode, AnyRoomGivesTheSameStream) {
    const std::string in = "abc\n\ndef\r\nghijklmnop\nq";
    const std::string expected = "abc\r\n\r\ndef\r\r\nghijklmnop\r\nq";
    for (std::size_t room = 2; room <= 40; ++room) {
        SCOPED_TRACE(room);
        std::string out;
        std::size_t at = 0;
        while (at < in.size()) {
            char chunk[40];
            std::size_t produced;
            const std::size_t taken =
                translate_line_feeds(in.data() + at, in.size() - at, chunk, room, produced);
            ASSERT_GT(taken, 0u);
            ASSERT_LE(produced, room);
            out.append(chunk, produced);
            at += taken;
        }
        EXPECT_EQ(out, expected);
    }
}

namespace {

// Every line feed as CR LF, one byte at a time: the rule itself, for inputs too long to write out.
std::string with_crlf(const std::string& in) {
    std::string out;
    for (char c : in) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

}  // namespace

// Long text goes 16 bytes at a time where the processor can: line feeds at a block's first and
// last byte, a block of nothing else, blocks with none, and a tail shorter than a block, in
// rooms from the smallest to more than the text, all come out as the rule has them.
TEST(TextMode, LongTextInAnyRoomGivesTheSameStream) {
    std::string in;
    for (int i = 0; i < 40; ++i) in += static_cast<char>('a' + i % 26);
    in += std::string(16, '\n');
    for (int i = 0; i < 300; ++i)
        in += i % 15 == 0 || i % 16 == 15 ? '\n' : static_cast<char>('A' + i % 26);
    in += std::string(33, '\n') + "tail";
    const std::string expected = with_crlf(in);
    for (std::size_t room : {2u, 3u, 17u, 47u, 48u, 49u, 64u, 100u, 1000u}) {
        SCOPED_TRACE(room);
        std::vector<char> chunk(room);
        std::string out;
        translate_in_chunks(in.data(), in.size(), chunk.data(), room,
                            [&out, room](const char* piece, std::size_t size) {
                                ASSERT_LE(size, room);
                                out.append(piece, size);
                            });
        EXPECT_EQ(out, expected);
    }
}
