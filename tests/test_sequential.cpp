// Sequential p-values (options.stop_after): the plain scan evaluates the
// rule replicate by replicate; the fast scan, which counts replicates in
// chunks and drops the draws made past a lag's stopping replicate, must give
// the same p-value, statistic, V and replicates used at every lag, bit for
// bit, and leave the random source where the plain scan does (every later
// lag's replicates would move otherwise), for every chunk plan and thread
// count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "dialogue_cases.h"
#include "library/scan_core.h"
#include "npgc/npgc.h"

using namespace npgc;

namespace {

using fixtures::noise;
using fixtures::read_example;

struct pair_case {
    std::string name;
    std::vector<double> first, second;
};

// Series of at most 61 values, so that the plain scan's 999 replicates stay
// quick under an emulator too.
std::vector<pair_case> cases() {
    std::vector<pair_case> all;
    all.push_back({"egg, chicken", read_example("egg.txt"), read_example("chicken.txt")});
    {
        // Lags whose observed statistic is undefined, lags with undefined
        // replicates, and lags with neither.
        std::vector<double> dax = read_example("dax.txt"), ftse = read_example("ftse.txt");
        dax.resize(30);
        ftse.resize(30);
        all.push_back({"dax, ftse (first 30)", dax, ftse});
    }
    {
        // The second driven by the first's past: the lags of that direction
        // have small p-values and never stop.
        const int n = 61;
        const std::vector<double> x = noise(n, 11), e = noise(n, 12);
        std::vector<double> y(n, 0.0);
        for (int t = 1; t < n; ++t) y[t] = 0.3 * y[t - 1] + 0.8 * x[t - 1] + 0.2 * e[t];
        all.push_back({"linear x -> y, n=61", x, y});
    }
    {
        // Few distinct values: ties among the statistics.
        const int n = 47;
        std::vector<double> x(n), y(n);
        for (int t = 0; t < n; ++t) {
            x[t] = (t * 7) % 3;
            y[t] = (t * 5 + 1) % 4 / 2.0;
        }
        all.push_back({"discrete, n=47", x, y});
    }
    {
        // Identical series: observed statistics of 0.
        const std::vector<double> x = noise(33, 5);
        all.push_back({"same series, n=33", x, x});
    }
    {
        // A constant first series: no statistic anywhere (the unchecked scan).
        std::vector<double> x(40, 2.5), y = noise(40, 9);
        all.push_back({"constant first, n=40", x, y});
    }
    all.push_back({"noise, n=60", noise(60, 21), noise(60, 22)});
    all.push_back({"shortest, n=7", noise(7, 3), noise(7, 4)});
    return all;
}

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

void expect_same_results(const result &want, const result &got, const std::string &what) {
    ASSERT_EQ(want.lags.size(), got.lags.size()) << what;
    for (std::size_t i = 0; i < want.lags.size(); ++i) {
        const lag_result &a = want.lags[i], &b = got.lags[i];
        EXPECT_EQ(a.lag, b.lag) << what;
        EXPECT_TRUE(same(a.p_value, b.p_value))
            << what << " lag " << a.lag << ": p " << a.p_value << " against " << b.p_value;
        EXPECT_TRUE(same(a.statistic, b.statistic)) << what << " lag " << a.lag;
        EXPECT_EQ(a.defined_replicates, b.defined_replicates) << what << " lag " << a.lag;
        EXPECT_EQ(a.replicates_used, b.replicates_used) << what << " lag " << a.lag;
        EXPECT_EQ(a.has_null, b.has_null) << what << " lag " << a.lag;
    }
}

// How a lag of a sequential scan ended, against a chunk plan.
enum ending { NO_DRAWS, AT_FIRST, INSIDE_CHUNK, AT_CHUNK_EDGE, AT_LAST, NEVER, ENDING_COUNT };
const char *const ENDING_NAMES[] = {"no draws",     "first replicate", "inside a chunk",
                                    "a chunk's edge", "last replicate",  "never"};

// A lag stopped when it used fewer than R replicates, or all R with p = H / V
// (a lag that does not stop has (G + U + 1) / (V + 1), which is H / V only
// where V divides H, so the table has no such lag by chance alone).
bool stopped(const lag_result &l, const options &opts) {
    if (l.replicates_used == 0) return false;
    if (l.replicates_used < opts.replicates) return true;
    return l.defined_replicates > 0 &&
           l.p_value == static_cast<double>(opts.stop_after) / l.defined_replicates;
}

ending ending_of(const lag_result &l, const options &opts, const std::vector<int> &plan) {
    if (l.replicates_used == 0) return NO_DRAWS;
    if (!stopped(l, opts)) return NEVER;
    if (l.replicates_used == 1) return AT_FIRST;
    if (l.replicates_used == opts.replicates) return AT_LAST;
    int row = 0;
    for (int rows : plan) {
        row += rows;
        if (row - 1 == l.replicates_used) return AT_CHUNK_EDGE;
        if (row - 1 > l.replicates_used) break;
    }
    return INSIDE_CHUNK;
}

options sequential(int replicates, int stop_after, int max_lag = 5) {
    options o;
    o.replicates = replicates;
    o.stop_after = stop_after;
    o.max_lag = max_lag;
    return o;
}

// Every valid kind of option set, each held against the plain scan by the
// fast scan on its own chunk plan and on chunks of 7 rows, on 1, 2, 3 and 7
// threads and automatic, and by a scanner's scan_many; and, over the whole
// table, a lag of every kind of ending must have come up.
TEST(Sequential, FastScansGiveThePlainScansResults) {
    const options sets[] = {
        sequential(1, 1),   sequential(99, 1),  sequential(99, 2),   sequential(99, 10),
        sequential(99, 99), sequential(999, 1), sequential(999, 2),  sequential(999, 10),
        sequential(999, 999), sequential(37, 5, 3),
    };
    const std::vector<pair_case> series = cases();
    int seen[ENDING_COUNT] = {};
    scanner pool(4);
    for (const options &opts : sets) {
        for (const pair_case &c : series) {
            const int n = static_cast<int>(c.first.size());
            if (n < opts.max_lag + 2) continue;
            // Under an emulator one seed and fewer thread counts.
            const std::vector<int> seeds = NPGC_EMULATED ? std::vector<int>{3} : std::vector<int>{3, -77, 1234};
            const std::vector<int> thread_counts = NPGC_EMULATED ? std::vector<int>{1, 3} : std::vector<int>{1, 2, 3, 7};
            std::vector<pair_input> pairs;
            std::vector<result> plains;
            for (int seed : seeds) {
                const std::string what = c.name + ", R " + std::to_string(opts.replicates) + ", H " +
                                         std::to_string(opts.stop_after) + ", seed " + std::to_string(seed);
                const result plain = detail::plain_scan(c.first.data(), c.second.data(), n, seed, opts);
                for (int most : {0, 7})
                    expect_same_results(plain,
                                        detail::chunked_scan(c.first.data(), c.second.data(), n, seed, opts, most),
                                        what + ", chunks of at most " + std::to_string(most));
                for (int threads : thread_counts) {
                    options on = opts;
                    on.threads = threads;
                    expect_same_results(plain, detail::unchecked_scan(c.first.data(), c.second.data(), n, seed, on),
                                        what + ", " + std::to_string(threads) + " threads");
                }
                for (const lag_result &l : plain.lags) {
                    if (l.lag == 0) continue;
                    ++seen[ending_of(l, opts, detail::lag_chunks(n, l.lag, opts.replicates, 1, opts.stop_after, 7))];
                    if (l.replicates_used > 0 && stopped(l, opts)) {
                        EXPECT_EQ(l.p_value, static_cast<double>(opts.stop_after) / l.defined_replicates) << what;
                    }
                }
                if (c.name.rfind("constant", 0) != 0) {
                    pairs.push_back(pair_input{c.first, c.second, seed});
                    plains.push_back(plain);
                }
            }
            if (!pairs.empty()) {
                const std::vector<result> many = pool.scan_many(pairs, opts);
                for (std::size_t i = 0; i < many.size(); ++i)
                    expect_same_results(plains[i], many[i], c.name + ", scan_many, pair " + std::to_string(i));
            }
        }
    }
    for (int e = 0; e < ENDING_COUNT; ++e)
        EXPECT_GT(seen[e], 0) << "no lag of the table ended at " << ENDING_NAMES[e];
}

// Lag 0 and a lag without an observed statistic make no draws and report
// p = NaN, V = 0 and no replicates used; the option off, every lag uses all
// `replicates`, lag 0 included.
TEST(Sequential, LagsWithoutAnObservedStatisticDrawNothing) {
    const std::vector<double> x = noise(7, 3), y = noise(7, 4);
    const options seq = sequential(50, 3);
    const result r = scan(x, y, 5, seq);
    int without = 0;
    for (const lag_result &l : r.lags) {
        if (l.lag != 0 && !std::isnan(l.statistic)) continue;
        ++without;
        EXPECT_TRUE(std::isnan(l.p_value)) << "lag " << l.lag;
        EXPECT_EQ(l.defined_replicates, 0) << "lag " << l.lag;
        EXPECT_EQ(l.replicates_used, 0) << "lag " << l.lag;
    }
    EXPECT_GE(without, 3) << "the fixture should have lags without a statistic besides lag 0";
    options off = seq;
    off.stop_after = 0;
    for (const lag_result &l : scan(x, y, 5, off).lags) EXPECT_EQ(l.replicates_used, 50) << "lag " << l.lag;
}

// The lags beyond the ones with an observed statistic draw nothing, so the
// ones within start from the same source state as in a scan with the
// smaller max_lag: every field of theirs is the same. (At n = 7 the lags
// -5, -4, 4 and 5 have no statistic; lags -3 .. 3 do, for these series.)
TEST(Sequential, TheNextLagStartsWhereTheSourceWas) {
    const std::vector<double> x = noise(7, 3), y = noise(7, 13);
    for (int seed : {1, 5, -9}) {
        const result wide = scan(x, y, seed, sequential(50, 3, 5));
        const result narrow = scan(x, y, seed, sequential(50, 3, 3));
        ASSERT_TRUE(std::isnan(wide.lags[0].statistic) && std::isnan(wide.lags[1].statistic));
        for (std::size_t i = 0; i < narrow.lags.size(); ++i) {
            const lag_result &a = narrow.lags[i], &b = wide.lags[i + 2];
            ASSERT_EQ(a.lag, b.lag);
            if (a.lag != 0) {
                ASSERT_FALSE(std::isnan(a.statistic)) << "lag " << a.lag;
            }
            EXPECT_TRUE(same(a.p_value, b.p_value)) << "seed " << seed << ", lag " << a.lag;
            EXPECT_EQ(a.replicates_used, b.replicates_used) << "seed " << seed << ", lag " << a.lag;
            EXPECT_EQ(a.defined_replicates, b.defined_replicates) << "seed " << seed << ", lag " << a.lag;
        }
    }
}

// The first lag of a scan starts from the seeded source in either mode. A
// lag evaluated sequentially that does not stop gives the same p and V as
// with the option off; with H = R it stops only on its last replicate, when
// every replicate is defined and >= the observed statistic, with p = 1.
TEST(Sequential, ALagThatDoesNotStopHasTheUsualPValue) {
    const int SEEDS = NPGC_EMULATED ? 4 : 12;
    int compared = 0, ones = 0;
    for (const pair_case &c : cases()) {
        const int n = static_cast<int>(c.first.size());
        for (int max_lag : {1, 3}) {
            if (n < max_lag + 2) continue;
            for (int replicates : {1, 19, 99}) {
                for (int h : {2, replicates}) {
                    if (h > replicates) continue;
                    for (int seed = 1; seed <= SEEDS; ++seed) {
                        options off = sequential(replicates, 0, max_lag);
                        const options seq = sequential(replicates, h, max_lag);
                        // The first lag of each direction: series as given and swapped.
                        for (bool swapped : {false, true}) {
                            const auto &a = swapped ? c.second : c.first, &b = swapped ? c.first : c.second;
                            const lag_result s = detail::unchecked_scan(a.data(), b.data(), n, seed, seq).lags[0];
                            const lag_result o = detail::unchecked_scan(a.data(), b.data(), n, seed, off).lags[0];
                            const std::string what = c.name + (swapped ? " (swapped)" : "") + ", R " +
                                                     std::to_string(replicates) + ", H " + std::to_string(h) +
                                                     ", seed " + std::to_string(seed);
                            if (std::isnan(s.statistic)) continue;
                            const bool stop_on_last = h == replicates && s.defined_replicates == replicates &&
                                                      s.replicates_used == replicates && s.p_value == 1.0;
                            if (h == replicates) {
                                EXPECT_EQ(s.replicates_used, replicates) << what;
                                if (stop_on_last) {
                                    ++ones;
                                    continue;
                                }
                            }
                            if (s.replicates_used < replicates ||
                                s.p_value == static_cast<double>(h) / s.defined_replicates)
                                continue;  // it stopped
                            ++compared;
                            EXPECT_TRUE(same(s.p_value, o.p_value)) << what << ": " << s.p_value << " against " << o.p_value;
                            EXPECT_EQ(s.defined_replicates, o.defined_replicates) << what;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 100);
    EXPECT_GT(ones, 5);
}

// The option's range: 0 (off) to replicates.
TEST(Sequential, StopAfterOutsideItsRangeIsRefused) {
    struct row {
        int replicates, stop_after;
        bool valid;
    } table[] = {{99, 0, true},   {99, 1, true},   {99, 99, true},     {1, 1, true},
                 {99, -1, false}, {99, 100, false}, {1, 2, false},     {99, std::numeric_limits<int>::min(), false}};
    for (const row &r : table) {
        const options o = sequential(r.replicates, r.stop_after);
        if (r.valid) {
            EXPECT_NO_THROW(check(o)) << r.stop_after;
            continue;
        }
        try {
            check(o);
            ADD_FAILURE() << "stop_after " << r.stop_after << " accepted";
        } catch (const error &e) {
            EXPECT_EQ(e.kind, error_kind::bad_option);
            EXPECT_EQ(e.option, "stop_after");
            EXPECT_EQ(e.value, std::to_string(r.stop_after));
            EXPECT_EQ(e.range, "from 0 (off) to replicates (" + std::to_string(r.replicates) + ")");
            EXPECT_EQ(std::string(e.what()),
                      "stop_after must be from 0 (off) to replicates (" + std::to_string(r.replicates) +
                          ") (it is " + std::to_string(r.stop_after) + ")");
        }
    }
    EXPECT_EQ(option_error("stop_after", "1e99").range, "from 0 (off) to replicates");
}

// Progress with early stopping: a lag that stops counts all its replicates
// when it ends, so the figures rise to the totals.
TEST(Sequential, ProgressRisesToTheTotals) {
    const std::vector<double> x = noise(60, 21), y = noise(60, 22);
    std::vector<progress_info> seen;
    options opts = sequential(500, 2, 3);
    opts.progress = [&](const progress_info &p) {
        seen.push_back(p);
        return true;
    };
    const result r = scan(x, y, 3, opts);
    int used = 0;
    for (const lag_result &l : r.lags) used += l.replicates_used;
    EXPECT_LT(used, 3 * 500) << "the fixture should stop early";
    ASSERT_FALSE(seen.empty());
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].replicates_done, seen[i - 1].replicates_done);
        EXPECT_GE(seen[i].lags_done, seen[i - 1].lags_done);
    }
    EXPECT_EQ(seen.back().lags_done, 7);
    EXPECT_EQ(seen.back().lag_count, 7);
    EXPECT_EQ(seen.back().replicates_done, 7 * 500);
    EXPECT_EQ(seen.back().replicates_total, 7 * 500);
}

// The sequential rule under the residual null: the fast scans (their own
// chunk plans and chunks of 7 rows; 1, 2, 3 and 8 threads; a scanner's
// scan_many) give the plain scan's results, on the cases and on series
// short enough for lags without a fit (n = 9: lags of 4 and 5), where a lag
// stops early and where it does not.
TEST(Sequential, ResidualNullFastScansGiveThePlainScansResults) {
    std::vector<pair_case> series = cases();
    series.push_back({"edge of the fit, n=9", noise(9, 1), noise(9, 2)});
    const options sets[] = {sequential(99, 1), sequential(99, 10), sequential(999, 2), sequential(37, 5, 3)};
    scanner pool(4);
    int stopped_early = 0, without_fit = 0;
    for (options opts : sets) {
        opts.null = null_model::residual;
        for (const pair_case &c : series) {
            const int n = static_cast<int>(c.first.size());
            if (n < opts.max_lag + 2) continue;
            const std::vector<int> seeds = NPGC_EMULATED ? std::vector<int>{3} : std::vector<int>{3, -77};
            const std::vector<int> thread_counts = NPGC_EMULATED ? std::vector<int>{1, 3} : std::vector<int>{1, 2, 3, 8};
            std::vector<pair_input> pairs;
            std::vector<result> plains;
            for (int seed : seeds) {
                const std::string what = c.name + ", R " + std::to_string(opts.replicates) + ", H " +
                                         std::to_string(opts.stop_after) + ", seed " + std::to_string(seed);
                const result plain = detail::plain_scan(c.first.data(), c.second.data(), n, seed, opts);
                for (int most : {0, 7})
                    expect_same_results(plain,
                                        detail::chunked_scan(c.first.data(), c.second.data(), n, seed, opts, most),
                                        what + ", chunks of at most " + std::to_string(most));
                for (int threads : thread_counts) {
                    options on = opts;
                    on.threads = threads;
                    expect_same_results(plain, detail::unchecked_scan(c.first.data(), c.second.data(), n, seed, on),
                                        what + ", " + std::to_string(threads) + " threads");
                }
                for (const lag_result &l : plain.lags) {
                    if (l.lag == 0) continue;
                    stopped_early += l.replicates_used > 0 && l.replicates_used < opts.replicates;
                    without_fit += !l.has_null;
                }
                if (c.name.rfind("constant", 0) != 0) {
                    pairs.push_back(pair_input{c.first, c.second, seed});
                    plains.push_back(plain);
                }
            }
            if (!pairs.empty()) {
                const std::vector<result> many = pool.scan_many(pairs, opts);
                for (std::size_t i = 0; i < many.size(); ++i)
                    expect_same_results(plains[i], many[i], c.name + ", scan_many, pair " + std::to_string(i));
            }
        }
    }
    EXPECT_GT(stopped_early, 0);
    EXPECT_GT(without_fit, 0);
}

// Under the residual null a lag without a fit has no null: sequentially it
// never stops, draws every replicate and makes its tie-share draw (p NaN,
// V = 0), unless its observed statistic is NaN, when it draws nothing; so
// the lags after it start where the source null's do. At n = 9 lags of 4
// and 5 have no fit, at n = 11 lag 5, at n = 7 lags of 3 to 5. With H = 1 a lag with a fit
// stops at its first replicate at least as large as its observed statistic.
TEST(Sequential, ALagWithoutAFitNeverStops) {
    struct row {
        int n, seed;
    } table[] = {{9, 1}, {9, 6}, {9, 11}, {11, 2}, {11, 8}, {7, 3}};
    int drew_all = 0;
    for (const row &r : table) {
        const std::vector<double> x = noise(r.n, r.seed), y = noise(r.n, r.seed + 10);
        options opts = sequential(50, 1);
        opts.null = null_model::residual;
        opts.epsilon = 2.0;  // pairs close enough for statistics at the longest lags
        const result got = detail::plain_scan(x.data(), y.data(), r.n, 5, opts);
        int without = 0;
        for (const lag_result &l : got.lags) {
            const int m = l.lag < 0 ? -l.lag : l.lag;
            if (l.lag == 0) continue;
            const std::string what = "n " + std::to_string(r.n) + ", lag " + std::to_string(l.lag);
            EXPECT_EQ(l.has_null, r.n - m >= m + 2) << what;
            if (l.has_null) continue;
            ++without;
            EXPECT_EQ(l.defined_replicates, 0) << what;
            EXPECT_TRUE(std::isnan(l.p_value)) << what;
            EXPECT_EQ(l.replicates_used, std::isnan(l.statistic) ? 0 : 50) << what;
            drew_all += l.replicates_used == 50;
        }
        EXPECT_GE(without, 2) << "n " << r.n;
        expect_same_results(got, scan(x, y, 5, opts), "n " + std::to_string(r.n));
    }
    EXPECT_GT(drew_all, 3);
}

}  // namespace
