// The fast engine held against the reference counts: every path the CPU
// offers, several thread counts, threads of the call's own and a pool that
// outlives the call, awkward lengths and awkward values, replicates gathered
// from the source and remade from a fit and residuals, with conditioning
// series and without.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "print_counts.h"
#include "stats/bootstrap.h"
#include "stats/engine/engine.h"
#include "stats/random.h"
#include "stats/statistic.h"

using namespace npgc;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// A small deterministic source of test values, independent of the tool's
// own generator.
struct test_values {
    std::uint64_t state;
    double uniform() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
    double normal() {
        // Sum of uniforms: shape does not matter, only a spread of values.
        double s = 0;
        for (int k = 0; k < 6; ++k) s += uniform();
        return s - 3.0;
    }
};

enum value_kind {
    NORMAL,       // continuous values
    DISCRETE,     // few distinct values: many equal and on-threshold distances
    GRID,         // multiples of 1/4: standardized distances land on eps exactly
    WITH_NAN,     // a few NaN values
    WITH_INF,     // a few infinite values
    CONSTANT,     // one value throughout
    HEAVY_TAILS,  // occasional huge values
    CLUSTERS,     // tight clusters, further apart than the threshold: intervals jump
};

std::vector<double> make_series(value_kind kind, int n, test_values *g) {
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i) {
        switch (kind) {
            case NORMAL: v[i] = g->normal(); break;
            case DISCRETE: v[i] = static_cast<int>(g->uniform() * 4); break;
            case GRID: v[i] = static_cast<int>(g->uniform() * 9) * 0.25; break;
            case WITH_NAN: v[i] = g->uniform() < 0.05 ? NaN : g->normal(); break;
            case WITH_INF: v[i] = g->uniform() < 0.05 ? (g->uniform() < 0.5 ? INF : -INF) : g->normal(); break;
            case CONSTANT: v[i] = 1.77; break;
            case HEAVY_TAILS: v[i] = g->uniform() < 0.03 ? 1e6 * g->normal() : g->normal(); break;
            case CLUSTERS: v[i] = 10.0 * static_cast<int>(g->uniform() * 3) + 0.01 * g->uniform(); break;
        }
    }
    return v;
}

// Positions of replicates 0..replicates-1, as the scan makes them: row 0 the
// identity, the others drawn by the resampler from seed.
std::vector<int> replicate_rows(int n, int replicates, std::uint32_t seed) {
    std::vector<int> positions(static_cast<std::size_t>(replicates) * n);
    for (int s = 0; s < n; ++s) positions[s] = s;
    random_state rng;
    seed_random(&rng, static_cast<std::int32_t>(seed));
    for (int r = 1; r < replicates; ++r) replicate_positions(&rng, n, positions.data() + r * n);
    return positions;
}

// The reference: the engine's plain path.
pair_counts reference(const std::vector<double> &target, const std::vector<double> &source,
                      const int *positions, int n, int m, double eps, const conditioning &z = {}) {
    std::vector<double> work((2 + static_cast<std::size_t>(z.count)) * n);
    return plain_replicate_counts(target.data(), source.data(), n, m, eps, positions, work.data(), z);
}

// Conditioning series as the engine takes them: pointers to the values of
// each, and their lags.
struct condition_set {
    std::vector<std::vector<double>> series;
    std::vector<const double *> pointers;
    explicit condition_set(std::vector<std::vector<double>> values) : series(std::move(values)) {
        for (const auto &z : series) pointers.push_back(z.data());
    }
    conditioning with_lags(int lags) const {
        return conditioning{pointers.data(), static_cast<int>(pointers.size()), lags};
    }
};

// One way of running the engine: a path, a thread count, and where the
// threads come from.
struct engine_run {
    engine_path path;
    int threads;  // 0: as many as the work keeps busy
    bool pool;    // a pool and a workspace that outlive the call, as the scan's
};

std::ostream &operator<<(std::ostream &os, const engine_run &run) {
    return os << "path " << run.path << ", threads " << run.threads
              << (run.pool ? ", on a pool" : ", own threads");
}

// Every path the CPU offers with every thread count given, on threads of the
// call's own and, with pools, on a pool started beforehand.
std::vector<engine_run> engine_runs(std::initializer_list<int> thread_counts, bool pools = true) {
    std::vector<engine_path> paths{ENGINE_PORTABLE};
    if (engine_path_available(ENGINE_AVX2)) paths.push_back(ENGINE_AVX2);
    std::vector<engine_run> runs;
    for (engine_path path : paths)
        for (int threads : thread_counts) {
            runs.push_back({path, threads, false});
            if (pools) runs.push_back({path, threads, true});
        }
    return runs;
}

