// A single-precision float taken apart in integer arithmetic, for a door that runs on a PC with
// no math coprocessor: its quotient by 60 as the processor's division rounds it, and its value as
// "%.0f" writes it. 32-bit operations only: real-mode code has no 64-bit division to call.
#pragma once

#include <cstdint>

#include "screen/text_sink.h"

namespace float_bits {

inline constexpr std::uint32_t SIGN = 0x80000000u;
inline constexpr std::uint32_t FRACTION = 0x007FFFFFu;
inline constexpr std::uint32_t HIDDEN = 0x00800000u;  // the leading 1 of a normal number
inline constexpr std::uint32_t QUIET = 0x00400000u;
inline constexpr int ALL_ONES = 0xFF;      // the exponent of infinities and NaNs
inline constexpr int LOWEST = -149;        // the exponent of a subnormal's unit: 2^-149
inline constexpr int BIAS_AND_BITS = 150;  // biased exponent minus this is the unit's exponent

constexpr int biased_exponent(std::uint32_t bits) { return static_cast<int>(bits >> 23 & 0xFF); }

}  // namespace float_bits

// `bits` / 60 rounded to the nearest float, a tie to the even one, subnormal results included,
// as an IEEE division does: the sign and an infinity stay, a NaN is quieted.
constexpr std::uint32_t float_over_60(std::uint32_t bits) {
    using namespace float_bits;
    const std::uint32_t sign = bits & SIGN;
    const int biased = biased_exponent(bits);
    std::uint32_t m = bits & FRACTION;
    if (biased == ALL_ONES) return m != 0 ? bits | QUIET : bits;
    if (biased == 0 && m == 0) return sign;
    // The value is m * 2^e, with m brought to 24 bits.
    int e = LOWEST;
    if (biased == 0) {
        for (; m < HIDDEN; m <<= 1) --e;
    } else {
        m |= HIDDEN;
        e = biased - BIAS_AND_BITS;
    }
    // m / 60 = (m * 256 / 15) * 2^(e - 10): a quotient of 28 or 29 bits, and whether it is exact.
    const std::uint32_t scaled = m << 8;
    const std::uint32_t q = scaled / 15;
    const bool inexact = scaled % 15 != 0;
    const int qe = e - 10;
    int shift = q >= (1u << 28) ? 5 : 4;           // down to 24 bits
    if (qe + shift < LOWEST) shift = LOWEST - qe;  // a subnormal keeps fewer
    if (shift >= 30) return sign;                  // below half the smallest subnormal
    std::uint32_t kept = q >> shift;
    const std::uint32_t dropped = q & ((1u << shift) - 1);
    const std::uint32_t half = 1u << (shift - 1);
    if (dropped > half || (dropped == half && (inexact || (kept & 1)))) ++kept;
    int exponent = qe + shift;
    if (kept == (HIDDEN << 1)) {  // rounded up into a 25th bit
        kept >>= 1;
        ++exponent;
    }
    if (kept < HIDDEN) return sign | kept;  // subnormal
    return sign | static_cast<std::uint32_t>(exponent + BIAS_AND_BITS) << 23 | (kept & FRACTION);
}

// The float rounded to a whole number, a tie to the even one, in decimal: what "%.0f" of it
// writes, with a minus sign whenever the sign bit is set ("-0", "-inf", "-nan").
constexpr void put_whole(text_sink& out, std::uint32_t bits) {
    using namespace float_bits;
    const int biased = biased_exponent(bits);
    const std::uint32_t fraction = bits & FRACTION;
    if (bits & SIGN) out.put('-');
    if (biased == ALL_ONES) return out.put(fraction != 0 ? "nan" : "inf");
    const std::uint32_t m = biased == 0 ? fraction : fraction | HIDDEN;
    const int e = (biased == 0 ? 1 : biased) - BIAS_AND_BITS;
    if (e < 0) {
        if (-e >= 32) return out.put('0');  // below 2^24 / 2^32: less than a half
        const int shift = -e;
        std::uint32_t whole = m >> shift;
        const std::uint32_t rest = m & ((1u << shift) - 1);
        const std::uint32_t half = 1u << (shift - 1);
        if (rest > half || (rest == half && (whole & 1))) ++whole;
        return out.put_decimal(whole);
    }
    // m * 2^e, below 2^128, in limbs of four decimal digits, least significant first.
    constexpr std::uint32_t LIMB = 10000;
    std::uint32_t limbs[10] = {m % LIMB, m / LIMB % LIMB, m / LIMB / LIMB};
    int used = 3;
    for (int left = e; left > 0;) {
        const int step = left < 16 ? left : 16;
        left -= step;
        std::uint32_t carry = 0;
        for (int i = 0; i < used; ++i) {
            const std::uint32_t v = (limbs[i] << step) + carry;
            limbs[i] = v % LIMB;
            carry = v / LIMB;
        }
        while (carry != 0) {
            limbs[used++] = carry % LIMB;
            carry /= LIMB;
        }
    }
    while (used > 1 && limbs[used - 1] == 0) --used;
    out.put_decimal(limbs[used - 1]);
    for (int i = used - 2; i >= 0; --i) out.put_decimal(limbs[i], 4, '0');
}
