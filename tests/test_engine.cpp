// The fast engine held against the reference counts: every path the CPU
// offers, several thread counts, awkward lengths and awkward values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "stats/bootstrap.h"
#include "stats/engine/engine.h"
#include "stats/random.h"
#include "stats/statistic.h"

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
        }
    }
    return v;
}

// The reference: standardize copies, then count every pair.
pair_counts reference(const std::vector<double> &target, const std::vector<double> &source,
                      const int *positions, int n, int m, double eps) {
    std::vector<double> t(target), s(n);
    for (int i = 0; i < n; ++i) s[i] = source[positions[i]];
    standardize(t.data(), n);
    standardize(s.data(), n);
    return causality_counts(t.data(), s.data(), n, m, m, eps);
}

std::vector<engine_path> paths() {
    std::vector<engine_path> p{ENGINE_PORTABLE};
    if (engine_path_available(ENGINE_AVX2)) p.push_back(ENGINE_AVX2);
    return p;
}

void expect_same_counts(const std::vector<double> &target, const std::vector<double> &source,
                        int n, int m, double eps, int replicates, std::uint32_t seed,
                        const char *what) {
    std::vector<int> positions(static_cast<std::size_t>(replicates) * n);
    for (int s = 0; s < n; ++s) positions[s] = s;
    random_state rng;
    seed_random(&rng, static_cast<std::int32_t>(seed));
    for (int r = 1; r < replicates; ++r) replicate_positions(&rng, n, positions.data() + r * n);

    std::vector<pair_counts> expected(replicates);
    for (int r = 0; r < replicates; ++r)
        expected[r] = reference(target, source, positions.data() + r * n, n, m, eps);

    for (engine_path path : paths()) {
        for (int threads : {1, 3}) {
            std::vector<pair_counts> got(replicates);
            engine_options options;
            options.threads = threads;
            options.path = path;
            ASSERT_TRUE(replicate_counts(target.data(), source.data(), n, m, eps,
                                         positions.data(), replicates, got.data(), options));
            for (int r = 0; r < replicates; ++r) {
                SCOPED_TRACE(testing::Message() << what << " n=" << n << " m=" << m << " eps=" << eps
                                                << " path=" << path << " threads=" << threads
                                                << " replicate=" << r);
                EXPECT_EQ(got[r].c1, expected[r].c1);
                EXPECT_EQ(got[r].c2, expected[r].c2);
                EXPECT_EQ(got[r].c3, expected[r].c3);
                EXPECT_EQ(got[r].c4, expected[r].c4);
            }
        }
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
        {HEAVY_TAILS, HEAVY_TAILS, "heavy tails"},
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
    const int replicates = 6;
    std::vector<int> positions(replicates * n);
    for (int s = 0; s < n; ++s) positions[s] = s;
    random_state rng;
    seed_random(&rng, 9);
    for (int r = 1; r < replicates; ++r) replicate_positions(&rng, n, positions.data() + r * n);
    for (int m : {1, 5}) {
        std::vector<pair_counts> first(replicates);
        engine_options portable;
        portable.threads = 1;
        portable.path = ENGINE_PORTABLE;
        ASSERT_TRUE(replicate_counts(target.data(), source.data(), n, m, 1.0, positions.data(),
                                     replicates, first.data(), portable));
        const pair_counts expected = reference(target, source, positions.data() + n, n, m, 1.0);
        EXPECT_EQ(first[1].c1, expected.c1);
        EXPECT_EQ(first[1].c2, expected.c2);
        EXPECT_EQ(first[1].c3, expected.c3);
        EXPECT_EQ(first[1].c4, expected.c4);
        for (engine_path path : paths()) {
            for (int threads : {0, 2, 7}) {
                std::vector<pair_counts> got(replicates);
                engine_options options;
                options.threads = threads;
                options.path = path;
                ASSERT_TRUE(replicate_counts(target.data(), source.data(), n, m, 1.0,
                                             positions.data(), replicates, got.data(), options));
                for (int r = 0; r < replicates; ++r) {
                    EXPECT_EQ(got[r].c1, first[r].c1) << "m=" << m << " r=" << r;
                    EXPECT_EQ(got[r].c2, first[r].c2) << "m=" << m << " r=" << r;
                    EXPECT_EQ(got[r].c4, first[r].c4) << "m=" << m << " r=" << r;
                }
            }
        }
    }
}

// Full-capacity rows fill many tiles; one replicate of each window size is
// held against the reference pair by pair.
TEST(Engine, MatchesReferenceAtFullCapacity) {
    test_values g{6};
    const int n = SERIES_CAPACITY;
    const auto target = make_series(NORMAL, n, &g);
    const auto source = make_series(GRID, n, &g);
    std::vector<int> positions(2 * n);
    for (int s = 0; s < n; ++s) positions[s] = s;
    random_state rng;
    seed_random(&rng, 12);
    replicate_positions(&rng, n, positions.data() + n);
    for (int m = 1; m <= 5; ++m) {
        const pair_counts expected = reference(target, source, positions.data() + n, n, m, 1.0);
        for (engine_path path : paths()) {
            std::vector<pair_counts> got(2);
            engine_options options;
            options.path = path;
            ASSERT_TRUE(replicate_counts(target.data(), source.data(), n, m, 1.0, positions.data(), 2,
                                         got.data(), options));
            EXPECT_EQ(got[1].c1, expected.c1) << "m=" << m << " path=" << path;
            EXPECT_EQ(got[1].c2, expected.c2) << "m=" << m << " path=" << path;
            EXPECT_EQ(got[1].c3, expected.c3) << "m=" << m << " path=" << path;
            EXPECT_EQ(got[1].c4, expected.c4) << "m=" << m << " path=" << path;
        }
    }
}

}  // namespace