// The engine's counts of every replicate under run. On a pool the call is
// made twice with the same pool and a workspace of the caller's, and both
// must agree: nothing of one call may stay behind for the next.
// With fit and residual, replicates from remade_from on are remade from them.
std::vector<pair_counts> engine_counts(const engine_run &run, const std::vector<double> &target,
                                       const std::vector<double> &source, int n, int m, double eps,
                                       const std::vector<int> &positions, const double *fit = nullptr,
                                       const double *residual = nullptr, int remade_from = 0,
                                       const conditioning &z = {}) {
    const int replicates = static_cast<int>(positions.size() / n);
    std::vector<pair_counts> got(replicates);
    engine_options options;
    options.path = run.path;
    options.threads = run.threads;
    options.fit = fit;
    options.residual = residual;
    options.remade_from = remade_from;
    options.conditions = z;
    if (!run.pool) {
        EXPECT_TRUE(replicate_counts(target.data(), source.data(), n, m, eps, positions.data(),
                                     replicates, got.data(), options));
        return got;
    }
    engine_pool *pool = start_engine_pool(engine_threads(n, replicates, run.threads));
    EXPECT_NE(pool, nullptr);
    const std::size_t bytes = replicate_counts_workspace(n, replicates, engine_pool_threads(pool));
    char *workspace = obtain_memory(bytes);
    EXPECT_NE(workspace, nullptr);
    // Written, but not zero: the counts may not depend on what a workspace
    // held before.
    std::memset(workspace, 0xA5, bytes);
    options.pool = pool;
    options.workspace = workspace;
    options.workspace_bytes = bytes;
    std::vector<pair_counts> again(replicates);
    EXPECT_TRUE(replicate_counts(target.data(), source.data(), n, m, eps, positions.data(),
                                 replicates, got.data(), options));
    EXPECT_TRUE(replicate_counts(target.data(), source.data(), n, m, eps, positions.data(),
                                 replicates, again.data(), options));
    EXPECT_EQ(again, got) << "second call on the same pool";
    release_memory(workspace, bytes);
    stop_engine_pool(pool);
    return got;
}

void expect_same_counts(const std::vector<double> &target, const std::vector<double> &source,
                        int n, int m, double eps, int replicates, std::uint32_t seed,
                        const char *what) {
    const std::vector<int> positions = replicate_rows(n, replicates, seed);
    std::vector<pair_counts> expected(replicates);
    for (int r = 0; r < replicates; ++r)
        expected[r] = reference(target, source, positions.data() + r * n, n, m, eps);
    for (const engine_run &run : engine_runs({1, 3})) {
        const std::vector<pair_counts> got = engine_counts(run, target, source, n, m, eps, positions);
        for (int r = 0; r < replicates; ++r)
            EXPECT_EQ(got[r], expected[r]) << what << " n=" << n << " m=" << m << " eps=" << eps
                                           << ", " << run << ", replicate " << r;
    }
}

// Lengths around word and vector edges, and a few longer ones.
const int LENGTHS[] = {2, 3, 6, 7, 16, 17, 31, 33, 63, 64, 65, 66, 69, 70, 127, 128, 129, 200, 257, 300};

TEST(Engine, MatchesReferenceOnContinuousValues) {
    test_values g{1};
    for (int n : LENGTHS) {
        const auto target = make_series(NORMAL, n, &g);
        const auto source = make_series(NORMAL, n, &g);
        for (int m = 1; m <= 5; ++m) expect_same_counts(target, source, n, m, 1.0, 4, n * 7 + m, "normal");
    }
}

// A lag counted in chunks with its target masks kept between the calls:
// every chunk's counts are the reference's, on every path, on pools of 1
// and 3 threads, for windows of the specialized and the general tile loop,
// at lengths of one tile and of many; and a lag's masks made anew (made
// cleared) serve a new lag. Words past what the masks need are never
// touched (the guard word stays).
TEST(Engine, KeptTargetMasksGiveTheReferencesCounts) {
    test_values g{5};
    for (int n : {7, 65, 300, 1100}) {
        const auto target = make_series(NORMAL, n, &g), grid = make_series(GRID, n, &g);
        const auto source = make_series(NORMAL, n, &g);
        const int replicates = 9;
        const std::vector<int> positions = replicate_rows(n, replicates, 77u + n);
        for (const engine_run &run : engine_runs({1, 3}, false)) {
            engine_pool *pool = start_engine_pool(run.threads);
            ASSERT_NE(pool, nullptr);
            const std::size_t words = target_mask_words(n);
            std::vector<std::uint64_t> kept(words + 1 + 8, 0);
            // 64-byte aligned within the vector.
            std::uint64_t *aligned = kept.data();
            while (reinterpret_cast<std::uintptr_t>(aligned) % 64 != 0) ++aligned;
            aligned[words] = 0x5a5a5a5a5a5a5a5aull;
            kept_masks masks;
            masks.words = aligned;
            for (int m : {1, 5, 6, 63}) {
                if (m > n - 2) continue;
                for (const auto *t : {&target, &grid}) {
                    std::vector<pair_counts> expected(replicates);
                    for (int r = 0; r < replicates; ++r)
                        expected[r] = reference(*t, source, positions.data() + r * n, n, m, 1.0);
                    masks.made = false;
                    engine_options options;
                    options.pool = pool;
                    options.path = run.path;
                    options.masks = &masks;
                    // Chunks of 1, 3 and 5 rows.
                    for (int first = 0, rows = 1; first < replicates; first += rows, rows += 2) {
                        const int count = std::min(rows, replicates - first);
                        std::vector<pair_counts> got(count);
                        ASSERT_TRUE(replicate_counts(t->data(), source.data(), n, m, 1.0,
                                                     positions.data() + static_cast<std::size_t>(first) * n,
                                                     count, got.data(), options));
                        EXPECT_TRUE(masks.made);
                        for (int r = 0; r < count; ++r)
                            EXPECT_EQ(got[r], expected[first + r]) << "n=" << n << " m=" << m << ", " << run
                                                                   << ", replicate " << first + r;
                    }
                }
            }
            EXPECT_EQ(aligned[words], 0x5a5a5a5a5a5a5a5aull) << "n=" << n;
            stop_engine_pool(pool);
        }
    }
}

