// The KPSS statistic: the bandwidth's integer rule, the statistic against
// exact values and the fixed order's bits (tests/data/make_kpss_table.py),
// the public function's checks, and the figures a scan records.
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
#include "npgc/npgc.h"
#include "stats/kpss.h"

using namespace npgc;

namespace {

using fixtures::noise;
using fixtures::bits_of;
using fixtures::from_bits;

TEST(Kpss, BandwidthIsTheLargestLWith100L4AtMost256N) {
    struct row {
        int n, l;
    } rows[] = {{1, 1},    {2, 1},    {6, 1},    {7, 2},     {31, 2},    {32, 3},
                {99, 3},   {100, 4},  {625, 6},  {1599, 7},  {1600, 8},  {32767, 17},
                {2147483647, 272}};
    for (const row &r : rows) EXPECT_EQ(kpss_bandwidth(r.n), r.l) << "n = " << r.n;
    // Against the rule itself, for every n up to a few thousand.
    for (int n = 1; n <= 5000; ++n) {
        const std::int64_t l = kpss_bandwidth(n);
        EXPECT_TRUE(100 * l * l * l * l <= 256 * std::int64_t{n} &&
                    100 * (l + 1) * (l + 1) * (l + 1) * (l + 1) > 256 * std::int64_t{n})
            << "n = " << n << ", l = " << l;
    }
}

struct known_series {
    std::string name;
    int l;
    double exact, fixed_order;
    std::vector<double> values;
};

std::vector<known_series> kpss_table() {
    std::ifstream in(std::string(NPGC_SOURCE) + "/tests/data/kpss_table.txt");
    std::vector<known_series> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        known_series k;
        const char *at = line.data(), *end = line.data() + line.size();
        auto word = [&] {
            while (at < end && *at == ' ') ++at;
            const char *from = at;
            while (at < end && *at != ' ') ++at;
            return std::string(from, at);
        };
        auto number = [&](int base) {
            const std::string w = word();
            std::uint64_t v = 0;
            EXPECT_EQ(std::from_chars(w.data(), w.data() + w.size(), v, base).ec, std::errc()) << w;
            return v;
        };
        k.name = word();
        const int n = static_cast<int>(number(10));
        k.l = static_cast<int>(number(10));
        k.exact = from_bits(number(16));
        k.fixed_order = from_bits(number(16));
        for (int i = 0; i < n; ++i) k.values.push_back(from_bits(number(16)));
        rows.push_back(k);
    }
    return rows;
}

// White noise, a random walk, AR(1) with 0.9, short series at each side of
// the bandwidth's steps, a level far from 0, and scales whose plain sums
// would overflow: near the exact statistic, and the fixed order's bits.
TEST(Kpss, StatisticAgainstExactValuesAndTheFixedOrder) {
    const std::vector<known_series> rows = kpss_table();
    ASSERT_EQ(rows.size(), 14u) << "the table was not read";
    for (const known_series &k : rows) {
        const int n = static_cast<int>(k.values.size());
        const std::string what = k.name + ", n = " + std::to_string(n);
        EXPECT_EQ(kpss_bandwidth(n), k.l) << what;
        const double got = kpss_level_statistic(k.values.data(), n);
        EXPECT_NEAR(got, k.exact, 1e-13 * k.exact) << what;
        EXPECT_EQ(bits_of(got), bits_of(k.fixed_order)) << what << std::hexfloat << ": " << got << " against "
                                                        << k.fixed_order;
        EXPECT_EQ(bits_of(kpss_statistic(k.values)), bits_of(got)) << what;
    }
    // What the statistic says: a random walk is far above the 1% critical
    // value, white noise far below.
    EXPECT_GT(rows[1].exact, KPSS_CRITICAL_1_PERCENT);
    EXPECT_LT(rows[0].exact, KPSS_CRITICAL_1_PERCENT);
    EXPECT_EQ(KPSS_CRITICAL_1_PERCENT, 0.739);
}

TEST(Kpss, TheSeriesIsCheckedAsAScansSeries) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> with_nan = noise(40, 1);
    with_nan[6] = NaN;
    std::vector<double> huge = noise(40, 2);
    for (double &v : huge) v *= 1e300;
    struct row {
        const char *name;
        std::vector<double> series;
        error_kind kind;
        std::ptrdiff_t index;
        const char *says;
    } rows[] = {
        {"empty", {}, error_kind::too_short, -1, "the series hold 0 values; at least 2 are needed"},
        {"one value", {3.0}, error_kind::too_short, -1, "the series hold 1 value; at least 2 are needed"},
        {"too long", std::vector<double>(SERIES_LENGTH_MAX + 1, 1.0), error_kind::too_long, -1, "at most 32767"},
        {"NaN", with_nan, error_kind::not_finite, 6, "series 1 holds nan at index 6"},
        {"all equal", std::vector<double>(9, 2.5), error_kind::all_equal, -1,
         "the values of series 1 are all equal"},
        {"squares overflow", huge, error_kind::not_standardizable, -1, "cannot be standardized exactly"},
    };
    for (const row &r : rows) {
        try {
            kpss_statistic(r.series);
            ADD_FAILURE() << r.name << ": no error";
        } catch (const error &e) {
            EXPECT_EQ(e.kind, r.kind) << r.name << ": " << e.what();
            EXPECT_EQ(e.index, r.index) << r.name;
            EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << r.name << ": " << e.what();
        }
    }
    EXPECT_EQ(kpss_statistic(std::vector<double>{1.0, 2.0}), 0.5);
}

// A scan records the statistic of each series as tested.
TEST(Kpss, AScanRecordsTheStatisticOfEachSeriesAsTested) {
    const std::vector<double> x = noise(120, 3), y = noise(120, 4);
    options opts;
    opts.replicates = 9;
    const result r = scan(x, y, 1, opts);
    EXPECT_EQ(bits_of(r.kpss_first), bits_of(kpss_statistic(x)));
    EXPECT_EQ(bits_of(r.kpss_second), bits_of(kpss_statistic(y)));
    EXPECT_EQ(r.tested_length, 120);
    EXPECT_EQ(r.transform, transform::none);
    // A result not made by a scan holds none.
    EXPECT_TRUE(std::isnan(result{}.kpss_first) && std::isnan(result{}.kpss_second));
}

}  // namespace
