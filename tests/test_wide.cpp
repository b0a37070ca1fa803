// The wide random source in scans: the fast scan equals the plain one under
// it as under lcg15, with every option; its limit and names; and long
// series, past 65536 values, against the plain path (the "LongSeries" tests,
// which the emulated targets leave out).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "dialogue_cases.h"
#include "library/fast_scan.h"
#include "library/scan_core.h"
#include "npgc/npgc.h"
#include "print_counts.h"
#include "stats/engine/engine.h"
#include "stats/engine/tile_loop.h"
#include "stats/bootstrap.h"
#include "stats/random.h"

using namespace npgc;

namespace {

using fixtures::noise;
using fixtures::read_example;

bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

void expect_same_results(const result &want, const result &got, const std::string &what) {
    ASSERT_EQ(want.lags.size(), got.lags.size()) << what;
    for (std::size_t i = 0; i < want.lags.size(); ++i) {
        const lag_result &a = want.lags[i], &b = got.lags[i];
        EXPECT_EQ(a.lag, b.lag) << what;
        EXPECT_TRUE(same(a.p_value, b.p_value)) << what << " lag " << a.lag << ": " << a.p_value << " " << b.p_value;
        EXPECT_TRUE(same(a.statistic, b.statistic)) << what << " lag " << a.lag;
        EXPECT_EQ(a.defined_replicates, b.defined_replicates) << what << " lag " << a.lag;
        EXPECT_EQ(a.replicates_used, b.replicates_used) << what << " lag " << a.lag;
        EXPECT_EQ(a.has_null, b.has_null) << what << " lag " << a.lag;
    }
}

// n values with (almost surely) n distinct ones: the wide source's uniform
// draws, centred.
std::vector<double> wide_noise(int n, int seed) {
    random_state rng;
    seed_wide(&rng, seed);
    std::vector<double> v(n);
    for (double &x : v) x = uniform01(&rng) - 0.5;
    return v;
}

options wide(options o = {}) {
    o.random_source = random_source::wide;
    return o;
}

TEST(WideSource, NamesAndParsing) {
    EXPECT_STREQ(random_source_name(random_source::lcg15), "lcg15");
    EXPECT_STREQ(random_source_name(random_source::wide), "wide");
    EXPECT_EQ(parse_random_source("lcg15"), random_source::lcg15);
    EXPECT_EQ(parse_random_source("wide"), random_source::wide);
    for (const char *bad : {"", "Wide", "wide ", "lcg", "xoshiro"}) {
        try {
            parse_random_source(bad);
            ADD_FAILURE() << bad;
        } catch (const error &e) {
            EXPECT_EQ(e.kind, error_kind::bad_option);
            EXPECT_EQ(e.option, "random_source");
        }
    }
    options o;
    EXPECT_EQ(o.random_source, random_source::lcg15);
    o.random_source = static_cast<random_source>(7);
    try {
        check(o);
        ADD_FAILURE() << "no error";
    } catch (const error &e) {
        EXPECT_EQ(e.option, "random_source");
        EXPECT_EQ(e.range, "lcg15 or wide");
    }
}

// lcg15 refuses a series past 32767 values; wide takes it, up to
// WIDE_SERIES_LENGTH_MAX.
TEST(WideSource, LimitsOfEachSource) {
    struct limit_case {
        random_source source;
        std::size_t length;
        bool refused;
    };
    const limit_case table[] = {
        {random_source::lcg15, 32767, false},
        {random_source::lcg15, 32768, true},
        {random_source::wide, 32768, false},
        {random_source::wide, static_cast<std::size_t>(WIDE_SERIES_LENGTH_MAX), false},
        {random_source::wide, static_cast<std::size_t>(WIDE_SERIES_LENGTH_MAX) + 1, true},
    };
    for (const limit_case &c : table) {
        options o;
        o.random_source = c.source;
        const std::string what = std::string(random_source_name(c.source)) + " " + std::to_string(c.length);
        try {
            check_lengths(c.length, c.length, o);
            EXPECT_FALSE(c.refused) << what;
        } catch (const error &e) {
            EXPECT_TRUE(c.refused) << what;
            EXPECT_EQ(e.kind, error_kind::too_long) << what;
            EXPECT_EQ(e.limit, series_length_max(c.source)) << what;
        }
    }
}

// The fast scan equals the plain one under wide, with the options that
// change the draws or their use: sequential stopping (the generator put
// back mid-chunk), the residual null, conditions, chunk edges, threads.
TEST(WideSource, PlainAndFastGiveTheSameResults) {
    struct option_case {
        const char *name;
        options opts;
    };
    auto with = [](auto change) {
        options o = wide();
        change(o);
        return o;
    };
    const option_case sets[] = {
        {"defaults", wide()},
        {"stop_after 3", with([](options &o) { o.stop_after = 3; })},
        {"residual", with([](options &o) { o.null = null_model::residual; })},
        {"restart 0.5, 37 replicates, max_lag 3", with([](options &o) {
             o.restart_probability = 0.5;
             o.replicates = 37;
             o.max_lag = 3;
         })},
        {"restart 1", with([](options &o) { o.restart_probability = 1.0; })},
        {"3 threads, 150 replicates", with([](options &o) {
             o.threads = 3;
             o.replicates = 150;
         })},
    };
    struct series_case {
        std::string name;
        std::vector<double> x, y;
    };
    std::vector<series_case> series;
    series.push_back({"egg, chicken", read_example("egg.txt"), read_example("chicken.txt")});
    {
        const int n = 61;
        const std::vector<double> x = noise(n, 11), e = noise(n, 12);
        std::vector<double> y(n, 0.0);
        for (int t = 1; t < n; ++t) y[t] = 0.3 * y[t - 1] + 0.8 * x[t - 1] + 0.2 * e[t];
        series.push_back({"linear x -> y, n=61", x, y});
    }
    {
        std::vector<double> x(47), y(47);
        for (int t = 0; t < 47; ++t) {
            x[t] = (t * 7) % 3;
            y[t] = (t * 5 + 1) % 4 / 2.0;
        }
        series.push_back({"discrete, n=47", x, y});
    }
    for (const option_case &set : sets) {
        for (const series_case &c : series) {
            const int n = static_cast<int>(c.x.size());
            for (int seed : {1, -9}) {
                const std::string what = std::string(set.name) + ", " + c.name + ", seed " + std::to_string(seed);
                const result plain = detail::plain_scan(c.x.data(), c.y.data(), n, seed, set.opts);
                const result fast = scan(c.x, c.y, seed, set.opts);
                expect_same_results(plain, fast, what);
                EXPECT_EQ(fast.random_source, random_source::wide) << what;
                expect_same_results(plain, detail::chunked_scan(c.x.data(), c.y.data(), n, seed, set.opts, 7),
                                    what + ", chunks of 7");
            }
        }
    }
    // Given a condition, too.
    const std::vector<double> x = noise(70, 1), y = noise(70, 2), z = noise(70, 3);
    const std::span<const double> zs[] = {z};
    const result plain = detail::plain_scan(x.data(), y.data(), 70, 5, wide(), zs);
    expect_same_results(plain, scan(x, y, 5, wide(), zs), "a condition");
}

// The same seed gives other numbers under wide than under lcg15, and the
// result records the source; lcg15 is the default and records itself.
TEST(WideSource, ResultsRecordTheSource) {
    const std::vector<double> x = read_example("egg.txt"), y = read_example("chicken.txt");
    const result old = scan(x, y, 42), fresh = scan(x, y, 42, wide());
    EXPECT_EQ(old.random_source, random_source::lcg15);
    EXPECT_EQ(fresh.random_source, random_source::wide);
    bool differs = false;
    for (std::size_t i = 0; i < old.lags.size(); ++i)
        differs = differs || !same(old.lags[i].p_value, fresh.lags[i].p_value);
    EXPECT_TRUE(differs);
    // The observed statistics do not depend on the source.
    for (std::size_t i = 0; i < old.lags.size(); ++i)
        EXPECT_TRUE(same(old.lags[i].statistic, fresh.lags[i].statistic));
}

// Past 65536 values the engine's closeness arrays are 32-bit, so a series
// is ranked whatever its distinct values: one replicate of a 66,000-value
// series (every value distinct, as target and source) on every path against
// the plain path, at a threshold where the rank intervals decide, and at one
// that makes every pair close, so that the counts pass 2^31.
TEST(Engine, LongSeriesWideRanksMatchPlainPath) {
    const int n = 66000;
    const std::vector<double> target = wide_noise(n, 1), source = wide_noise(n, 2);
    std::vector<int> positions(2 * static_cast<std::size_t>(n));
    for (int s = 0; s < n; ++s) positions[s] = s;
    random_state rng;
    seed_wide(&rng, 3);
    replicate_positions(&rng, n, positions.data() + n, 0.05);
    std::vector<double> work(2 * static_cast<std::size_t>(n));
    std::vector<engine_path> paths{ENGINE_PORTABLE};
    if (engine_path_available(ENGINE_AVX2)) paths.push_back(ENGINE_AVX2);
    struct threshold_case {
        int m;
        double eps;
        bool all_close;  // standardized uniform values lie within 1.74 of 0
    };
    for (const threshold_case &c : {threshold_case{2, 0.3, false}, threshold_case{1, 3.5, true}}) {
        const pair_counts expected = plain_replicate_counts(target.data(), source.data(), n, c.m, c.eps,
                                                            positions.data() + n, work.data());
        if (c.all_close) EXPECT_GT(expected.c4, std::int64_t{1} << 31);
        if (!c.all_close) EXPECT_LT(expected.c1, expected.c3);
        for (engine_path path : paths) {
            engine_options o;
            o.path = path;
            o.threads = 4;
            pair_counts got[2];
            ASSERT_TRUE(replicate_counts(target.data(), source.data(), n, c.m, c.eps, positions.data(), 2, got, o));
            EXPECT_EQ(got[1], expected) << "path " << path << ", eps " << c.eps;
        }
    }
}

// The same for the engine's other uses of the 32-bit arrays: a remade
// replicate (the residual null, fit plus residuals at the positions, ranked
// as it is made) and a conditioning series folded into the target's masks.
TEST(Engine, LongSeriesRemadeAndConditionsMatchPlainPath) {
    const int n = 66000;
    const std::vector<double> target = wide_noise(n, 4), source = wide_noise(n, 5), z = wide_noise(n, 6);
    std::vector<double> fit(n), residual = wide_noise(n, 7);
    for (int s = 0; s < n; ++s) fit[s] = 0.5 * target[s];
    std::vector<int> positions(2 * static_cast<std::size_t>(n));
    for (int s = 0; s < n; ++s) positions[s] = s;
    random_state rng;
    seed_wide(&rng, 8);
    replicate_positions(&rng, n, positions.data() + n, 0.05);
    std::vector<double> work(3 * static_cast<std::size_t>(n));
    const double *zs[] = {z.data()};
    const conditioning given{zs, 1, 2};
    const pair_counts remade = plain_remade_counts(target.data(), fit.data(), residual.data(), n, 1, 0.4,
                                                   positions.data() + n, work.data());
    const pair_counts conditioned = plain_replicate_counts(target.data(), source.data(), n, 1, 0.6,
                                                           positions.data() + n, work.data(), given);
    EXPECT_GT(conditioned.c4, 0);
    std::vector<engine_path> paths{ENGINE_PORTABLE};
    if (engine_path_available(ENGINE_AVX2)) paths.push_back(ENGINE_AVX2);
    for (engine_path path : paths) {
        engine_options o;
        o.path = path;
        o.threads = 4;
        o.fit = fit.data();
        o.residual = residual.data();
        o.remade_from = 1;
        pair_counts got[2];
        ASSERT_TRUE(replicate_counts(target.data(), source.data(), n, 1, 0.4, positions.data(), 2, got, o));
        EXPECT_EQ(got[1], remade) << "remade, path " << path;
        engine_options c;
        c.path = path;
        c.threads = 4;
        c.conditions = given;
        ASSERT_TRUE(replicate_counts(target.data(), source.data(), n, 1, 0.6, positions.data(), 2, got, c));
        EXPECT_EQ(got[1], conditioned) << "a condition, path " << path;
    }
}

// A scan at 60,000 values under wide, a few lags and replicates, against
// the plain scan.
TEST(Scan, LongSeriesWideScanMatchesPlainScan) {
    const int n = 60000;
    const std::vector<double> x = wide_noise(n, 11);
    std::vector<double> y(n);
    const std::vector<double> e = wide_noise(n, 12);
    y[0] = e[0];
    for (int t = 1; t < n; ++t) y[t] = 0.6 * x[t - 1] + 0.4 * e[t];
    options o = wide();
    o.max_lag = 1;
    o.replicates = 1;
    o.threads = 4;
    const result plain = detail::plain_scan(x.data(), y.data(), n, 8, o);
    const result fast = scan(x, y, 8, o);
    expect_same_results(plain, fast, "n = 60000");
    EXPECT_EQ(fast.tested_length, n);
}

// The memory planner for long series, a pure function of n and the thread
// count: within a few hundred KiB of its formula, (66 + 22 R + 57.5 T) n +
// 24 tiles up to 65536 values and (72 + 28 R + 61.5 T) n + 24 tiles above
// (32-bit rank intervals), R the rows of positions it holds (layout_rows) and tiles the
// engine's list (tile_capacity, about n^2 / 2^19): linear in n per thread
// but for the tile list, and no n^2 / 8 bytes of kept target masks.
TEST(ScanMemory, PlannerForLongSeriesFollowsItsFormula) {
    for (int threads : {1, 3, 16}) {
        for (int n : {32768, 40000, 100000, 262144, WIDE_SERIES_LENGTH_MAX}) {
            const std::size_t bytes = detail::scan_memory::bytes_for(n, threads);
            EXPECT_EQ(bytes, detail::scan_memory::bytes_for(n, threads));
            const double rows = detail::layout_rows(n, threads);
            const bool wide32 = n > 65536;
            const double formula = ((wide32 ? 72.0 : 66.0) + (wide32 ? 28.0 : 22.0) * rows +
                                    (wide32 ? 61.5 : 57.5) * threads) * n +
                                   static_cast<double>(sizeof(tile_range) * tile_capacity(n));
            const std::string what = "n " + std::to_string(n) + ", threads " + std::to_string(threads);
            EXPECT_GE(static_cast<double>(bytes), formula) << what;
            EXPECT_LE(static_cast<double>(bytes), formula + (threads + 1) * 262144.0) << what;
            EXPECT_LE(static_cast<double>(tile_capacity(n)), 1.05 * n * static_cast<double>(n) / 524288.0 + 4096)
                << what;
            // Rows of positions: as many as any lag's chunk holds, at least one.
            EXPECT_EQ(rows, detail::chunk_rows(n, 1, threads)) << what;
        }
    }
    // Up to 32767 values the block is as it was: CHUNK_ROWS rows of
    // positions, and kept masks where chunks are small.
    EXPECT_EQ(detail::layout_rows(32767, 4), detail::CHUNK_ROWS);
    EXPECT_GT(detail::scan_memory::bytes_for(32767, 1), std::size_t{32767} * 32767 / 8);
}

// ------------------------------------------------------------ a scan in parts

// A scan put together from parts of `size` rows, each from the position
// replayed for its first replicate, lag by lag as a distributed scan does:
// the lag's start from the last lag's end (finish_lag's next).
result scan_in_parts(const std::vector<double> &x, const std::vector<double> &y, std::int32_t seed,
                     const options &opts, int size, condition_series conditions = {}) {
    const int n = tested_length(x, y, opts, conditions);
    random_position at = scan_start(seed, opts);
    std::vector<lag_result> lags;
    for (int lag = -opts.max_lag; lag <= opts.max_lag; ++lag) {
        const random_position start = at;
        std::vector<double> statistics;
        bool has_null = true;
        random_position position = start;
        const bool draws = !(opts.stop_after > 0 && lag == 0);
        for (int row = 0; draws && row <= opts.replicates; row += size) {
            const int rows = row + size > opts.replicates + 1 ? opts.replicates + 1 - row : size;
            const lag_part part = scan_lag_part(x, y, opts, lag, row, rows, position, conditions);
            statistics.insert(statistics.end(), part.statistics.begin(), part.statistics.end());
            has_null = part.has_null;
            position = part.end;
        }
        const finished_lag done = finish_lag(lag, statistics, n, opts, start, position, has_null);
        lags.push_back(done.result);
        at = done.next;
    }
    return scan_of_lags(x, y, opts, lags, conditions);
}

TEST(ScanParts, PartsGiveTheScansResults) {
    struct option_case {
        const char *name;
        options opts;
    };
    auto with = [](auto change) {
        options o;
        change(o);
        return o;
    };
    const option_case sets[] = {
        {"defaults", options{}},
        {"wide", wide()},
        {"stop_after 2", with([](options &o) { o.stop_after = 2; })},
        {"wide, stop_after 4, 150 replicates", with([](options &o) {
             o.random_source = random_source::wide;
             o.stop_after = 4;
             o.replicates = 150;
         })},
        {"residual", with([](options &o) { o.null = null_model::residual; })},
        {"wide, residual, diff", with([](options &o) {
             o.random_source = random_source::wide;
             o.null = null_model::residual;
             o.transform = transform::diff;
         })},
        {"max_lag 2, restart 0.3, 23 replicates", with([](options &o) {
             o.max_lag = 2;
             o.restart_probability = 0.3;
             o.replicates = 23;
         })},
        // The VAR's order, chosen by the criterion, shortens the series the
        // draws are replayed over.
        {"prefilter var, max_lag 2", with([](options &o) {
             o.prefilter = prefilter::var;
             o.max_lag = 2;
         })},
        {"wide, prefilter var of order 1, diff", with([](options &o) {
             o.random_source = random_source::wide;
             o.prefilter = prefilter::var;
             o.prefilter_lags = 1;
             o.max_lag = 2;
             o.transform = transform::diff;
         })},
    };
    const std::vector<double> egg = read_example("egg.txt"), chicken = read_example("chicken.txt");
    std::vector<double> dax = read_example("dax.txt"), ftse = read_example("ftse.txt");
    dax.resize(30);
    ftse.resize(30);
    for (const option_case &set : sets) {
        for (const auto &[name, x, y] : {std::tuple{"egg, chicken", egg, chicken}, std::tuple{"dax, ftse (30)", dax, ftse}}) {
            const result whole = scan(x, y, 17, set.opts);
            for (int size : {1, 7, 100}) {
                const std::string what = std::string(set.name) + ", " + name + ", parts of " + std::to_string(size);
                const result parts = scan_in_parts(x, y, 17, set.opts, size);
                expect_same_results(whole, parts, what);
                EXPECT_EQ(parts.random_source, whole.random_source) << what;
                EXPECT_EQ(parts.kpss_first, whole.kpss_first) << what;
                EXPECT_EQ(parts.tested_length, whole.tested_length) << what;
            }
        }
    }
    // Given a condition.
    const std::vector<double> x = noise(70, 1), y = noise(70, 2), z = noise(70, 3);
    const std::span<const double> zs[] = {z};
    expect_same_results(scan(x, y, 5, wide(), zs), scan_in_parts(x, y, 5, wide(), 7, zs), "a condition");
}

// Without stop_after every lag's start is the replay of the lags before
// it, and a replicate's position the replay of those before it.
TEST(ScanParts, PositionsAreTheReplayedDraws) {
    for (const options &o : {options{}, wide()}) {
        const int n = 50;
        random_position at = scan_start(3, o);
        for (int lag = -o.max_lag; lag <= o.max_lag; ++lag) {
            EXPECT_EQ(lag_start(3, n, o, lag), at) << lag;
            at = skip_tie_share(skip_replicates(at, n, o, o.replicates));
        }
        const random_position ten = skip_replicates(scan_start(3, o), n, o, 10);
        EXPECT_EQ(skip_replicates(skip_replicates(scan_start(3, o), n, o, 4), n, o, 6), ten);
    }
    // A position of one source is refused by the other's options.
    try {
        skip_replicates(scan_start(1, options{}), 10, wide(), 1);
        ADD_FAILURE() << "no error";
    } catch (const error &e) {
        EXPECT_EQ(e.option, "random_source");
    }
}

// ------------------------------------------------------------ bands of rows

// The band planner: consecutive bands covering every row of pairs, each
// within the budget (or one row), one band where the chunk fits; at 10^6
// values one replicate is cut into some forty bands on 4 threads.
TEST(ChunkPlanner, PairRowBandsCoverTheRowsWithinTheBudget) {
    struct band_case {
        int n, lag, rows, threads;
        std::int64_t budget;
    };
    const band_case table[] = {
        {60, 3, 5, 1, 2000}, {60, -1, 1, 2, 50}, {200, 7, 3, 1, 100000}, {1000, 2, 1, 4, 0},
        {1000000, 5, 1, 4, 0}, {1000000, -63, 1, 16, 0}, {150000, 1, 1, 1, 0},
    };
    for (const band_case &c : table) {
        const std::vector<detail::pair_row_band> bands = detail::pair_row_bands(c.n, c.lag, c.rows, c.threads, c.budget);
        EXPECT_EQ(bands, detail::pair_row_bands(c.n, c.lag, c.rows, c.threads, c.budget));
        const std::int64_t m = c.lag < 0 ? -c.lag : c.lag, window = m > 5 ? m : 5;
        const std::int64_t cap = c.budget > 0 ? c.budget : CHUNK_WORK * c.threads;
        int next = 1;
        for (const detail::pair_row_band &b : bands) {
            ASSERT_EQ(b.first, next);
            ASSERT_GT(b.end, b.first);
            std::int64_t work = 0;
            for (int d = b.first; d < b.end; ++d) work += static_cast<std::int64_t>(c.rows) * 2 * (c.n - m - d) * window;
            if (b.end - b.first > 1) EXPECT_LE(work, cap) << c.n;
            next = b.end;
        }
        EXPECT_EQ(next, c.n - m) << c.n;
    }
    EXPECT_EQ(detail::pair_row_bands(1000, 2, 1, 4).size(), 1u);
    const std::size_t at_million = detail::pair_row_bands(1000000, 5, 1, 4).size();
    EXPECT_GE(at_million, 40u);
    EXPECT_LE(at_million, 43u);
}

// Counted in bands, a scan gives the plain scan's bits, with every option
// that changes the draws or their use, and its progress is called between
// the bands.
TEST(ChunkPlanner, BandsGiveThePlainScansResults) {
    auto with = [](auto change) {
        options o;
        change(o);
        return o;
    };
    const options sets[] = {
        options{},
        wide(),
        with([](options &o) { o.stop_after = 3; }),
        with([](options &o) {
            o.null = null_model::residual;
            o.random_source = random_source::wide;
        }),
        with([](options &o) { o.threads = 3; }),
    };
    const std::vector<double> x = read_example("egg.txt"), y = read_example("chicken.txt");
    const int n = static_cast<int>(x.size());
    for (std::size_t k = 0; k < std::size(sets); ++k) {
        const result plain = detail::plain_scan(x.data(), y.data(), n, 21, sets[k]);
        for (std::int64_t budget : {1, 3000, 40000}) {
            expect_same_results(plain, detail::banded_scan(x.data(), y.data(), n, 21, sets[k], 7, budget),
                                "set " + std::to_string(k) + ", budget " + std::to_string(budget));
        }
    }
    const std::vector<double> z = noise(n, 3);
    const std::span<const double> zs[] = {z};
    expect_same_results(detail::plain_scan(x.data(), y.data(), n, 4, wide(), zs),
                        detail::banded_scan(x.data(), y.data(), n, 4, wide(), 5, 2000, zs), "a condition");
    // Progress between the bands: many more calls than chunks.
    options o = wide();
    o.max_lag = 1;
    o.replicates = 3;
    int calls = 0;
    o.progress = [&calls](const progress_info &) {
        ++calls;
        return true;
    };
    detail::banded_scan(x.data(), y.data(), n, 4, o, 0, 1000);
    EXPECT_GT(calls, 20);
    // And a cancel there ends the scan.
    int left = 5;
    o.progress = [&left](const progress_info &) { return --left > 0; };
    try {
        detail::banded_scan(x.data(), y.data(), n, 4, o, 0, 1000);
        ADD_FAILURE() << "not cancelled";
    } catch (const error &e) {
        EXPECT_EQ(e.kind, error_kind::cancelled);
    }
}

}  // namespace
