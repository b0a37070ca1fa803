// The two ways of computing a lag scan give the same results, bit for bit,
// on the example data and on generated series, with the defaults and with
// other options (small n: the plain scan is the reference, pair by pair,
// replicate by replicate).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "dialogue_cases.h"
#include "library/fast_scan.h"
#include "library/scan_core.h"
#include "stats/constants.h"
#include "npgc/npgc.h"
#include "stats/random.h"
#include "stats/regression.h"

using namespace npgc;

namespace {

using fixtures::noise;
using fixtures::read_example;

struct pair_case {
    std::string name;
    std::vector<double> first, second;
};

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
    // 1e300 makes the sum of squares and the squared mean infinite, so the
    // second standardizes to NaN throughout too (inf - inf), and so does
    // every replicate that takes that value.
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

// Every field of every lag, bit for bit.
void expect_same_results(const result &want, const result &got, const std::string &what) {
    ASSERT_EQ(want.lags.size(), got.lags.size()) << what;
    for (std::size_t i = 0; i < want.lags.size(); ++i) {
        const lag_result &a = want.lags[i], &b = got.lags[i];
        EXPECT_EQ(a.lag, b.lag) << what;
        EXPECT_TRUE(same(a.p_value, b.p_value))
            << what << " lag " << a.lag << ": p " << a.p_value << " against " << b.p_value;
        EXPECT_TRUE(same(a.statistic, b.statistic))
            << what << " lag " << a.lag << ": statistic " << a.statistic << " against " << b.statistic;
        EXPECT_EQ(a.defined_replicates, b.defined_replicates) << what << " lag " << a.lag;
        EXPECT_EQ(a.replicates_used, b.replicates_used) << what << " lag " << a.lag;
        EXPECT_EQ(a.has_null, b.has_null) << what << " lag " << a.lag;
    }
}

// The fast scan against the plain one on every case, with the defaults,
// including series the library's checks refuse (through the unchecked
// entry), whose NaN and infinite values take the engine's other paths.
TEST(Scan, PlainAndFastGiveTheSameResults) {
    const options defaults;
    for (const auto &c : cases()) {
        ASSERT_EQ(c.first.size(), c.second.size()) << c.name;
        const int n = static_cast<int>(c.first.size());
        for (int seed : {1, 2, 42, -5}) {
            const result plain = detail::plain_scan(c.first.data(), c.second.data(), n, seed, defaults);
            const result fast = detail::unchecked_scan(c.first.data(), c.second.data(), n, seed, defaults);
            expect_same_results(plain, fast, c.name + " seed " + std::to_string(seed));
            ASSERT_EQ(plain.lags.size(), static_cast<std::size_t>(LAG_COUNT));
            EXPECT_TRUE(std::isnan(plain.lags[MAX_LAG].p_value)) << c.name;
            EXPECT_EQ(plain.lags[MAX_LAG].defined_replicates, 0) << c.name;
        }
    }
}

// Other options: every rule holds with the constants replaced. Each set is
// held against the plain scan on short series (some with lags whose
// statistic is undefined) and on longer ones.
TEST(Scan, EveryOptionSetGivesThePlainScansResults) {
    struct option_case {
        const char *name;
        options opts;
        bool large;  // too slow on the plain path under an emulator
    };
    auto with = [](auto change) {
        options o;
        change(o);
        return o;
    };
    const option_case sets[] = {
        {"defaults", options{}, false},
        {"999 replicates", with([](options &o) { o.replicates = 999; }), true},
        {"250 replicates (a part chunk)", with([](options &o) { o.replicates = 250; }), false},
        {"1 replicate", with([](options &o) { o.replicates = 1; }), false},
        {"max_lag 1", with([](options &o) { o.max_lag = 1; }), false},
        {"max_lag 8", with([](options &o) { o.max_lag = 8; }), false},
        {"max_lag 20", with([](options &o) { o.max_lag = 20; }), true},
        {"epsilon 0.5", with([](options &o) { o.epsilon = 0.5; }), false},
        {"epsilon 1.5", with([](options &o) { o.epsilon = 1.5; }), false},
        {"restart 0.1", with([](options &o) { o.restart_probability = 0.1; }), false},
        {"restart 1.0", with([](options &o) { o.restart_probability = 1.0; }), false},
        {"restart 0.5, epsilon 0.25, 37 replicates, max_lag 3",
         with([](options &o) {
             o.restart_probability = 0.5;
             o.epsilon = 0.25;
             o.replicates = 37;
             o.max_lag = 3;
         }),
         false},
    };
    std::vector<pair_case> series;
    {
        std::vector<double> dax = read_example("dax.txt"), ftse = read_example("ftse.txt");
        std::vector<double> x(dax.begin(), dax.begin() + 120), y(ftse.begin(), ftse.begin() + 120);
        series.push_back({"dax, ftse (first 120)", x, y});
        x.resize(25);
        y.resize(25);
        series.push_back({"dax, ftse (first 25)", x, y});
    }
    series.push_back({"egg, chicken", read_example("egg.txt"), read_example("chicken.txt")});
    for (const auto &set : sets) {
        if (set.large && NPGC_EMULATED) continue;
        for (const auto &c : series) {
            const int n = static_cast<int>(c.first.size());
            if (n < set.opts.max_lag + 2) continue;
            for (int seed : {3, -77}) {
                const std::string what = std::string(set.name) + ", " + c.name + ", seed " + std::to_string(seed);
                const result plain = detail::plain_scan(c.first.data(), c.second.data(), n, seed, set.opts);
                const result fast = scan(c.first, c.second, seed, set.opts);
                expect_same_results(plain, fast, what);
                // Chunks of 7 rows: chunk edges inside every lag of 7 or
                // more replicates, and lag 0's draws beside a short chunk.
                expect_same_results(plain, detail::chunked_scan(c.first.data(), c.second.data(), n, seed,
                                                                set.opts, 7),
                                    what + ", chunks of 7");
                ASSERT_EQ(fast.lags.size(), static_cast<std::size_t>(2 * set.opts.max_lag + 1)) << what;
                EXPECT_EQ(fast.lags.front().lag, -set.opts.max_lag) << what;
                for (const lag_result &l : fast.lags)
                    EXPECT_LE(l.defined_replicates, set.opts.replicates) << what;
            }
        }
    }
}

// The chunk planner: rows per chunk by the work of one replicate of the
// lag, n^2 * max(|lag|, 5) units, CHUNK_WORK units per thread, between 1
// and CHUNK_ROWS.
TEST(ChunkPlanner, ChunksHoldAboutTheSameWorkAtEverySize) {
    static_assert(CHUNK_WORK == 30'000'000'000, "the table below is worked out for this figure");
    struct row {
        int n, lag, threads, most_rows, rows;
    } table[] = {
        {7, 1, 1, 0, 100},          // tiny series: the row cap
        {2000, 5, 1, 0, 100},       // 3e10 / (2000^2 * 5) = 1500
        {2000, -5, 1, 0, 100},      // the sign of the lag is no matter
        {4000, 63, 1, 0, 29},       // 3e10 / (4000^2 * 63) = 29.8
        {10803, 5, 1, 0, 51},       // 3e10 / 583524045 = 51.4
        {10803, 1, 1, 0, 51},       // windows below 5 cost as 5
        {10803, -2, 1, 0, 51},
        {10803, 63, 1, 0, 4},
        {10803, 63, 15, 0, 61},     // fifteen threads: fifteen times the work
        {32767, 5, 1, 0, 5},
        {32767, 1, 8, 0, 44},
        {32767, 63, 1, 0, 1},       // one replicate is more than a chunk's work
        {32767, -63, 15, 0, 6},
        {32767, 63, 1024, 0, 100},  // no product overflows
        {2000, 5, 1, 7, 7},         // the tests' seam
        {32767, 63, 1, 7, 1},
        {2000, 5, 1, 1000, 100},
    };
    for (const row &r : table)
        EXPECT_EQ(detail::chunk_rows(r.n, r.lag, r.threads, r.most_rows), r.rows)
            << "n " << r.n << ", lag " << r.lag << ", " << r.threads << " threads, most " << r.most_rows;
}

// A lag's chunks cover its rows 0..R in order, each at most the planner's
// cap; with stop_after H the first holds row 0 and H replicates and each
// next one twice the one before, up to the cap.
TEST(ChunkPlanner, ChunksCoverEveryRowOfTheLag) {
    const std::vector<int> hundreds(9, 100);
    auto with = [](std::vector<int> head, const std::vector<int> &middle, std::vector<int> tail) {
        head.insert(head.end(), middle.begin(), middle.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct row {
        int n, lag, replicates, threads, stop_after, most_rows;
        std::vector<int> chunks;
    } table[] = {
        {2000, 5, 99, 1, 0, 0, {100}},
        {2000, 5, 1, 1, 0, 0, {2}},
        {2000, 5, 250, 4, 0, 0, {100, 100, 51}},
        {2000, 5, 999, 1, 0, 0, std::vector<int>(10, 100)},
        {10803, 5, 99, 1, 0, 0, {51, 49}},
        {32767, 63, 3, 1, 0, 0, {1, 1, 1, 1}},
        {2000, 5, 10, 1, 0, 3, {3, 3, 3, 2}},
        {2000, 5, 99, 1, 1, 0, {2, 4, 8, 16, 32, 38}},
        {2000, 5, 1, 1, 1, 0, {2}},
        {2000, 5, 99, 1, 99, 0, {100}},
        {2000, 5, 999, 1, 10, 0, with({11, 22, 44, 88}, std::vector<int>(8, 100), {35})},
        {2000, 5, 999, 1, 999, 0, with({100}, hundreds, {})},
        {10803, 63, 99, 1, 10, 0, std::vector<int>(25, 4)},
        {2000, 5, 20, 1, 2, 7, {3, 6, 7, 5}},
    };
    for (const row &r : table) {
        const std::vector<int> got =
            detail::lag_chunks(r.n, r.lag, r.replicates, r.threads, r.stop_after, r.most_rows);
        EXPECT_EQ(got, r.chunks) << "n " << r.n << ", lag " << r.lag << ", R " << r.replicates << ", H "
                                 << r.stop_after << ", most " << r.most_rows;
        int rows = 0;
        for (int c : got) {
            EXPECT_GE(c, 1);
            EXPECT_LE(c, detail::chunk_rows(r.n, r.lag, r.threads, r.most_rows));
            rows += c;
        }
        EXPECT_EQ(rows, r.replicates + 1);
    }
}

// No chunk plan changes a number or a draw: every field of every lag is the
// same for chunks of 1, 2, 3, 7, 64 and 100 rows (a draw out of place would
// move every later lag's replicates).
TEST(ChunkPlanner, EveryChunkPlanGivesTheSameResults) {
    options opts;
    opts.replicates = 130;
    opts.max_lag = 3;
    std::vector<pair_case> series;
    for (const auto &c : cases())
        if (c.first.size() <= 80) series.push_back(c);
    for (const auto &c : series) {
        const int n = static_cast<int>(c.first.size());
        if (n < opts.max_lag + 2) continue;
        const result plain = detail::plain_scan(c.first.data(), c.second.data(), n, 9, opts);
        for (int most : {1, 2, 3, 7, 64, 100})
            expect_same_results(plain, detail::chunked_scan(c.first.data(), c.second.data(), n, 9, opts, most),
                                c.name + ", chunks of " + std::to_string(most));
    }
}

// With the defaults the library gives the tool's lines, and each p-value
// has the divisor V + 1.
TEST(Scan, DefaultLinesAreTheToolsLines) {
    const result r = scan(read_example("egg.txt"), read_example("chicken.txt"), 42);
    std::string lines;
    for (const lag_result &l : r.lags) lines += result_line(l) + "\n";
    // The README's transcript of this run.
    EXPECT_EQ(lines,
              "l=-5 p-value = 0.210000\nl=-4 p-value = 0.130000\nl=-3 p-value = 0.140000\n"
              "l=-2 p-value = 0.090000\nl=-1 p-value = 0.130000\nl=0 p-value = nan\n"
              "l=1 p-value = 0.810000\nl=2 p-value = 0.620000\nl=3 p-value = 0.610000\n"
              "l=4 p-value = 0.530000\nl=5 p-value = 0.500000\n");
    EXPECT_EQ(result_line(lag_result{3, 1.01, 0.0, 99}), "l=3 p-value = 1.010000");
    EXPECT_EQ(result_line(lag_result{-63, 1.0 / 3.0, 0.0, 2}), "l=-63 p-value = 0.333333");
}

// The result lines are written and checked: a stream that takes no more
// (a full disk, a pipe nobody reads) fails the run.
TEST(Scan, ResultLinesThatCannotBeWrittenFailTheRun) {
    const std::vector<double> first = read_example("egg.txt"), second = read_example("chicken.txt");
    const int n = static_cast<int>(first.size());
    if (fixtures::have_full_device()) {
        std::FILE *full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(run_lag_scan(first.data(), second.data(), n, 42, full), 1);
        std::fclose(full);
    }
    std::FILE *file = fixtures::scratch_stream();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(run_lag_scan(first.data(), second.data(), n, 42, file), 0);
    std::fclose(file);
}

// At full capacity the scan's work is shared out over every thread, in
// tiles; the results must not depend on how many threads did it, nor on
// whether a scanner's pool or a pool of the call's own did it.
TEST(Scan, FullCapacityResultsDoNotDependOnTheThreadCount) {
    const auto first = noise(SERIES_CAPACITY, 3);
    std::vector<double> second(SERIES_CAPACITY);
    second[0] = 0.0;
    for (int t = 1; t < SERIES_CAPACITY; ++t) second[t] = 0.5 * first[t - 1] + 0.5 * first[t];
    options one, three;
    one.threads = 1;
    three.threads = 3;
    const result all = scan(first, second, 7);
    expect_same_results(all, scan(first, second, 7, one), "1 thread");
    expect_same_results(all, scan(first, second, 7, three), "3 threads");
    scanner pool(4);
    expect_same_results(all, pool.scan(first, second, 7), "a scanner of 4");
    // The second series is driven by the first, so the tests of that
    // direction (negative lags) find it.
    for (int lag = -MAX_LAG; lag < 0; ++lag) EXPECT_EQ(all.lags[lag + MAX_LAG].p_value, 0.01) << "lag " << lag;
}

// ------------------------------------------------------------ the residual null

options residual(options o = {}) {
    o.null = null_model::residual;
    return o;
}

// Series for the residual null besides cases(): lags with a fit and lags
// without one in the same scan. The constant and the non-finite series of
// cases() have no fit at any lag (their standardized values are not
// numbers, or all zero).
std::vector<pair_case> residual_cases() {
    std::vector<pair_case> all = cases();
    // An exactly collinear target at negative lags (its value at t - 1 is
    // minus its value at t), an ordinary one at positive lags.
    {
        const int n = 40;
        std::vector<double> alternating(n);
        for (int t = 0; t < n; ++t) alternating[t] = t % 2 == 0 ? 1.0 : -1.0;
        all.push_back({"noise, alternating (collinear), n=40", noise(n, 31), alternating});
    }
    // Nearly constant: one value apart from the rest, as target and as source.
    {
        const int n = 50;
        std::vector<double> spike(n, 1.0);
        spike[20] = 2.0;
        all.push_back({"spike, noise, n=50", spike, noise(n, 32)});
        all.push_back({"noise, spike, n=50", noise(n, 33), spike});
    }
    // The rule n - m >= m + 2 at the edge: at n = 9 lags 1..3 have a fit and
    // 4 and 5 none; at n = 10 lag 4 is a square system (n - m = p), at n = 11
    // it has a row to spare.
    for (int n : {9, 10, 11}) all.push_back({"edge of the fit, n=" + std::to_string(n), noise(n, 40 + n), noise(n, 50 + n)});
    return all;
}

// The fast scan against the plain one under the residual null: on every
// case, on 1, 2, 3 and 8 threads and in chunks of 1, 3 and 7 rows. Over the
// table, lags with a fit and lags without one must both come up, and a lag
// without one has no null: V = 0, p NaN, every replicate drawn.
TEST(ResidualNull, PlainAndFastGiveTheSameResults) {
    const options opts = residual();
    int with_fit = 0, without = 0;
    for (const auto &c : residual_cases()) {
        const int n = static_cast<int>(c.first.size());
        for (int seed : {1, -5}) {
            const std::string what = c.name + " seed " + std::to_string(seed);
            const result plain = detail::plain_scan(c.first.data(), c.second.data(), n, seed, opts);
            for (int threads : {1, 2, 3, 8}) {
                options on = opts;
                on.threads = threads;
                expect_same_results(plain, detail::unchecked_scan(c.first.data(), c.second.data(), n, seed, on),
                                    what + ", " + std::to_string(threads) + " threads");
            }
            for (int most : {1, 3, 7})
                expect_same_results(plain, detail::chunked_scan(c.first.data(), c.second.data(), n, seed, opts, most),
                                    what + ", chunks of " + std::to_string(most));
            for (const lag_result &l : plain.lags) {
                if (l.lag == 0) {
                    EXPECT_TRUE(l.has_null) << what;
                    continue;
                }
                (l.has_null ? with_fit : without) += 1;
                EXPECT_EQ(l.replicates_used, opts.replicates) << what << " lag " << l.lag;
                if (!l.has_null) {
                    EXPECT_EQ(l.defined_replicates, 0) << what << " lag " << l.lag;
                    EXPECT_TRUE(std::isnan(l.p_value)) << what << " lag " << l.lag;
                }
            }
            // Where the rule is plain from n alone, the lags say so.
            if (c.name.rfind("edge of the fit", 0) == 0 || c.name.rfind("shortest", 0) == 0)
                for (const lag_result &l : plain.lags) {
                    const int m = l.lag < 0 ? -l.lag : l.lag;
                    if (l.lag != 0) {
                        EXPECT_EQ(l.has_null, n - m >= m + 2) << what << " lag " << l.lag;
                    }
                }
            if (c.name.rfind("noise, alternating", 0) == 0)
                for (const lag_result &l : plain.lags) {
                    if (l.lag != 0) {
                        EXPECT_EQ(l.has_null, l.lag > 0) << what << " lag " << l.lag;
                    }
                }
        }
    }
    EXPECT_GT(with_fit, 0);
    EXPECT_GT(without, 0);
}

// Other options under the residual null, held against the plain scan:
// longer windows (more regressors), other thresholds and restart
// probabilities, a part chunk.
TEST(ResidualNull, OtherOptionsGiveThePlainScansResults) {
    auto with = [](auto change) {
        options o = residual();
        change(o);
        return o;
    };
    const options sets[] = {
        with([](options &o) { o.max_lag = 1; }),
        with([](options &o) { o.max_lag = 8; }),
        with([](options &o) { o.max_lag = 20; }),
        with([](options &o) { o.replicates = 250; }),
        with([](options &o) { o.epsilon = 0.5; }),
        with([](options &o) { o.epsilon = 1e-300; }),
        with([](options &o) {
            o.restart_probability = 1.0;
            o.replicates = 37;
            o.max_lag = 3;
        }),
    };
    std::vector<double> dax = read_example("dax.txt"), ftse = read_example("ftse.txt");
    dax.resize(120);
    ftse.resize(120);
    std::vector<pair_case> series = {{"dax, ftse (first 120)", dax, ftse},
                                     {"egg, chicken", read_example("egg.txt"), read_example("chicken.txt")}};
    // Two shuffles of 32 values of 1/4, 32 of -1/4, two of 4 and two of -4:
    // their mean is 0 and their variance 1, exactly, so standardized they
    // are themselves, with ties throughout. Under an epsilon of 1e-300
    // closeness is equality, so a source that differs from the series as read
    // in its last bits only (the fit plus the residuals, where the fit is
    // large against the value) changes the counts.
    {
        const int n = 68;
        std::vector<double> steps(n);
        for (int t = 0; t < n; ++t) steps[t] = t < 64 ? (t % 2 == 0 ? 0.25 : -0.25) : (t % 2 == 0 ? 4.0 : -4.0);
        auto shuffled = [&](int seed) {
            const std::vector<double> u = noise(n, seed);
            std::vector<double> v = steps;
            for (int t = n - 1; t > 0; --t) std::swap(v[t], v[static_cast<int>((u[t] + 0.5) * t)]);
            return v;
        };
        series.push_back({"quarter steps, two shuffles", shuffled(71), shuffled(74)});
        series.push_back({"quarter steps, two other shuffles", shuffled(74), shuffled(71)});
    }
    for (const options &opts : sets) {
        if (opts.max_lag == 20 && NPGC_EMULATED) continue;  // too slow on the plain path under an emulator
        for (const auto &c : series) {
            const int n = static_cast<int>(c.first.size());
            if (n < opts.max_lag + 2) continue;
            const std::string what = c.name + ", max_lag " + std::to_string(opts.max_lag) + ", R " +
                                     std::to_string(opts.replicates) + ", epsilon " + std::to_string(opts.epsilon);
            const result plain = detail::plain_scan(c.first.data(), c.second.data(), n, 3, opts);
            expect_same_results(plain, scan(c.first, c.second, 3, opts), what);
            expect_same_results(plain, detail::chunked_scan(c.first.data(), c.second.data(), n, 3, opts, 7),
                                what + ", chunks of 7");
        }
    }
}

// The residual null makes the draws of the source null, in the same order:
// the random source stands at the same state after every lag, whether the
// lag has a fit or not (the sequential rule aside, whose stops depend on the
// statistics). The observed statistics are the source null's too; only the
// replicates differ, and so, over the table, some p-values.
TEST(ResidualNull, TheDrawsAndObservedStatisticsAreTheSourceNulls) {
    int differ = 0;
    for (const auto &c : residual_cases()) {
        const int n = static_cast<int>(c.first.size());
        for (int seed : {7, -1}) {
            for (int max_lag : {1, 5}) {
                if (n < max_lag + 2) continue;
                const std::string what = c.name + ", seed " + std::to_string(seed) + ", max_lag " + std::to_string(max_lag);
                options source;
                source.max_lag = max_lag;
                std::vector<std::uint32_t> want, got;
                const result a = detail::plain_scan(c.first.data(), c.second.data(), n, seed, source, &want);
                const result b = detail::plain_scan(c.first.data(), c.second.data(), n, seed, residual(source), &got);
                EXPECT_EQ(want, got) << what;
                ASSERT_EQ(got.size(), static_cast<std::size_t>(2 * max_lag + 1));
                const result fast = detail::unchecked_scan(c.first.data(), c.second.data(), n, seed, residual(source));
                for (std::size_t i = 0; i < a.lags.size(); ++i) {
                    EXPECT_TRUE(same(a.lags[i].statistic, b.lags[i].statistic)) << what << " lag " << a.lags[i].lag;
                    EXPECT_TRUE(same(a.lags[i].statistic, fast.lags[i].statistic)) << what << " lag " << a.lags[i].lag;
                    differ += !same(a.lags[i].p_value, b.lags[i].p_value);
                }
            }
        }
    }
    EXPECT_GT(differ, 20);
}

// With the source null every number is as without the option: the default
// options and source-null options give the same results, and the results'
// null is recorded.
TEST(ResidualNull, TheSourceNullIsTheDefault) {
    const std::vector<double> egg = read_example("egg.txt"), chicken = read_example("chicken.txt");
    options source;
    source.null = null_model::source;
    const result a = scan(egg, chicken, 42), b = scan(egg, chicken, 42, source);
    expect_same_results(a, b, "source null");
    EXPECT_EQ(a.null, null_model::source);
    const result r = scan(egg, chicken, 42, residual());
    EXPECT_EQ(r.null, null_model::residual);
    for (const lag_result &l : r.lags) EXPECT_TRUE(l.has_null) << "lag " << l.lag;
}

// scan_many under the residual null gives each pair's scan, side by side
// and one after another, pairs of several lengths (a lag without a fit
// among them).
TEST(ResidualNull, ScanManyEqualsSingleScans) {
    const options opts = residual();
    std::vector<std::vector<double>> firsts, seconds;
    for (int n : {9, 40, 61, 130, 300}) {
        firsts.push_back(noise(n, n));
        std::vector<double> y(n, 0.0);
        const std::vector<double> e = noise(n, n + 1);
        for (int t = 1; t < n; ++t) y[t] = 0.8 * y[t - 1] + 0.5 * firsts.back()[t] + e[t];
        seconds.push_back(y);
    }
    std::vector<pair_input> pairs;
    for (std::size_t i = 0; i < firsts.size(); ++i)
        pairs.push_back(pair_input{firsts[i], seconds[i], static_cast<std::int32_t>(i) * 3 - 4});
    std::vector<result> singles;
    for (const pair_input &p : pairs) singles.push_back(scan(p.first, p.second, p.seed, opts));
    for (int verdict : {1, 2}) {
        detail::set_many_verdict_for_tests(verdict);
        for (int threads : {1, 3, 8}) {
            scanner pool(threads);
            const std::vector<result> many = pool.scan_many(pairs, opts);
            ASSERT_EQ(many.size(), pairs.size());
            for (std::size_t i = 0; i < many.size(); ++i) {
                const std::string what = "pair " + std::to_string(i) + ", " + std::to_string(threads) +
                                         " threads, verdict " + std::to_string(verdict);
                expect_same_results(singles[i], many[i], what);
                EXPECT_EQ(many[i].null, null_model::residual) << what;
            }
        }
    }
    detail::set_many_verdict_for_tests(0);
    // The first pair (n = 9) has lags without a fit; the plain scan agrees.
    expect_same_results(detail::plain_scan(firsts[0].data(), seconds[0].data(), 9, -4, opts), singles[0], "n=9");
    EXPECT_FALSE(singles[0].lags.front().has_null);
}

// At full capacity, the results of the residual null do not depend on the
// thread count either.
TEST(ResidualNull, FullCapacityResultsDoNotDependOnTheThreadCount) {
    if (NPGC_EMULATED) GTEST_SKIP() << "too slow under an emulator";
    const auto first = noise(SERIES_CAPACITY, 3);
    std::vector<double> second(SERIES_CAPACITY);
    second[0] = 0.0;
    for (int t = 1; t < SERIES_CAPACITY; ++t) second[t] = 0.9 * second[t - 1] + 0.5 * first[t] + 0.3 * first[t - 1];
    options one = residual(), three = residual();
    one.threads = 1;
    one.replicates = three.replicates = 9;
    three.threads = 3;
    const result all = scan(first, second, 7, three);
    expect_same_results(all, scan(first, second, 7, one), "1 thread");
    expect_same_results(all, detail::chunked_scan(first.data(), second.data(), SERIES_CAPACITY, 7, three, 2),
                        "chunks of 2");
}

// Under a memory cap the residual null's scans run on fewer threads, or
// fewer pairs side by side, with the same results: its arrays are in the
// scan's block, whose size the cap is held against.
TEST(ResidualNull, MemoryCapLimitsThreadsNotResults) {
    const options opts = residual();
    std::vector<std::vector<double>> xs, ys;
    std::vector<pair_input> pairs;
    int longest = 0;
    for (int i = 0; i < 12; ++i) {
        const int n = 90 + (i * 37) % 120;
        longest = std::max(longest, n);
        xs.push_back(noise(n, 500 + i));
        std::vector<double> y(n, 0.0);
        for (int t = 1; t < n; ++t) y[t] = 0.7 * y[t - 1] + 0.6 * xs.back()[t] + 0.2 * xs.back()[t - 1];
        ys.push_back(y);
    }
    for (int i = 0; i < 12; ++i) pairs.push_back(pair_input{xs[i], ys[i], 5 * i - 2});
    std::vector<result> expected;
    for (int i = 0; i < 12; ++i) expected.push_back(scan(xs[i], ys[i], pairs[i].seed, opts));
    const std::size_t one = detail::scan_memory::bytes_for(longest, 1);
    scanner s(8);
    for (std::size_t cap : {3 * one + one / 2, one / 2}) {
        detail::set_memory_cap_for_tests(cap);
        const std::vector<result> all = s.scan_many(pairs, opts);
        for (int i = 0; i < 12; ++i)
            expect_same_results(expected[i], all[i], "cap " + std::to_string(cap) + ", pair " + std::to_string(i));
        options eight = opts;
        eight.threads = 8;
        expect_same_results(expected[3], scan(xs[3], ys[3], pairs[3].seed, eight), "cap " + std::to_string(cap) + ", scan");
    }
    detail::set_memory_cap_for_tests(0);
}

}  // namespace
