#include "stats/logarithm.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace npgc {

namespace {

// ln 2 = LN2_HI + LN2_LO: LN2_HI holds its first 32 bits, so k * LN2_HI is
// exact for every exponent k a double can have.
constexpr double LN2_HI = 0x1.62e42feep-1;
constexpr double LN2_LO = 0x1.a39ef35793c76p-33;

// 2 atanh(s) = 2s + s R(s^2), R(z) = sum over j = 1..10 of 2/(2j+1) z^j.
// For |s| <= 3 - 2 sqrt(2) (z <= 0.0295) the terms left out are below 2^-60
// of the result.
constexpr int TERMS = 10;
constexpr double COEFFICIENT[TERMS] = {2.0 / 3,  2.0 / 5,  2.0 / 7,  2.0 / 9,  2.0 / 11,
                                       2.0 / 13, 2.0 / 15, 2.0 / 17, 2.0 / 19, 2.0 / 21};

constexpr std::uint64_t EXPONENT_MASK = 0x7ff0000000000000u;
constexpr std::uint64_t FRACTION_MASK = 0x000fffffffffffffu;
constexpr std::uint64_t EXPONENT_ONE = 0x3ff0000000000000u;   // the exponent field of [1, 2)
constexpr std::uint64_t EXPONENT_HALF = 0x3fe0000000000000u;  // the exponent field of [1/2, 1)
// The fraction field of the double just above sqrt(2): at and above it the
// significand is halved, so that it lies in [sqrt(1/2), sqrt(2)).
constexpr std::uint64_t SQRT2_FRACTION = 0x6a09e667f3bcdu;
constexpr double TWO_TO_54 = 0x1p54;

double from_bits(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

std::uint64_t bits_of(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

}  // namespace

// x = 2^k m with m in [sqrt(1/2), sqrt(2)), f = m - 1 (exact), and
// log(1 + f) = 2 atanh(s) with s = f / (2 + f), written as
// f - (f^2/2 - s (f^2/2 + R)) so that the exact f leads and only small terms
// carry rounding errors; k ln 2 is added in two parts, the exact one last.
double portable_log(double x) {
    if (!(x > 0)) return x == 0 ? -std::numeric_limits<double>::infinity()
                                : std::numeric_limits<double>::quiet_NaN();
    std::uint64_t bits = bits_of(x);
    if ((bits & EXPONENT_MASK) == EXPONENT_MASK) return x;  // +inf
    int k = 0;
    if ((bits & EXPONENT_MASK) == 0) {  // subnormal: scaled exactly into the normal range
        bits = bits_of(x * TWO_TO_54);
        k = -54;
    }
    k += static_cast<int>(bits >> 52) - 1023;
    const std::uint64_t fraction = bits & FRACTION_MASK;
    double m;
    if (fraction >= SQRT2_FRACTION) {
        m = from_bits(fraction | EXPONENT_HALF);
        k += 1;
    } else {
        m = from_bits(fraction | EXPONENT_ONE);
    }
    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double z = s * s;
    double r = COEFFICIENT[TERMS - 1];
    for (int j = TERMS - 2; j >= 0; --j) r = COEFFICIENT[j] + z * r;
    r = z * r;
    const double half_square = 0.5 * f * f;
    const double dk = static_cast<double>(k);
    return dk * LN2_HI - ((half_square - (s * (half_square + r) + dk * LN2_LO)) - f);
}

}  // namespace npgc