TEST(Engine, MatchesReferenceOnAwkwardValues) {
    struct pairing {
        value_kind target, source;
        const char *what;
    };
    const pairing pairings[] = {
        {DISCRETE, DISCRETE, "discrete"}, {GRID, GRID, "grid"},
        {GRID, NORMAL, "grid target"},    {NORMAL, WITH_NAN, "nan source"},
        {WITH_NAN, NORMAL, "nan target"}, {WITH_INF, WITH_INF, "infinities"},
        {CONSTANT, NORMAL, "constant target"}, {NORMAL, CONSTANT, "constant source"},
        {HEAVY_TAILS, HEAVY_TAILS, "heavy tails"}, {CLUSTERS, CLUSTERS, "clusters"},
        {CLUSTERS, NORMAL, "clustered target"},
    };
    test_values g{2};
    for (const auto &p : pairings) {
        for (int n : {7, 40, 65, 130}) {
            const auto target = make_series(p.target, n, &g);
            const auto source = make_series(p.source, n, &g);
            for (int m = 1; m <= 5; ++m) expect_same_counts(target, source, n, m, 1.0, 5, n + m, p.what);
        }
    }
}

TEST(Engine, MatchesReferenceForOtherThresholds) {
    test_values g{3};
    const int n = 90;
    const auto target = make_series(GRID, n, &g);
    const auto source = make_series(NORMAL, n, &g);
    for (double eps : {0.0, -0.0, 0.25, 0.5, 2.0, 1e300, -1.0, NaN, INF})
        for (int m : {0, 1, 3}) expect_same_counts(target, source, n, m, eps, 3, 11, "threshold");
}

TEST(Engine, LargestLagLeavesNoPairOrOne) {
    test_values g{4};
    for (int n : {2, 3, 6, 7}) {
        const auto target = make_series(NORMAL, n, &g);
        const auto source = make_series(NORMAL, n, &g);
        for (int m = 0; m <= n - 1 && m <= 5; ++m)
            expect_same_counts(target, source, n, m, 1.0, 3, 5, "short");
    }
}

// Lengths at which a window of 1 to 5 is cut into more tiles than a window
// of 0, the last tenth of the rows going into smaller tiles.
TEST(Engine, MatchesReferenceWhereTheTilingChanges) {
    test_values g{7};
    for (int n : {1052, 1675}) {
        const auto target = make_series(NORMAL, n, &g);
        const auto source = make_series(NORMAL, n, &g);
        for (int m = 1; m <= 5; ++m) expect_same_counts(target, source, n, m, 1.0, 2, n + m, "tiling");
    }
}

// Long rows cross several tiles and every thread; a full-length comparison
// with the reference would be slow, so the paths are held against each other
// and one replicate against the reference.
TEST(Engine, PathsAndThreadCountsAgreeOnLongSeries) {
    test_values g{5};
    const int n = 3001;
    const auto target = make_series(NORMAL, n, &g);
    const auto source = make_series(DISCRETE, n, &g);
    const std::vector<int> positions = replicate_rows(n, 6, 9);
    for (int m : {1, 5}) {
        const std::vector<pair_counts> first =
            engine_counts({ENGINE_PORTABLE, 1, false}, target, source, n, m, 1.0, positions);
        EXPECT_EQ(first[1], reference(target, source, positions.data() + n, n, m, 1.0)) << "m=" << m;
        for (const engine_run &run : engine_runs({0, 2, 7}))
            EXPECT_EQ(engine_counts(run, target, source, n, m, 1.0, positions), first)
                << "m=" << m << ", " << run;
    }
}

// Full-capacity rows fill many tiles; one replicate of each window size is
// held against the reference pair by pair.
TEST(Engine, MatchesReferenceAtFullCapacity) {
    test_values g{6};
    const int n = 10803;  // the dialogue's largest series
    const auto target = make_series(NORMAL, n, &g);
    const auto source = make_series(GRID, n, &g);
    const std::vector<int> positions = replicate_rows(n, 2, 12);
    for (int m = 1; m <= 5; ++m) {
        const pair_counts expected = reference(target, source, positions.data() + n, n, m, 1.0);
        for (const engine_run &run : engine_runs({0}, false))
            EXPECT_EQ(engine_counts(run, target, source, n, m, 1.0, positions)[1], expected)
                << "m=" << m << ", " << run;
    }
}

