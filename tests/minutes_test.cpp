// The time online, made from the float's bits in integers, against the float formula itself: the
// processor's division by 60 in single precision and the C library's "%.0f" of the quotient.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "screen/float_bits.h"
#include "screen/overlay.h"

namespace {

std::string by_the_formula(float seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f minutes", double{seconds / 60.0f});
    return text;
}

const stats_cell& minutes_cell() {
    for (const stats_cell& c : STATS_CELLS)
        if (c.kind == figure::minutes) return c;
    throw std::logic_error("no cell of the time online");
}

std::string by_the_door(std::uint32_t bits) {
    static user_record record{};
    static figure_room room;
    const stats_cell& cell = minutes_cell();
    std::memcpy(record.bytes + cell.offset, &bits, sizeof bits);  // little-endian, as on DOS
    return std::string(figure_text(cell, caller_data{}, record, std::nullopt, room));
}

// Both the quotient's bits (any NaN matching any NaN of the same sign) and the text.
::testing::AssertionResult agree(std::uint32_t bits) {
    const float seconds = std::bit_cast<float>(bits);
    const float quotient = seconds / 60.0f;
    const std::uint32_t ours = float_over_60(bits);
    const bool same = std::isnan(quotient)
                          ? std::isnan(std::bit_cast<float>(ours)) &&
                                std::signbit(quotient) == std::signbit(std::bit_cast<float>(ours))
                          : std::bit_cast<std::uint32_t>(quotient) == ours;
    const std::string expected = by_the_formula(seconds);
    const std::string got = by_the_door(bits);
    if (same && got == expected) return ::testing::AssertionSuccess();
    char hex[64];
    std::snprintf(hex, sizeof hex, "seconds 0x%08x: quotient 0x%08x against 0x%08x", bits, ours,
                  std::bit_cast<std::uint32_t>(quotient));
    return ::testing::AssertionFailure()
           << hex << " (" << seconds << "), \"" << got << "\" against \"" << expected << "\"";
}

float after(float x) { return std::nextafter(x, std::numeric_limits<float>::infinity()); }
float before(float x) { return std::nextafter(x, -std::numeric_limits<float>::infinity()); }

}  // namespace

TEST(Minutes, TheLimitsInfinitiesNaNsZerosAndSubnormals) {
    using limits = std::numeric_limits<float>;
    const struct {
        const char* name;
        std::uint32_t bits;
    } cases[] = {
        {"zero", 0x00000000},
        {"minus zero", 0x80000000},
        {"the smallest subnormal", 0x00000001},
        {"the largest subnormal", 0x007FFFFF},
        {"the smallest normal", 0x00800000},
        {"a quotient that rounds into the normal range", 0x03700000},
        {"the largest float", 0x7F7FFFFF},
        {"minus the largest float", 0xFF7FFFFF},
        {"infinity", 0x7F800000},
        {"minus infinity", 0xFF800000},
        {"a quiet NaN", 0x7FC00000},
        {"a quiet NaN with a payload", 0x7FC12345},
        {"a signalling NaN", 0x7F800001},
        {"a negative NaN", 0xFFC00000},
        {"a negative signalling NaN", 0xFFBFFFFF},
        {"2^24 minutes, where floats stop holding every whole number", 0x4D700000},
        {"a whole day", std::bit_cast<std::uint32_t>(86400.0f)},
        {"the largest float with a fraction", std::bit_cast<std::uint32_t>(before(8388608.0f))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(agree(c.bits));
    }
    EXPECT_EQ(by_the_door(std::bit_cast<std::uint32_t>(-limits::infinity())), "-inf minutes");
    EXPECT_EQ(by_the_door(0xFFC00000), "-nan minutes");
    EXPECT_EQ(by_the_door(std::bit_cast<std::uint32_t>(-1.0f)), "-0 minutes");
}

// Seconds whose sixtieth is a whole number and a half go to the even neighbour, and the floats
// next to them to the nearer one, wherever a half can still be held.
TEST(Minutes, HalvesAndTheirNeighbours) {
    for (std::uint32_t whole = 0; whole < (1u << 22); whole += whole / 8 + 1) {
        for (const float sign : {1.0f, -1.0f}) {
            const float half = sign * (static_cast<float>(whole) + 0.5f) * 60.0f;
            for (const float seconds : {half, after(half), before(half)}) {
                SCOPED_TRACE(seconds);
                EXPECT_TRUE(agree(std::bit_cast<std::uint32_t>(seconds)));
            }
        }
    }
}

// Every exponent, both signs, random fractions and the fractions' extremes.
TEST(Minutes, EveryExponentWithRandomFractions) {
    std::mt19937 random(15);
    constexpr int PER_EXPONENT = 4096;
    int failures = 0;
    for (std::uint32_t exponent = 0; exponent < 256; ++exponent) {
        for (std::uint32_t sign = 0; sign < 2; ++sign) {
            for (int i = 0; i < PER_EXPONENT + 2 && failures < 10; ++i) {
                const std::uint32_t fraction = i == 0 ? 0 : i == 1 ? 0x7FFFFF : random() & 0x7FFFFF;
                const std::uint32_t bits = sign << 31 | exponent << 23 | fraction;
                const auto result = agree(bits);
                if (!result) ++failures;
                EXPECT_TRUE(result);
            }
        }
    }
}

// Where the quotient is subnormal it keeps fewer bits, and a division can end exactly halfway:
// every float below 2^-120, by the quotient's bits alone.
TEST(Minutes, EverySubnormalQuotient) {
    const std::uint32_t below = std::bit_cast<std::uint32_t>(0x1p-120f);
    std::uint32_t first_wrong = 0, wrong = 0;
    for (std::uint32_t bits = 0; bits < below; ++bits) {
        if (float_over_60(bits) == std::bit_cast<std::uint32_t>(std::bit_cast<float>(bits) / 60))
            continue;
        if (wrong++ == 0) first_wrong = bits;
    }
    EXPECT_EQ(wrong, 0u) << "first at seconds of bits " << std::hex << first_wrong;
}
