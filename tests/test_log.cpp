// portable_log: within 1 ulp of the true logarithm on a table of known
// answers, and the same bits on every target as the step-by-step computation
// that made the table (tests/data/make_log_table.py).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "dialogue_cases.h"
#include "stats/logarithm.h"

using namespace npgc;

namespace {

using fixtures::bits_of;
using fixtures::from_bits;

struct known {
    double x, correct, ours;  // log(x) correctly rounded; portable_log's bits
};

std::vector<known> log_table() {
    std::ifstream in(std::string(NPGC_SOURCE) + "/tests/data/log_table.txt");
    std::vector<known> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::uint64_t b[3];
        const char *at = line.data(), *end = line.data() + line.size();
        for (std::uint64_t &one : b) {
            while (at < end && *at == ' ') ++at;
            const auto read = std::from_chars(at, end, one, 16);
            EXPECT_EQ(read.ec, std::errc()) << line;
            at = read.ptr;
        }
        rows.push_back(known{from_bits(b[0]), from_bits(b[1]), from_bits(b[2])});
    }
    return rows;
}

// Steps of one ulp from a to b, for finite doubles of one sign.
std::int64_t ulps_apart(double a, double b) {
    if (a == b) return 0;
    if ((a < 0) != (b < 0)) return std::numeric_limits<std::int64_t>::max();
    const std::int64_t d = static_cast<std::int64_t>(bits_of(a)) - static_cast<std::int64_t>(bits_of(b));
    return d < 0 ? -d : d;
}

TEST(Log, WithinOneUlpAndTheSameBitsEverywhere) {
    const std::vector<known> rows = log_table();
    ASSERT_GT(rows.size(), 3000u) << "the table was not read";
    int exact = 0, one_ulp = 0, subnormal = 0;
    for (const known &k : rows) {
        const double got = portable_log(k.x);
        const std::int64_t apart = ulps_apart(got, k.correct);
        EXPECT_LE(apart, 1) << std::hexfloat << "log(" << k.x << ") = " << got << ", correctly rounded "
                            << k.correct;
        EXPECT_EQ(bits_of(got), bits_of(k.ours))
            << std::hexfloat << "log(" << k.x << ") = " << got << ", the fixed order gives " << k.ours;
        exact += apart == 0;
        one_ulp += apart == 1;
        subnormal += k.x < 0x1p-1022;
    }
    EXPECT_GT(subnormal, 50);
    std::cout << rows.size() << " values: " << exact << " correctly rounded, " << one_ulp << " 1 ulp off\n";
}

// A few answers written out, where the table could not be read: correctly
// rounded ones (from mpmath), and ones 1 ulp off whose bits only this order
// of operations gives.
TEST(Log, KnownBits) {
    struct row {
        double x, log_x;
    } rows[] = {
        {1.0, 0.0},
        {2.0, 0x1.62e42fefa39efp-1},
        {0.5, -0x1.62e42fefa39efp-1},
        {10.0, 0x1.26bb1bbb55516p+1},
        {0x1.0000000000001p+0, 0x1.fffffffffffffp-53},
        {0x1.fffffffffffffp-1, -0x1p-53},
        {0x1p-1074, -0x1.74385446d71c3p+9},
        {0x1.fffffffffffffp+1023, 0x1.62e42fefa39efp+9},
        {3.0, 0x1.193ea7aad030ap+0},  // correctly rounded: ...030b
        {0x1.e3761cde7c0cfp-1, -0x1.d5d65d3a1d692p-5},  // correctly rounded: ...691
    };
    for (const row &r : rows)
        EXPECT_EQ(bits_of(portable_log(r.x)), bits_of(r.log_x)) << std::hexfloat << r.x << ": "
                                                                  << portable_log(r.x);
    EXPECT_FALSE(std::signbit(portable_log(1.0)));
}

TEST(Log, OutsideTheDomain) {
    constexpr double INF = std::numeric_limits<double>::infinity();
    EXPECT_EQ(portable_log(0.0), -INF);
    EXPECT_EQ(portable_log(-0.0), -INF);
    EXPECT_EQ(portable_log(INF), INF);
    EXPECT_TRUE(std::isnan(portable_log(-1.0)));
    EXPECT_TRUE(std::isnan(portable_log(-INF)));
    EXPECT_TRUE(std::isnan(portable_log(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