// Replicates remade from a fit and residuals (the residual null), held
// against the plain path's plain_remade_counts, and the replicates below
// remade_from against plain_replicate_counts, on every path, 1 and 3
// threads, threads of the call's own and a pool.
void expect_same_remade_counts(const std::vector<double> &target, const std::vector<double> &source,
                               const std::vector<double> &fit, const std::vector<double> &residual, int n,
                               int m, double eps, int replicates, int remade_from, std::uint32_t seed,
                               const char *what) {
    const std::vector<int> positions = replicate_rows(n, replicates, seed);
    std::vector<pair_counts> expected(replicates);
    std::vector<double> work(2 * static_cast<std::size_t>(n));
    for (int r = 0; r < replicates; ++r) {
        const int *row = positions.data() + static_cast<std::size_t>(r) * n;
        expected[r] = r >= remade_from
                          ? plain_remade_counts(target.data(), fit.data(), residual.data(), n, m, eps, row, work.data())
                          : reference(target, source, row, n, m, eps);
    }
    for (const engine_run &run : engine_runs({1, 3})) {
        const std::vector<pair_counts> got =
            engine_counts(run, target, source, n, m, eps, positions, fit.data(), residual.data(), remade_from);
        for (int r = 0; r < replicates; ++r)
            EXPECT_EQ(got[r], expected[r]) << what << " n=" << n << " m=" << m << " eps=" << eps << " from "
                                           << remade_from << ", " << run << ", replicate " << r;
    }
}

TEST(Engine, RemadeReplicatesMatchTheReference) {
    test_values g{11};
    for (int n : {2, 7, 17, 64, 65, 129, 300}) {
        const auto target = make_series(NORMAL, n, &g), source = make_series(NORMAL, n, &g);
        const auto fit = make_series(NORMAL, n, &g), residual = make_series(NORMAL, n, &g);
        for (int m = 1; m <= 5 && m <= n - 1; ++m)
            for (int from : {0, 1, 3, 5})
                expect_same_remade_counts(target, source, fit, residual, n, m, 1.0, 5, from, n * 3 + m, "normal");
    }
}

// Remade sources with ties (values of both parts on a grid: the sums tie
// too, and distances land on the threshold), a constant part, NaN and
// infinite parts (the working source then takes the direct comparison),
// heavy tails and clusters, against targets of every kind.
TEST(Engine, RemadeReplicatesMatchTheReferenceOnAwkwardValues) {
    struct pairing {
        value_kind target, fit, residual;
        const char *what;
    };
    const pairing pairings[] = {
        {NORMAL, DISCRETE, DISCRETE, "discrete parts"},
        {GRID, GRID, GRID, "grid"},
        {NORMAL, CONSTANT, NORMAL, "constant fit"},
        {NORMAL, NORMAL, CONSTANT, "constant residuals"},
        {NORMAL, CONSTANT, CONSTANT, "constant source"},
        {NORMAL, NORMAL, WITH_NAN, "nan residuals"},
        {NORMAL, WITH_INF, NORMAL, "infinite fit"},
        {WITH_NAN, NORMAL, NORMAL, "nan target"},
        {HEAVY_TAILS, HEAVY_TAILS, HEAVY_TAILS, "heavy tails"},
        {CLUSTERS, CLUSTERS, NORMAL, "clustered fit"},
        {DISCRETE, NORMAL, CLUSTERS, "clustered residuals"},
    };
    test_values g{12};
    for (const auto &p : pairings) {
        for (int n : {7, 40, 65, 130}) {
            const auto target = make_series(p.target, n, &g), source = make_series(NORMAL, n, &g);
            const auto fit = make_series(p.fit, n, &g), residual = make_series(p.residual, n, &g);
            for (int m = 1; m <= 5; ++m)
                expect_same_remade_counts(target, source, fit, residual, n, m, 1.0, 5, 1, n + m, p.what);
        }
    }
    // Thresholds that make no pair close, and the fit and residuals of a
    // grid under thresholds its distances land on.
    const int n = 90;
    const auto target = make_series(GRID, n, &g), source = make_series(NORMAL, n, &g);
    const auto fit = make_series(GRID, n, &g), residual = make_series(GRID, n, &g);
    for (double eps : {0.0, 0.25, 0.5, 2.0, -1.0, NaN, INF})
        expect_same_remade_counts(target, source, fit, residual, n, 2, eps, 3, 1, 17, "thresholds");
}

