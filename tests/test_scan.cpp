// The two ways of computing a lag scan give the same p-values, bit for bit,
// on the example data and on generated series (small n: the plain scan is
// the reference, pair by pair, replicate by replicate).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "dialogue_cases.h"
#include "stats/random.h"

using namespace npgc;

namespace {

std::vector<double> read_example(const char *name) {
    return fixtures::values_of(std::string(NPGC_EXAMPLES) + "/" + name);
}

struct pair_case {
    std::string name;
    std::vector<double> first, second;
};

// Series from the generator itself, so they need no other source of noise.
std::vector<double> noise(int n, int seed) {
    random_state rng;
    seed_random(&rng, seed);
    std::vector<double> v(n);
    for (double &x : v) x = uniform01(&rng) - 0.5;
    return v;
}

std::vector<pair_case> cases() {
    std::vector<pair_case> all;
    const std::vector<double> egg = read_example("egg.txt"), chicken = read_example("chicken.txt");
    all.push_back({"egg, chicken", egg, chicken});
    all.push_back({"chicken, egg", chicken, egg});
    std::vector<double> dax = read_example("dax.txt"), ftse = read_example("ftse.txt");
    dax.resize(64);
    ftse.resize(64);
    all.push_back({"dax, ftse (first 64)", dax, ftse});
    // Lags without a p-value, lags with undefined replicates, and lags with
    // neither, in one scan.
    dax.resize(30);
    ftse.resize(30);
    all.push_back({"dax, ftse (first 30)", dax, ftse});

    // Second driven by the first's past, at a length that is no word width.
    {
        const int n = 61;
        const std::vector<double> x = noise(n, 11), e = noise(n, 12);
        std::vector<double> y(n, 0.0);
        for (int t = 1; t < n; ++t) y[t] = 0.3 * y[t - 1] + 0.8 * x[t - 1] + 0.2 * e[t];
        all.push_back({"linear x -> y, n=61", x, y});
    }
    // Few distinct values: many equal distances and ties among statistics.
    {
        const int n = 47;
        std::vector<double> x(n), y(n);
        for (int t = 0; t < n; ++t) {
            x[t] = (t * 7) % 3;
            y[t] = (t * 5 + 1) % 4 / 2.0;
        }
        all.push_back({"discrete, n=47", x, y});
    }
    // Identical series: the observed statistics are 0.
    {
        const std::vector<double> x = noise(33, 5);
        all.push_back({"same series, n=33", x, x});
    }
    // A constant first series standardizes to NaN throughout; a value of
    // 1e300 makes the sum of squares infinite, so the second standardizes to
    // zeros, whichever values a replicate takes.
    {
        const int n = 40;
        std::vector<double> x(n, 2.5), y = noise(n, 9);
        y[17] = 1e300;
        all.push_back({"constant and 1e300, n=40", x, y});
    }
    // An infinite value (a token like 1e400) makes the mean infinite and the
    // variance NaN; only replicates that miss it standardize to numbers.
    {
        const int n = 45;
        std::vector<double> x = noise(n, 13), y = noise(n, 14);
        x[3] = std::numeric_limits<double>::infinity();
        y[30] = -std::numeric_limits<double>::infinity();
        all.push_back({"infinities, n=45", x, y});
    }
    {
        const int n = 80;
        all.push_back({"noise, n=80", noise(n, 21), noise(n, 22)});
    }
    {
        all.push_back({"shortest, n=7", noise(7, 3), noise(7, 4)});
    }
    return all;
}

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

TEST(Scan, PlainAndFastGiveTheSamePValues) {
    std::vector<double> statistics(BOOTSTRAP_COUNT);
    for (const auto &c : cases()) {
        ASSERT_EQ(c.first.size(), c.second.size()) << c.name;
        const int n = static_cast<int>(c.first.size());
        for (int seed : {1, 2, 42, -5}) {
            double plain[LAG_COUNT], fast[LAG_COUNT];
            ASSERT_TRUE(lag_scan_p_values(c.first.data(), c.second.data(), n, seed, statistics.data(),
                                          SCAN_PLAIN, plain));
            ASSERT_TRUE(lag_scan_p_values(c.first.data(), c.second.data(), n, seed, statistics.data(),
                                          SCAN_FAST, fast));
            for (int i = 0; i < LAG_COUNT; ++i)
                EXPECT_TRUE(same(plain[i], fast[i]))
                    << c.name << " seed " << seed << " lag " << i - MAX_LAG << ": plain " << plain[i]
                    << ", fast " << fast[i];
            EXPECT_TRUE(std::isnan(plain[MAX_LAG])) << c.name;
        }
    }
}

// The result lines are written and checked: a stream that takes no more
// (a full disk, a pipe nobody reads) fails the run.
TEST(Scan, ResultLinesThatCannotBeWrittenFailTheRun) {
    const std::vector<double> first = read_example("egg.txt"), second = read_example("chicken.txt");
    const int n = static_cast<int>(first.size());
    std::vector<double> statistics(BOOTSTRAP_COUNT);
    if (fixtures::have_full_device()) {
        std::FILE *full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(run_lag_scan(first.data(), second.data(), n, 42, statistics.data(), full), 1);
        std::fclose(full);
    }
    std::FILE *file = fixtures::scratch_stream();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(run_lag_scan(first.data(), second.data(), n, 42, statistics.data(), file), 0);
    std::fclose(file);
}

// At full capacity the scan's work is shared out over every thread, in
// tiles; the lines must not depend on how many threads did it.
TEST(Scan, FullCapacityLinesDoNotDependOnTheThreadCount) {
    const auto first = noise(SERIES_CAPACITY, 3);
    std::vector<double> second(SERIES_CAPACITY);
    second[0] = 0.0;
    for (int t = 1; t < SERIES_CAPACITY; ++t) second[t] = 0.5 * first[t - 1] + 0.5 * first[t];
    std::vector<double> statistics(BOOTSTRAP_COUNT);
    double all[LAG_COUNT], one[LAG_COUNT], three[LAG_COUNT];
    ASSERT_TRUE(lag_scan_p_values(first.data(), second.data(), SERIES_CAPACITY, 7, statistics.data(),
                                  SCAN_FAST, all, 0));
    ASSERT_TRUE(lag_scan_p_values(first.data(), second.data(), SERIES_CAPACITY, 7, statistics.data(),
                                  SCAN_FAST, one, 1));
    ASSERT_TRUE(lag_scan_p_values(first.data(), second.data(), SERIES_CAPACITY, 7, statistics.data(),
                                  SCAN_FAST, three, 3));
    for (int i = 0; i < LAG_COUNT; ++i) {
        EXPECT_TRUE(same(all[i], one[i])) << "lag " << i - MAX_LAG;
        EXPECT_TRUE(same(all[i], three[i])) << "lag " << i - MAX_LAG;
    }
    // The second series is driven by the first, so the tests of that
    // direction (negative lags) find it.
    for (int lag = -MAX_LAG; lag < 0; ++lag) EXPECT_EQ(all[lag + MAX_LAG], 0.01) << "lag " << lag;
}

}  // namespace
