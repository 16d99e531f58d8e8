// The console's LF to CR LF rule, including a line feed that does not fit the room left, held
// alike for each loop of it: the portable one and the Linux door's 32 bytes at a time.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/text_out.h"

namespace {

struct named_loop {
    const char* name;
    line_feed_loop translate;
};
constexpr named_loop LOOPS[] = {
    {"portable", translate_line_feeds},
    {"blocks", translate_line_feeds_blocks},
};

// Every line feed as CR LF, one byte at a time: the rule itself, for inputs too long to write out.
std::string with_crlf(const std::string& in) {
    std::string out;
    for (char c : in) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// All of `in` through a chunk of `room` bytes by `translate`, each piece checked to fit.
std::string in_chunks(line_feed_loop translate, const std::string& in, std::size_t room) {
    std::vector<char> chunk(room);
    std::string out;
    translate_in_chunks(
        in.data(), in.size(), chunk.data(), room,
        [&out, room](const char* piece, std::size_t size) {
            ASSERT_LE(size, room);
            out.append(piece, size);
        },
        translate);
    return out;
}

}  // namespace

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
    for (const named_loop& loop : LOOPS) {
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(loop.name) + ": " + r.in);
            char out[64];
            std::size_t produced;
            const std::size_t taken =
                loop.translate(r.in.data(), r.in.size(), out, sizeof out, produced);
            EXPECT_EQ(taken, r.in.size());
            EXPECT_EQ(std::string(out, produced), r.out);
        }
    }
}

TEST(TextMode, StopsBeforeALineFeedThatWouldNotFit) {
    for (const named_loop& loop : LOOPS) {
        SCOPED_TRACE(loop.name);
        char out[3];
        std::size_t produced;
        EXPECT_EQ(loop.translate("ab\n", 3, out, sizeof out, produced), 2u);
        EXPECT_EQ(std::string(out, produced), "ab");
        EXPECT_EQ(loop.translate("\nz", 2, out, sizeof out, produced), 2u);
        EXPECT_EQ(std::string(out, produced), "\r\nz");
    }
}

TEST(TextMode, AnyRoomGivesTheSameStream) {
    const std::string in = "abc\n\ndef\r\nghijklmnop\nq";
    const std::string expected = "abc\r\n\r\ndef\r\r\nghijklmnop\r\nq";
    for (const named_loop& loop : LOOPS) {
        for (std::size_t room = 2; room <= 40; ++room) {
            SCOPED_TRACE(std::string(loop.name) + ", room " + std::to_string(room));
            std::string out;
            std::size_t at = 0;
            while (at < in.size()) {
                char chunk[40];
                std::size_t produced;
                const std::size_t taken =
                    loop.translate(in.data() + at, in.size() - at, chunk, room, produced);
                ASSERT_GT(taken, 0u);
                ASSERT_LE(produced, room);
                out.append(chunk, produced);
                at += taken;
            }
            EXPECT_EQ(out, expected);
        }
    }
}

// Long text goes 32 bytes at a time in the door's loop: line feeds at a block's first and last
// byte, blocks of nothing else, blocks with none, and a tail shorter than a block, in rooms from
// the smallest to more than the text, all come out as the rule has them.
TEST(TextMode, LongTextInAnyRoomGivesTheSameStream) {
    std::string in;
    for (int i = 0; i < 40; ++i) in += static_cast<char>('a' + i % 26);
    in += std::string(16, '\n');
    for (int i = 0; i < 300; ++i)
        in += i % 15 == 0 || i % 16 == 15 ? '\n' : static_cast<char>('A' + i % 26);
    in += std::string(33, '\n') + "tail";
    for (int i = 0; i < 200; ++i) in += i % 32 == 0 || i % 32 == 31 ? '\n' : 'x';
    in += std::string(100, '\n') + std::string(100, '-') + "end";
    const std::string expected = with_crlf(in);
    for (const named_loop& loop : LOOPS) {
        for (std::size_t room : {2u, 3u, 17u, 47u, 48u, 49u, 64u, 95u, 96u, 97u, 100u, 1000u}) {
            SCOPED_TRACE(std::string(loop.name) + ", room " + std::to_string(room));
            EXPECT_EQ(in_chunks(loop.translate, in, room), expected);
        }
    }
}

// Random text, with line feeds from none to nearly all and at random places, in random rooms:
// each call of the door's loop takes and produces what the portable loop does for the same call,
// and the stream is the rule's.
TEST(TextMode, TheLoopsAgreeOnRandomText) {
    std::mt19937 random(20270104);
    for (int text = 0; text < 300; ++text) {
        const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 3000)(random);
        const unsigned feeds_in_100 = std::uniform_int_distribution<unsigned>(0, 100)(random);
        std::string in(size, ' ');
        for (char& c : in)
            c = std::uniform_int_distribution<unsigned>(0, 99)(random) < feeds_in_100
                    ? '\n'
                    : static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
        const std::size_t room = std::uniform_int_distribution<std::size_t>(2, 400)(random);
        SCOPED_TRACE("text " + std::to_string(text) + ", room " + std::to_string(room));
        std::vector<char> portable(room), blocks(room);
        for (std::size_t at = 0; at < in.size();) {
            std::size_t made_portable, made_blocks;
            const std::size_t took_portable = translate_line_feeds(
                in.data() + at, in.size() - at, portable.data(), room, made_portable);
            const std::size_t took_blocks = translate_line_feeds_blocks(
                in.data() + at, in.size() - at, blocks.data(), room, made_blocks);
            ASSERT_EQ(took_blocks, took_portable) << "at " << at;
            ASSERT_EQ(std::string(blocks.data(), made_blocks),
                      std::string(portable.data(), made_portable))
                << "at " << at;
            ASSERT_GT(took_portable, 0u);
            at += took_portable;
        }
        EXPECT_EQ(in_chunks(translate_line_feeds_blocks, in, room), with_crlf(in));
    }
}