// Remade replicates of a lag counted in chunks, its target masks kept
// between the calls (the first chunk holds the observed row, gathered, the
// others only remade rows), and a long series across many tiles and
// threads, paths and thread counts held against each other.
TEST(Engine, RemadeReplicatesInChunksAndOnLongSeries) {
    test_values g{13};
    for (int n : {65, 1100}) {
        const auto target = make_series(NORMAL, n, &g), source = make_series(NORMAL, n, &g);
        const auto fit = make_series(NORMAL, n, &g), residual = make_series(DISCRETE, n, &g);
        const int replicates = 9;
        const std::vector<int> positions = replicate_rows(n, replicates, 5u + n);
        std::vector<pair_counts> expected(replicates);
        std::vector<double> work(2 * static_cast<std::size_t>(n));
        for (int r = 0; r < replicates; ++r) {
            const int *row = positions.data() + static_cast<std::size_t>(r) * n;
            expected[r] = r == 0 ? reference(target, source, row, n, 3, 1.0)
                                 : plain_remade_counts(target.data(), fit.data(), residual.data(), n, 3, 1.0, row,
                                                       work.data());
        }
        for (const engine_run &run : engine_runs({1, 3}, false)) {
            engine_pool *pool = start_engine_pool(run.threads);
            ASSERT_NE(pool, nullptr);
            std::vector<std::uint64_t> kept(target_mask_words(n) + 8, 0);
            std::uint64_t *aligned = kept.data();
            while (reinterpret_cast<std::uintptr_t>(aligned) % 64 != 0) ++aligned;
            kept_masks masks;
            masks.words = aligned;
            engine_options options;
            options.pool = pool;
            options.path = run.path;
            options.masks = &masks;
            options.fit = fit.data();
            options.residual = residual.data();
            for (int first = 0, rows = 1; first < replicates; first += rows, rows += 2) {
                const int count = std::min(rows, replicates - first);
                options.remade_from = first == 0 ? 1 : 0;
                std::vector<pair_counts> got(count);
                ASSERT_TRUE(replicate_counts(target.data(), source.data(), n, 3, 1.0,
                                             positions.data() + static_cast<std::size_t>(first) * n, count,
                                             got.data(), options));
                for (int r = 0; r < count; ++r)
                    EXPECT_EQ(got[r], expected[first + r]) << "n=" << n << ", " << run << ", replicate " << first + r;
            }
            stop_engine_pool(pool);
        }
    }
    const int n = 3001;
    const auto target = make_series(NORMAL, n, &g), source = make_series(NORMAL, n, &g);
    const auto fit = make_series(NORMAL, n, &g), residual = make_series(GRID, n, &g);
    const std::vector<int> positions = replicate_rows(n, 6, 19);
    std::vector<double> work(2 * static_cast<std::size_t>(n));
    const std::vector<pair_counts> first =
        engine_counts({ENGINE_PORTABLE, 1, false}, target, source, n, 5, 1.0, positions, fit.data(), residual.data(), 1);
    EXPECT_EQ(first[2], plain_remade_counts(target.data(), fit.data(), residual.data(), n, 5, 1.0,
                                            positions.data() + 2 * n, work.data()));
    for (const engine_run &run : engine_runs({0, 2, 7}))
        EXPECT_EQ(engine_counts(run, target, source, n, 5, 1.0, positions, fit.data(), residual.data(), 1), first)
            << run;
}

// The work beside the counting (the scan's next draws) runs exactly once in
// every call: on a pool of one thread or several, with threads of the call's
// own, and where there is nothing to count.
TEST(Engine, WorkAlongsideRunsOnceInEveryCall) {
    test_values g{8};
    const int n = 300;
    const auto target = make_series(NORMAL, n, &g);
    const auto source = make_series(NORMAL, n, &g);
    const std::vector<int> positions = replicate_rows(n, 4, 3);
    struct call {
        int m;
        double eps;
        const char *what;
    };
    const call calls[] = {{2, 1.0, "counts"}, {2, NaN, "no pair close"}, {n - 1, 1.0, "no pair"}};
    for (int threads : {1, 4}) {
        engine_pool *pool = start_engine_pool(threads);
        ASSERT_NE(pool, nullptr);
        for (bool on_pool : {false, true}) {
            for (const call &c : calls) {
                int runs = 0;
                engine_options options;
                options.threads = threads;
                options.pool = on_pool ? pool : nullptr;
                options.alongside = {[](void *context) { ++*static_cast<int *>(context); }, &runs};
                std::vector<pair_counts> got(4);
                ASSERT_TRUE(replicate_counts(target.data(), source.data(), n, c.m, c.eps,
                                             positions.data(), 4, got.data(), options));
                EXPECT_EQ(runs, 1) << c.what << ", threads " << threads << (on_pool ? ", pool" : "");
            }
        }
        stop_engine_pool(pool);
    }
}

// A pool always has the calling thread, and a small series is not spread
// over more threads than it keeps busy.
TEST(Engine, ThreadCounts) {
    engine_pool *pool = start_engine_pool(3);
    ASSERT_NE(pool, nullptr);
    EXPECT_GE(engine_pool_threads(pool), 1);
    EXPECT_LE(engine_pool_threads(pool), 3);
    stop_engine_pool(pool);
    engine_pool *alone = start_engine_pool(0);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(engine_pool_threads(alone), 1);
    stop_engine_pool(alone);
    EXPECT_EQ(engine_threads(7, BOOTSTRAP_COUNT, 0), 1);
    EXPECT_EQ(engine_threads(7, BOOTSTRAP_COUNT, 5), 5);
}

// The arena places what it measured: the same arrays, in the same order, on
// 64-byte boundaries, within the bytes it counted.
TEST(Engine, MemoryIsPlacedAndClearedAsPromised) {
    auto lay_out = [](arena *a, int **ints, double **doubles, char **chars) {
        *ints = place<int>(a, 3);
        *doubles = place<double>(a, 17);
        *chars = place<char>(a, 1);
    };
    arena measure;
    int *ints = nullptr;
    double *doubles = nullptr;
    char *chars = nullptr;
    lay_out(&measure, &ints, &doubles, &chars);
    EXPECT_EQ(ints, nullptr);
    EXPECT_EQ(measure.used, 64u + 192u + 64u);
    arena a;
    a.block = obtain_memory(measure.used);
    ASSERT_NE(a.block, nullptr);
    lay_out(&a, &ints, &doubles, &chars);
    EXPECT_EQ(a.used, measure.used);
    EXPECT_EQ(reinterpret_cast<char *>(ints), a.block);
    EXPECT_EQ(reinterpret_cast<char *>(doubles), a.block + 64);
    EXPECT_EQ(chars, a.block + 256);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.block) % 64, 0u);
    release_memory(a.block, measure.used);
    // A block of huge pages' size starts on a huge page, and clear_memory
    // zeroes exactly the bytes it is given, on any number of threads.
    const std::size_t large = std::size_t{5} << 20;
    char *block = obtain_memory(large);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (std::size_t{1} << 21), 0u);
    for (int threads : {1, 3}) {
        engine_pool *pool = start_engine_pool(threads);
        ASSERT_NE(pool, nullptr);
        std::memset(block, 0x5A, large);
        const std::size_t from = 1000, bytes = large - 3000;
        // The side task once, on the calling thread; each task once, anywhere.
        int runs = 0;
        std::atomic<int> task_runs[3] = {0, 0, 0};
        const auto count_run = [](void *context) { ++*static_cast<std::atomic<int> *>(context); };
        const side_task tasks[3] = {{count_run, &task_runs[0]}, {count_run, &task_runs[1]},
                                    {count_run, &task_runs[2]}};
        clear_memory(pool, block + from, bytes,
                     {[](void *context) { ++*static_cast<int *>(context); }, &runs}, tasks, 3);
        EXPECT_EQ(runs, 1);
        for (const auto &t : task_runs) EXPECT_EQ(t.load(), 1) << "threads " << threads;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < large; ++i)
            wrong += block[i] != (i >= from && i < from + bytes ? 0 : 0x5A);
        EXPECT_EQ(wrong, 0u) << "threads " << threads;
        stop_engine_pool(pool);
    }
    release_memory(block, large);
}

// ------------------------------------------------------------ conditioning series

// Every replicate's counts given conditions z, on every path, 1 and 3
// threads, threads of the call's own and a pool, against the plain path.
void expect_same_conditioned_counts(const std::vector<double> &target, const std::vector<double> &source,
                                    const condition_set &z, int lags, int n, int m, double eps, int replicates,
                                    std::uint32_t seed, const std::string &what) {
    const std::vector<int> positions = replicate_rows(n, replicates, seed);
    const conditioning given = z.with_lags(lags);
    std::vector<pair_counts> expected(replicates);
    for (int r = 0; r < replicates; ++r)
        expected[r] = reference(target, source, positions.data() + static_cast<std::size_t>(r) * n, n, m, eps, given);
    for (const engine_run &run : engine_runs({1, 3})) {
        const std::vector<pair_counts> got =
            engine_counts(run, target, source, n, m, eps, positions, nullptr, nullptr, 0, given);
        for (int r = 0; r < replicates; ++r)
            EXPECT_EQ(got[r], expected[r]) << what << " n=" << n << " m=" << m << " K=" << lags << " k="
                                           << z.series.size() << " eps=" << eps << ", " << run << ", replicate " << r;
    }
}

condition_set conditions_of(std::initializer_list<value_kind> kinds, int n, test_values *g) {
    std::vector<std::vector<double>> series;
    for (value_kind kind : kinds) series.push_back(make_series(kind, n, g));
    return condition_set(std::move(series));
}

// One to three conditions, their lags below, at and above the window (the
// pairs then start at t = K, not m), at lengths around word edges; a
// window of 0 too, whose pairs' past is the conditions' alone.
TEST(EngineConditions, MatchTheReference) {
    test_values g{21};
    for (int n : {2, 3, 7, 17, 63, 64, 65, 66, 70, 129, 200}) {
        const auto target = make_series(NORMAL, n, &g), source = make_series(NORMAL, n, &g);
        const condition_set sets[] = {conditions_of({NORMAL}, n, &g), conditions_of({NORMAL, NORMAL}, n, &g),
                                      conditions_of({NORMAL, DISCRETE, NORMAL}, n, &g)};
        for (const condition_set &z : sets)
            for (int m : {0, 1, 2, 5}) {
                if (m > n - 1) continue;
                for (int lags : {0, 1, 3, m + 2, 7})
                    expect_same_conditioned_counts(target, source, z, lags, n, m, 1.0, 4, n * 5 + m, "normal");
            }
    }
}

// Conditions with ties, values on the threshold, NaN and infinite values
// (those take the direct comparison, and a NaN difference never makes a
// pair far), a constant one (NaN throughout once standardized), heavy tails
// and clusters, beside targets and sources of other kinds.
TEST(EngineConditions, MatchTheReferenceOnAwkwardValues) {
    struct pairing {
        value_kind target, source;
        std::initializer_list<value_kind> conditions;
        const char *what;
    };
    const pairing pairings[] = {
        {NORMAL, NORMAL, {DISCRETE}, "discrete"},
        {GRID, GRID, {GRID, GRID}, "grid"},
        {NORMAL, NORMAL, {WITH_NAN}, "nan condition"},
        {NORMAL, GRID, {NORMAL, WITH_NAN, GRID}, "nan among three"},
        {NORMAL, NORMAL, {WITH_INF}, "infinite condition"},
        {NORMAL, NORMAL, {CONSTANT}, "constant condition"},
        {NORMAL, NORMAL, {HEAVY_TAILS, CLUSTERS}, "heavy tails, clusters"},
        {WITH_NAN, NORMAL, {NORMAL}, "nan target"},
        {NORMAL, WITH_INF, {GRID}, "infinite source"},
        {CLUSTERS, CLUSTERS, {CLUSTERS, DISCRETE, GRID}, "clusters"},
    };
    test_values g{22};
    for (const auto &p : pairings)
        for (int n : {7, 40, 65, 130}) {
            const auto target = make_series(p.target, n, &g), source = make_series(p.source, n, &g);
            const condition_set z = conditions_of(p.conditions, n, &g);
            for (int m : {1, 3})
                for (int lags : {1, 3, 5})
                    expect_same_conditioned_counts(target, source, z, lags, n, m, 1.0, 4, n + 7 * m + lags, p.what);
        }
}

// Thresholds the grid's distances land on, and those that make no pair
// close.
TEST(EngineConditions, MatchTheReferenceForOtherThresholds) {
    test_values g{23};
    const int n = 90;
    const auto target = make_series(GRID, n, &g), source = make_series(GRID, n, &g);
    const condition_set z = conditions_of({GRID, GRID}, n, &g);
    for (double eps : {0.0, -0.0, 0.25, 0.5, 2.0, 1e300, -1.0, NaN, INF})
        for (int lags : {1, 4}) expect_same_conditioned_counts(target, source, z, lags, n, 2, eps, 3, 13, "threshold");
}

// The longest condition lags: the first pair at t = 63, up to 63 positions
// before the target's window (the rows' view starts before the series), the
// pairs before it cleared within the first word; and the reverse, a window
// of 63 with conditions over 1 past value.
TEST(EngineConditions, LongestLagsAtWordEdges) {
    test_values g{24};
    for (int n : {64, 65, 66, 100, 127, 128, 129, 200, 300}) {
        const auto target = make_series(NORMAL, n, &g), source = make_series(GRID, n, &g);
        const condition_set z = conditions_of({NORMAL, GRID}, n, &g);
        for (int m : {0, 1, 5, 62, 63}) {
            if (m > n - 1) continue;
            for (int lags : {1, 62, 63})
                expect_same_conditioned_counts(target, source, z, lags, n, m, 1.0, 3, n + m, "longest lags");
        }
    }
}

// A lag counted in chunks, its masks (the conditions folded in) kept
// between the calls: only the first call prepares the conditions, and every
// chunk's counts are the reference's; then the same masks, made anew for
// other conditions, serve a new lag.
TEST(EngineConditions, KeptMasksHoldTheConditions) {
    test_values g{25};
    for (int n : {65, 300, 1100}) {
        const auto target = make_series(NORMAL, n, &g), source = make_series(NORMAL, n, &g);
        const condition_set one = conditions_of({NORMAL}, n, &g);
        const condition_set three = conditions_of({GRID, NORMAL, DISCRETE}, n, &g);
        const int replicates = 9;
        const std::vector<int> positions = replicate_rows(n, replicates, 31u + n);
        for (const engine_run &run : engine_runs({1, 3}, false)) {
            engine_pool *pool = start_engine_pool(run.threads);
            ASSERT_NE(pool, nullptr);
            std::vector<std::uint64_t> kept(target_mask_words(n) + 8, 0);
            std::uint64_t *aligned = kept.data();
            while (reinterpret_cast<std::uintptr_t>(aligned) % 64 != 0) ++aligned;
            kept_masks masks;
            masks.words = aligned;
            for (const condition_set *z : {&one, &three}) {
                for (int m : {2, 6}) {
                    const conditioning given = z->with_lags(m + 1);
                    std::vector<pair_counts> expected(replicates);
                    for (int r = 0; r < replicates; ++r)
                        expected[r] = reference(target, source, positions.data() + static_cast<std::size_t>(r) * n,
                                                n, m, 1.0, given);
                    masks.made = false;
                    engine_options options;
                    options.pool = pool;
                    options.path = run.path;
                    options.masks = &masks;
                    options.conditions = given;
                    for (int first = 0, rows = 1; first < replicates; first += rows, rows += 2) {
                        const int count = std::min(rows, replicates - first);
                        std::vector<pair_counts> got(count);
                        ASSERT_TRUE(replicate_counts(target.data(), source.data(), n, m, 1.0,
                                                     positions.data() + static_cast<std::size_t>(first) * n, count,
                                                     got.data(), options));
                        for (int r = 0; r < count; ++r)
                            EXPECT_EQ(got[r], expected[first + r])
                                << "n=" << n << " m=" << m << " k=" << z->series.size() << ", " << run
                                << ", replicate " << first + r;
                    }
                }
            }
            stop_engine_pool(pool);
        }
    }
}

// Ranks given for the conditions (as the scan gives them) and ranks the
// engine makes give the same counts; so do remade replicates (the residual
// null) given conditions, against plain_remade_counts.
TEST(EngineConditions, GivenRanksAndRemadeReplicates) {
    test_values g{26};
    for (int n : {17, 65, 300}) {
        const auto target = make_series(NORMAL, n, &g), source = make_series(NORMAL, n, &g);
        const auto fit = make_series(NORMAL, n, &g), residual = make_series(DISCRETE, n, &g);
        const condition_set z = conditions_of({NORMAL, GRID, WITH_NAN}, n, &g);
        std::vector<std::vector<int>> ranks(3, std::vector<int>(n));
        std::vector<int> order(n);
        std::vector<const int *> rank_pointers;
        for (int j = 0; j < 3; ++j) {
            value_ranks(z.series[j].data(), n, ranks[j].data(), order.data());
            rank_pointers.push_back(ranks[j].data());
        }
        const int replicates = 5, m = 3;
        const conditioning given = z.with_lags(4);
        const std::vector<int> positions = replicate_rows(n, replicates, 41u + n);
        std::vector<pair_counts> gathered(replicates), remade(replicates);
        std::vector<double> work(5 * static_cast<std::size_t>(n));
        for (int r = 0; r < replicates; ++r) {
            const int *row = positions.data() + static_cast<std::size_t>(r) * n;
            gathered[r] = reference(target, source, row, n, m, 1.0, given);
            remade[r] = r == 0 ? gathered[0]
                               : plain_remade_counts(target.data(), fit.data(), residual.data(), n, m, 1.0, row,
                                                     work.data(), given);
        }
        for (const engine_run &run : engine_runs({1, 3}, false)) {
            engine_options options;
            options.path = run.path;
            options.threads = run.threads;
            options.conditions = given;
            options.condition_ranks = rank_pointers.data();
            std::vector<pair_counts> got(replicates);
            ASSERT_TRUE(replicate_counts(target.data(), source.data(), n, m, 1.0, positions.data(), replicates,
                                         got.data(), options));
            EXPECT_EQ(got, gathered) << "n=" << n << ", given ranks, " << run;
        }
        for (const engine_run &run : engine_runs({1, 3})) {
            EXPECT_EQ(engine_counts(run, target, source, n, m, 1.0, positions, fit.data(), residual.data(), 1, given),
                      remade)
                << "n=" << n << ", remade, " << run;
        }
    }
}

// Long rows across many tiles and threads: paths and thread counts agree
// given conditions, and one replicate agrees with the reference.
TEST(EngineConditions, PathsAndThreadCountsAgreeOnLongSeries) {
    test_values g{27};
    const int n = 3001;
    const auto target = make_series(NORMAL, n, &g), source = make_series(DISCRETE, n, &g);
    const condition_set z = conditions_of({NORMAL, GRID, NORMAL}, n, &g);
    const std::vector<int> positions = replicate_rows(n, 6, 17);
    for (int m : {1, 5}) {
        const conditioning given = z.with_lags(m == 1 ? 3 : 5);
        const std::vector<pair_counts> first = engine_counts({ENGINE_PORTABLE, 1, false}, target, source, n, m, 1.0,
                                                             positions, nullptr, nullptr, 0, given);
        EXPECT_EQ(first[1], reference(target, source, positions.data() + n, n, m, 1.0, given)) << "m=" << m;
        for (const engine_run &run : engine_runs({0, 2, 7}))
            EXPECT_EQ(engine_counts(run, target, source, n, m, 1.0, positions, nullptr, nullptr, 0, given), first)
                << "m=" << m << ", " << run;
    }
}

// What the statistic promises, in the engine's counts: a condition equal
// to the target over its own window changes nothing; one equal to the
// source over its window makes the observed row's c1 = c3 and c2 = c4; the
// order of the conditions changes nothing.
TEST(EngineConditions, TargetSourceAndOrderProperties) {
    test_values g{28};
    for (int n : {40, 130}) {
        const auto target = make_series(NORMAL, n, &g), source = make_series(GRID, n, &g);
        const auto a = make_series(NORMAL, n, &g), b = make_series(DISCRETE, n, &g), c = make_series(WITH_NAN, n, &g);
        const std::vector<int> positions = replicate_rows(n, 5, 3u + n);
        for (int m : {1, 4}) {
            const engine_run run{ENGINE_AUTO, 3, true};
            const std::vector<pair_counts> plain = engine_counts(run, target, source, n, m, 1.0, positions);
            const condition_set as_target(std::vector<std::vector<double>>{target});
            EXPECT_EQ(engine_counts(run, target, source, n, m, 1.0, positions, nullptr, nullptr, 0,
                                    as_target.with_lags(m)),
                      plain)
                << "n=" << n << " m=" << m;
            const condition_set as_source(std::vector<std::vector<double>>{source});
            const pair_counts observed = engine_counts(run, target, source, n, m, 2.0, positions, nullptr, nullptr,
                                                       0, as_source.with_lags(m))[0];
            EXPECT_EQ(observed.c1, observed.c3) << "n=" << n << " m=" << m;
            EXPECT_EQ(observed.c2, observed.c4) << "n=" << n << " m=" << m;
            EXPECT_GT(observed.c4, 0) << "n=" << n << " m=" << m;
            const condition_set abc(std::vector<std::vector<double>>{a, b, c}),
                cab(std::vector<std::vector<double>>{c, a, b}), bca(std::vector<std::vector<double>>{b, c, a});
            const std::vector<pair_counts> first =
                engine_counts(run, target, source, n, m, 1.0, positions, nullptr, nullptr, 0, abc.with_lags(2));
            for (const condition_set *other : {&cab, &bca})
                EXPECT_EQ(engine_counts(run, target, source, n, m, 1.0, positions, nullptr, nullptr, 0,
                                        other->with_lags(2)),
                          first)
                    << "n=" << n << " m=" << m;
        }
    }
}

}  // namespace
