// The statistical kernels on worked examples: standardization, the four pair
// counts, the resampler's positions and draws, the p-value rule, the residual
// null's regression, and the number and order of draws in a whole scan.
//
// Expected values are hand calculations unless a comment says otherwise. Draws
// are counted by replaying the generator: random_state is one 32-bit state, so
// the number of draws between two states is the number of generator steps
// from one to the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "library/scan_core.h"
#include "print_counts.h"
#include "stats/bootstrap.h"
#include "stats/random.h"
#include "stats/regression.h"
#include "stats/statistic.h"

using namespace npgc;

namespace {

const double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Number of rand15() steps that lead from `from` to `to` (at most `limit`),
// or -1 if `to` is not reached.
long draws_between(random_state from, random_state to, long limit = 1L << 22) {
    for (long i = 0; i <= limit; ++i) {
        if (from.state == to.state) return i;
        rand15(&from);
    }
    return -1;
}

random_state seeded(int seed) {
    random_state rng;
    seed_random(&rng, seed);
    return rng;
}

// A state whose next output is 32767, so that uniform01() gives exactly 1.0
// and an index draw with k gives k. Found by walking the stream of seed 1.
random_state state_before_top_output() {
    random_state rng = seeded(1);
    for (;;) {
        random_state probe = rng;
        if (rand15(&probe) == 32767) return rng;
        rand15(&rng);
    }
}

// Bitwise equality that treats two NaNs as equal and tells -0.0 from 0.0.
bool same_double(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

// ---------------------------------------------------------------- standardize

struct standardize_case {
    const char *name;
    std::vector<double> input;
    std::vector<double> expected;
};

TEST(Standardize, WorkedExamples) {
    const standardize_case cases[] = {
        // mean 2.5, population variance 1.25: (v - 2.5) / sqrt(1.25), rounded.
        {"1 2 3 4", {1, 2, 3, 4},
         {-1.3416407864998738, -0.4472135954999579, 0.4472135954999579, 1.3416407864998738}},
        // variance exactly 0: 0/0 for every value.
        {"ten 5s", std::vector<double>(10, 5.0), std::vector<double>(10, NaN)},
        // The sum rounds up, so the mean is 1.7700000000000002, one unit above
        // each value, while the variance comes out exactly 0: a tiny negative
        // number over a zero deviation.
        {"three 1.77", {1.77, 1.77, 1.77}, {-INF, -INF, -INF}},
        // The variance rounds to a tiny positive number and v - mean is 0.
        {"three 0.03", {0.03, 0.03, 0.03}, {0.0, 0.0, 0.0}},
        // The sum of squares loses its last unit, so the variance is exactly 0.
        {"1e8, 1e8+1", {100000000, 100000001}, {-INF, INF}},
    };
    for (const auto &c : cases) {
        std::vector<double> v = c.input;
        standardize(v.data(), static_cast<int>(v.size()));
        for (std::size_t i = 0; i < v.size(); ++i)
            EXPECT_TRUE(same_double(v[i], c.expected[i]))
                << c.name << " [" << i << "]: got " << v[i] << ", want " << c.expected[i];
    }
}

TEST(Standardize, TouchesOnlyTheFirstNValues) {
    double v[5] = {1, 2, 3, 4, 99};
    standardize(v, 4);
    EXPECT_EQ(v[4], 99.0);
}

// Which series standardize to a usable scale. The two-pass figures were
// worked out apart from the code, in double arithmetic, in index order.
TEST(Standardize, UsableScaleTable) {
    std::vector<double> offset_2_20, offset_1e8, tiny, small, ticks;
    for (int i = 0; i < 1000; ++i) {
        const double wave = ((i * 37) % 101 - 50) / 5000.0;  // spread about 0.006
        offset_2_20.push_back(1048576.0 + wave);
        offset_1e8.push_back(1e8 + wave * 100);
        tiny.push_back(wave * 1e-168);
        small.push_back(wave * 1e-158);
        ticks.push_back(50000.0 + (i * 37 % 11));
    }
    struct {
        const char *name;
        std::vector<double> values;
        bool usable;
    } cases[] = {
        {"1 2 3 4", {1, 2, 3, 4}, true},
        {"ten 5s", std::vector<double>(10, 5.0), false},
        {"three 1.77", {1.77, 1.77, 1.77}, false},
        {"three 0.03: a tiny positive one-pass variance", {0.03, 0.03, 0.03}, false},
        {"1e8, 1e8+1: the one-pass variance is exactly 0", {100000000, 100000001}, false},
        {"squares overflow", {1e200, -1e200, 3e200, -2e200}, false},
        {"squares overflow, spread small", {7e153, 7.1e153, 7.2e153, 7.3e153}, false},
        {"offset 2^20 on a spread of 0.006", offset_2_20, false},
        {"offset 1e8 on a spread of 0.6", offset_1e8, false},
        {"values near 1e-170: the squares underflow", tiny, false},
        // Scaled by exact powers of two: both variances are exactly 1.25 x
        // 2^-1022 and 1.25 x 2^-1024, equal, the second below the normal range.
        {"1 2 3 4 times 2^-511", {0x1p-511, 0x2p-511, 0x3p-511, 0x4p-511}, true},
        {"1 2 3 4 times 2^-512: a subnormal variance", {0x1p-512, 0x2p-512, 0x3p-512, 0x4p-512}, false},
        // Both variances come out 3.404e-321, subnormal: they agree, having
        // lost the same digits (the true one is 3.406e-321).
        {"values near 1e-160: subnormal squares that agree", small, false},
        // A mean 5 x 10^4 times the spread: the one-pass error is about 1e-8.
        {"tick prices near 50000", ticks, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(standardizes_exactly(moments_of(c.values.data(), static_cast<int>(c.values.size()))),
                  c.usable)
            << c.name;
}

TEST(Standardize, MomentsAreTheOnesStandardizeUses) {
    const std::vector<double> v = {1, 2, 3, 4};
    const series_moments m = moments_of(v.data(), 4);
    EXPECT_EQ(m.mean, 2.5);
    EXPECT_EQ(m.one_pass_variance, 1.25);
    EXPECT_EQ(m.two_pass_variance, 1.25);
    // 1e8, 1e8+1: the one-pass variance cancels to 0, the two-pass is 0.25.
    const std::vector<double> w = {100000000, 100000001};
    const series_moments mw = moments_of(w.data(), 2);
    EXPECT_EQ(mw.one_pass_variance, 0.0);
    EXPECT_EQ(mw.two_pass_variance, 0.25);
}

// The figures a refusal shows: the true mean and standard deviation, finite
// wherever the true ones are. The expected values are exact, from fractions
// and a 60-digit decimal square root over the doubles (Python's fractions and
// decimal modules); the computed figures must be within 1e-13 standard
// deviations of them, which among subnormals means the nearest double.
TEST(Standardize, TrueMomentsOverTheWholeRange) {
    std::vector<double> small;
    for (int i = 0; i < 1000; ++i) small.push_back(((i * 37) % 101 - 50) / 5000.0 * 1e-158);
    const double MAX = std::numeric_limits<double>::max();
    struct {
        const char *name;
        std::vector<double> values;
        double mean, standard_deviation;
    } cases[] = {
        {"1 2 3 4", {1, 2, 3, 4}, 2.5, 1.1180339887498949},
        {"1 2 3 4 times 2^-600: the squares are 0", {0x1p-600, 0x2p-600, 0x3p-600, 0x4p-600},
         0x2.8p-600, 1.1180339887498949 * 0x1p-600},
        // 1, 2, 3, 6 times the smallest subnormal: mean 3 of them, standard
        // deviation sqrt(3.5) = 1.87, whose nearest double is 2 of them.
        {"subnormal values", {0x1p-1074, 0x2p-1074, 0x3p-1074, 0x6p-1074}, 0x3p-1074, 0x2p-1074},
        {"values near 1e-160: subnormal squares", small, 1.9999999999999995e-164,
         5.8359091836662437e-161},
        {"the sum overflows", {1.7e308, 1.6e308, 1.5e308}, 1.6e308, 8.1649658092772568e+306},
        {"the squares overflow", {1e200, -1e200, 3e200, -2e200, 1e200, 5e200, -4e200},
         4.2857142857142861e+199, 2.8212025225902141e+200},
        {"the largest doubles", {-MAX, MAX}, 0.0, MAX},
        {"one value", {-3.5}, -3.5, 0.0},
        {"zeros", {0.0, -0.0, 0.0}, 0.0, 0.0},
    };
    for (const auto &c : cases) {
        double mean = NaN, sd = NaN;
        true_moments(c.values.data(), static_cast<int>(c.values.size()), &mean, &sd);
        const double within = 1e-13 * c.standard_deviation;
        EXPECT_LE(std::fabs(mean - c.mean), within) << c.name << ": mean " << mean;
        EXPECT_LE(std::fabs(sd - c.standard_deviation), within) << c.name << ": sd " << sd;
    }
    const std::vector<std::vector<double>> not_finite = {{1, NaN, 3}, {INF, 1}, {1, -INF}};
    for (const auto &v : not_finite) {
        double mean = 0, sd = 0;
        true_moments(v.data(), static_cast<int>(v.size()), &mean, &sd);
        EXPECT_TRUE(std::isnan(mean) && std::isnan(sd)) << v[0] << " " << v[1];
    }
}

// Where the plain two-pass figures neither overflow nor underflow, the true
// ones are those figures to the bit, so the messages that showed them stay
// as they were.
TEST(Standardize, TrueMomentsAreThePlainOnesInRange) {
    std::vector<double> offset, ticks, waves;
    for (int i = 0; i < 1000; ++i) {
        offset.push_back(1048576.0 + ((i * 37) % 101 - 50) / 5000.0);
        ticks.push_back(50000.0 + (i * 37 % 11));
        waves.push_back(std::sin(i * 0.7) * 1e-3 + std::cos(i * 0.3) * 1e-5);
    }
    const std::vector<double> cases[] = {
        {1, 2, 3, 4}, {100000000, 100000001}, {7e153, 7.1e153, 7.2e153, 7.3e153}, offset, ticks, waves,
    };
    for (const auto &v : cases) {
        const int n = static_cast<int>(v.size());
        const series_moments m = moments_of(v.data(), n);
        double mean = NaN, sd = NaN;
        true_moments(v.data(), n, &mean, &sd);
        EXPECT_EQ(mean, m.mean) << "n=" << n << ", first " << v[0];
        EXPECT_EQ(sd, std::sqrt(m.two_pass_variance)) << "n=" << n << ", first " << v[0];
    }
}

// ------------------------------------------------------------ pair counts

struct counts_case {
    const char *name;
    std::vector<double> target, source;
    int lag;  // lx = ly
    pair_counts expected;
};

const std::vector<double> T_EX = {0, 0.5, 2, 0.2, 1.4, 0.3};
const std::vector<double> S_EX = {1, 0, 0.5, 3, 0.1, 0.2};

TEST(CausalityCounts, WorkedExamples) {
    const counts_case cases[] = {
        // Pairs 1 <= t < s <= 5 by hand. Pair (1,2) has source distance
        // |S0 - S1| = 1.0 exactly and counts as close: with a strict test c2
        // would be 2.
        {"example lx=ly=1", T_EX, S_EX, 1, {1, 3, 3, 5}},
        {"example lx=ly=2", T_EX, S_EX, 2, {0, 0, 1, 2}},
        // A NaN difference never raises the running maximum, so every target
        // distance stays 0 and all 10 pairs are close on the target.
        {"target all NaN", std::vector<double>(6, NaN), S_EX, 1, {6, 6, 10, 10}},
        // An infinite difference does raise it: only pair (1,2) is close in
        // the past, and its current difference is infinite.
        {"target with +inf", {0, 0, INF, 0}, {0, 0, 0, 0}, 1, {0, 1, 0, 1}},
        // lx = n - 1 leaves no pair at all.
        {"lx = n-1", T_EX, S_EX, 5, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        const int n = static_cast<int>(c.target.size());
        const pair_counts got =
            causality_counts(c.target.data(), c.source.data(), n, c.lag, c.lag, EPSILON);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(CausalityStatistic, FromTheWorkedCounts) {
    const int n = static_cast<int>(T_EX.size());
    // 1/3 - 3/5, each operation rounded to double.
    EXPECT_EQ(causality_statistic(T_EX.data(), S_EX.data(), n, 1, 1, EPSILON),
              -0.26666666666666666);
    // c2 = 0 and c4 = 0 give 0/0, never an infinity.
    EXPECT_TRUE(std::isnan(causality_statistic(T_EX.data(), S_EX.data(), n, 2, 2, EPSILON)));
    EXPECT_TRUE(std::isnan(causality_statistic(T_EX.data(), S_EX.data(), n, 5, 5, EPSILON)));
    const std::vector<double> nan_target(6, NaN);
    EXPECT_EQ(causality_statistic(nan_target.data(), S_EX.data(), n, 1, 1, EPSILON), 0.0);
    // A zero c2 alone is enough for NaN: 0/0 - 1/2.
    EXPECT_TRUE(std::isnan(statistic_from_counts(pair_counts{0, 0, 1, 2})));
}

// Target and source equal: c2 = c4 and c1 = c3, so the statistic is exactly 0,
// or NaN when no pair is close. This is the observed statistic of a run that
// names the same file twice.
TEST(CausalityCounts, TargetEqualToSource) {
    std::vector<double> wave(40);
    for (int i = 0; i < 40; ++i) wave[i] = std::sin(0.7 * i) * 1.3 + 0.01 * i;
    standardize(wave.data(), 40);
    const std::vector<double> *series[] = {&T_EX, &wave};
    for (const auto *v : series) {
        const int n = static_cast<int>(v->size());
        for (int lag = 1; lag <= MAX_LAG && lag <= n - 1; ++lag) {
            const pair_counts c = causality_counts(v->data(), v->data(), n, lag, lag, EPSILON);
            EXPECT_EQ(c.c1, c.c3) << "n=" << n << " lag=" << lag;
            EXPECT_EQ(c.c2, c.c4) << "n=" << n << " lag=" << lag;
            const double s = causality_statistic(v->data(), v->data(), n, lag, lag, EPSILON);
            if (c.c4 == 0)
                EXPECT_TRUE(std::isnan(s));
            else
                EXPECT_TRUE(same_double(s, 0.0)) << "n=" << n << " lag=" << lag << ": " << s;
        }
    }
}

// ------------------------------------------------ pair counts given conditions

// The worked example's pairs by hand (CausalityCounts.WorkedExamples, lag
// 1): c4 (1,2) (1,4) (2,4) (2,5) (3,5); c3 (1,4) (2,4) (3,5); c2 (1,2)
// (2,5) (3,5); c1 (3,5). A condition removes the pairs whose conditions'
// past differs by more than eps.
TEST(ConditionedCounts, WorkedExamples) {
    const std::vector<double> z_spike = {0, 0, 0, 5, 0, 0};   // index 3 far from the rest
    const std::vector<double> z_first = {1.5, 0, 0, 0, 0, 0};  // index 0 far from the rest
    const std::vector<double> z_edge = {0, 0, 0, 1, 0, 0};     // index 3 exactly eps from the rest
    const std::vector<double> z_over = {0, 0, 0, 1.0000000000000002, 0, 0};
    const std::vector<double> z_nan = {0, 0, 0, NaN, 0, 0};
    struct conditioned_case {
        const char *name;
        std::vector<const std::vector<double> *> conditions;
        int lags;
        pair_counts expected;
    } cases[] = {
        // K = 1: t - 1 = 3 or s - 1 = 3 removes (1,4), (2,4), (3,4), (4,5).
        {"spike, K=1", {&z_spike}, 1, {1, 3, 1, 3}},
        // K = 2: pairs from t = 2 on; t - 2 = 0 removes every pair with t = 2,
        // which leaves (3,4), (3,5), (4,5): only (3,5) counts, in all four.
        {"first far, K=2", {&z_first}, 2, {1, 1, 1, 1}},
        // K = 1 and two conditions: z_first removes t = 1, z_spike the
        // pairs above; (2,5) and (3,5) are left.
        {"two conditions, K=1", {&z_spike, &z_first}, 1, {1, 2, 1, 2}},
        {"two conditions in the other order", {&z_first, &z_spike}, 1, {1, 2, 1, 2}},
        // A difference of exactly eps is close; one ulp more is not.
        {"on the threshold", {&z_edge}, 1, {1, 3, 3, 5}},
        {"one ulp over it", {&z_over}, 1, {1, 3, 1, 3}},
        // A NaN difference never raises the distance.
        {"NaN", {&z_nan}, 1, {1, 3, 3, 5}},
        // No past values of the conditions: the unconditioned counts.
        {"K=0", {&z_spike}, 0, {1, 3, 3, 5}},
    };
    const int n = static_cast<int>(T_EX.size());
    for (const auto &c : cases) {
        std::vector<const double *> z;
        for (const auto *v : c.conditions) z.push_back(v->data());
        const conditioning given{z.data(), static_cast<int>(z.size()), c.lags};
        EXPECT_EQ(causality_counts(T_EX.data(), S_EX.data(), n, 1, 1, EPSILON, given), c.expected) << c.name;
    }
}

// The statistic given conditions, pair by pair as defined, with nothing
// shared with the reference: every closeness a flag of its own, "close"
// being that no difference is above eps (a NaN difference is not), and a
// threshold below 0 or NaN making nothing close.
pair_counts brute_force_counts(const std::vector<double> &target, const std::vector<double> &source,
                               const std::vector<std::vector<double>> &conditions, int m, int lags, double eps) {
    const int n = static_cast<int>(target.size());
    const int first = conditions.empty() ? m : std::max(m, lags);
    auto close = [eps](double a, double b) { return eps >= 0 && !(std::fabs(a - b) > eps); };
    pair_counts c;
    for (int t = first; t <= n - 2; ++t) {
        for (int s = t + 1; s <= n - 1; ++s) {
            bool given = eps >= 0;
            for (const auto &z : conditions)
                for (int i = 1; i <= lags; ++i) given = given && close(z[t - i], z[s - i]);
            if (!given) continue;
            bool past = eps >= 0, source_past = eps >= 0;
            for (int i = 1; i <= m; ++i) {
                past = past && close(target[t - i], target[s - i]);
                source_past = source_past && close(source[t - i], source[s - i]);
            }
            const bool now = close(target[t], target[s]);
            c.c4 += past;
            c.c3 += past && now;
            c.c2 += past && source_past;
            c.c1 += past && now && source_past;
        }
    }
    return c;
}

// The brute force against the reference over a table: short series of
// multiples of 1/2 (equal values, and differences on every threshold below
// exactly), runs of one value, NaN values; one to three conditions; the
// condition lags 0 (the lag's own m, as options.condition_lags takes it),
// 1 and 3; windows 1 to 3; thresholds 0, 1/2 (on the grid), 1 and 1.5,
// and ones that make nothing close.
TEST(ConditionedCounts, BruteForceTable) {
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7fff;
    };
    enum kind { GRID, RUNS, WITH_NAN };
    auto series = [&](kind k, int n) {
        std::vector<double> v(n);
        for (int i = 0; i < n; ++i) {
            v[i] = static_cast<int>(next() % 9) * 0.5 - 2.0;
            if (k == RUNS && i > 0 && next() % 3 != 0) v[i] = v[i - 1];
            if (k == WITH_NAN && next() % 6 == 0) v[i] = NaN;
        }
        return v;
    };
    int cases = 0, removed = 0;
    for (int n : {2, 5, 9, 16}) {
        for (kind k : {GRID, RUNS, WITH_NAN}) {
            const std::vector<double> target = series(k, n), source = series(GRID, n);
            std::vector<std::vector<double>> all = {series(k, n), series(RUNS, n), series(WITH_NAN, n)};
            for (int count = 1; count <= 3; ++count) {
                const std::vector<std::vector<double>> conditions(all.begin(), all.begin() + count);
                std::vector<const double *> z;
                for (const auto &v : conditions) z.push_back(v.data());
                for (int m = 1; m <= 3 && m <= n - 1; ++m) {
                    for (int lags : {0, 1, 3}) {
                        const int used = lags == 0 ? m : lags;
                        if (used > n - 1) continue;
                        for (double eps : {0.0, 0.5, 1.0, 1.5, -0.5, NaN}) {
                            const pair_counts want = brute_force_counts(target, source, conditions, m, used, eps);
                            const pair_counts got = causality_counts(
                                target.data(), source.data(), n, m, m, eps,
                                conditioning{z.data(), count, used});
                            EXPECT_EQ(got, want) << "n=" << n << " kind " << k << " k=" << count << " m=" << m
                                                 << " K=" << lags << " eps=" << eps;
                            removed += !(want == brute_force_counts(target, source, {}, m, m, eps));
                            ++cases;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(cases, 1000);
    EXPECT_GT(removed, cases / 4);  // the conditions matter in most cases
}

// With no conditions every count is the reference's without them; a
// condition equal to the target over its own window changes no count; the
// source over its window makes c1 = c3 and c2 = c4, a statistic of 0.
TEST(ConditionedCounts, TargetAndSourceAsConditions) {
    std::vector<double> wave(40), other(40);
    for (int i = 0; i < 40; ++i) {
        wave[i] = std::sin(0.7 * i) * 1.3 + 0.01 * i;
        other[i] = std::cos(1.3 * i) + 0.02 * i;
    }
    standardize(wave.data(), 40);
    standardize(other.data(), 40);
    const double *as_target[] = {wave.data()}, *as_source[] = {other.data()};
    for (int lag = 1; lag <= MAX_LAG; ++lag) {
        const pair_counts plain = causality_counts(wave.data(), other.data(), 40, lag, lag, EPSILON);
        EXPECT_EQ(causality_counts(wave.data(), other.data(), 40, lag, lag, EPSILON, conditioning{}), plain);
        EXPECT_EQ(causality_counts(wave.data(), other.data(), 40, lag, lag, EPSILON, conditioning{as_target, 1, lag}),
                  plain)
            << "lag " << lag;
        const pair_counts c =
            causality_counts(wave.data(), other.data(), 40, lag, lag, EPSILON, conditioning{as_source, 1, lag});
        EXPECT_EQ(c.c1, c.c3) << "lag " << lag;
        EXPECT_EQ(c.c2, c.c4) << "lag " << lag;
        EXPECT_TRUE(same_double(causality_statistic(wave.data(), other.data(), 40, lag, lag, EPSILON,
                                                    conditioning{as_source, 1, lag}),
                                0.0))
            << "lag " << lag;
    }
}

// -------------------------------------------------------------- resampler

struct replicate_case {
    int seed;
    std::vector<int> positions;  // n = 20
    long draws;                  // 1 + n + new blocks
};

std::vector<int> run(int from, int to) {  // from..to inclusive
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

std::vector<int> cat(std::vector<std::vector<int>> parts) {
    std::vector<int> v;
    for (auto &p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

TEST(Resampler, WorkedSeedsWithNTwenty) {
    const replicate_case cases[] = {
        // Initial position 0; steps 0-11 continue to 1..12; step 12 draws 606,
        // a new block at 19; steps 13-19 wrap to 0 and continue to 6.
        {2, cat({run(1, 12), {19}, run(0, 6)}), 22},
        // 1..14, a new block at step 14 starting at 1, then 2..6.
        {1, cat({run(1, 14), {1}, run(2, 6)}), 22},
        // Initial 5; step 1 starts a block whose index draw is 32767, i.e. 20,
        // which wraps to 0; step 19 starts another (outputs 819, 3919) at 2.
        {163210, cat({{6, 0}, run(1, 17), {2}}), 23},
        // The initial draw is 20 itself; the first step wraps it to 0.
        {30091, run(0, 19), 21},
    };
    for (const auto &c : cases) {
        random_state rng = seeded(c.seed);
        int positions[20];
        replicate_positions(&rng, 20, positions);
        EXPECT_EQ(std::vector<int>(positions, positions + 20), c.positions) << "seed " << c.seed;
        EXPECT_EQ(draws_between(seeded(c.seed), rng), c.draws) << "seed " << c.seed;
    }
}

// Every position lies in 0..n-1, and the draws are 1 + n + R with R the
// steps that start a new block: at least the restarts visible in the
// positions (a step that does not continue from its predecessor), at most n.
TEST(Resampler, PositionsInRangeAndDrawsAtLeastOnePlusN) {
    for (int n : {1, 2, 7, 20, 63, 64, 65, 500}) {
        for (int seed : {0, 1, 2, 163210, 30091, -7}) {
            random_state rng = seeded(seed);
            std::vector<int> positions(n);
            replicate_positions(&rng, n, positions.data());
            long restarts = 0;
            int previous = -1;
            for (int s = 0; s < n; ++s) {
                ASSERT_GE(positions[s], 0);
                ASSERT_LT(positions[s], n);
                if (s > 0 && positions[s] != (previous + 1) % n) ++restarts;
                previous = positions[s];
            }
            const long draws = draws_between(seeded(seed), rng);
            EXPECT_GE(draws, 1 + n + restarts) << "n=" << n << " seed=" << seed;
            EXPECT_LE(draws, 1 + 2L * n) << "n=" << n << " seed=" << seed;
        }
    }
}

// make_replicate takes exactly the positions of replicate_positions from the
// resampled series, copies the other, and makes the same draws for every sign.
TEST(Resampler, MakeReplicateFollowsThePositions) {
    const double SENTINEL = -12345.5;
    for (int n : {1, 7, 20, 129}) {
        std::vector<double> first(n), second(n);
        for (int i = 0; i < n; ++i) {
            first[i] = i + 0.25;
            second[i] = 1000 + i;
        }
        for (int seed : {1, 2, 163210, 30091}) {
            random_state walk = seeded(seed);
            std::vector<int> positions(n);
            replicate_positions(&walk, n, positions.data());
            for (int sign : {-1, 0, 1}) {
                random_state rng = seeded(seed);
                std::vector<double> wf(n, SENTINEL), ws(n, SENTINEL);
                make_replicate(&rng, sign, first.data(), second.data(), wf.data(), ws.data(), n);
                EXPECT_EQ(rng.state, walk.state) << "n=" << n << " seed=" << seed << " sign=" << sign;
                for (int s = 0; s < n; ++s) {
                    double want_f = SENTINEL, want_s = SENTINEL;
                    if (sign > 0) {
                        want_f = first[s];
                        want_s = second[positions[s]];
                    } else if (sign < 0) {
                        want_f = first[positions[s]];
                        want_s = second[s];
                    }
                    ASSERT_EQ(wf[s], want_f) << "n=" << n << " seed=" << seed << " sign=" << sign
                                             << " s=" << s;
                    ASSERT_EQ(ws[s], want_s) << "n=" << n << " seed=" << seed << " sign=" << sign
                                             << " s=" << s;
                }
            }
        }
    }
}

// ---------------------------------------------------------------- p-value

// The p-value the rule gives for G, E, V and the next output of rng, with
// the tie share held at E: NaN when the observed statistic is undefined or
// no replicate is defined. Makes no draw on rng.
double expected_p(bool observed_defined, int greater, int equal, int defined, random_state rng) {
    const int top = rand15(&rng);
    int share = static_cast<int>(top / 32767.0 * (equal + 1));
    if (share > equal) share = equal;
    if (!observed_defined || defined == 0) return NaN;
    return (greater + share + 1) / static_cast<double>(defined + 1);
}

struct p_case {
    const char *name;
    double observed;
    std::vector<double> replicates;  // 99 values
    int greater, equal, defined;     // G, E and V, counted by hand
};

std::vector<double> fill(std::vector<std::pair<int, double>> runs) {
    std::vector<double> v;
    for (auto &r : runs) v.insert(v.end(), r.first, r.second);
    return v;
}

TEST(PValue, CountsAboveTiesAndDefinedReplicatesWithOneDraw) {
    const p_case cases[] = {
        {"all below", 1.0, fill({{99, 0.5}}), 0, 0, 99},
        {"all above", 0.0, fill({{99, 0.5}}), 99, 0, 99},
        {"all equal", 0.5, fill({{99, 0.5}}), 0, 99, 99},
        // An undefined observed statistic gives no p-value, however the
        // replicates fall: it must never read as strong evidence.
        {"observed NaN", NaN, fill({{50, 0.5}, {49, -1.0}}), 0, 0, 99},
        {"observed NaN, replicates NaN", NaN, fill({{20, NaN}, {79, 0.5}}), 0, 0, 79},
        // Undefined replicates leave the reference distribution.
        {"replicates NaN, with ties", 0.5, fill({{40, NaN}, {30, 0.7}, {19, 0.1}, {10, 0.5}}), 30,
         10, 59},
        {"one replicate defined", 0.5, fill({{98, NaN}, {1, 0.9}}), 1, 0, 1},
        {"all replicates NaN", 0.5, fill({{99, NaN}}), 0, 0, 0},
        {"all NaN", NaN, fill({{99, NaN}}), 0, 0, 0},
        {"infinities", -INF, fill({{9, -INF}, {90, INF}}), 90, 9, 99},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(c.replicates.size(), 99u) << c.name;
        std::vector<double> statistics = {c.observed};
        statistics.insert(statistics.end(), c.replicates.begin(), c.replicates.end());
        for (int seed : {1, 2, 42, 30091}) {
            random_state rng = seeded(seed);
            const double p = bootstrap_p_value(&rng, statistics.data(), BOOTSTRAP_COUNT);
            EXPECT_TRUE(same_double(p, expected_p(!std::isnan(c.observed), c.greater, c.equal,
                                                  c.defined, seeded(seed))))
                << c.name << " seed " << seed << ": " << p;
            // The draw is made whether or not there is a p-value.
            EXPECT_EQ(draws_between(seeded(seed), rng), 1) << c.name;
        }
    }
}

// With 95 defined replicates the divisor is 96: seed 1's first output 41
// gives a tie share of 0, so 43 above the observed value give 44/96. With
// all 99 defined the value is bit for bit (G + U + 1) / 100.
TEST(PValue, DivisorIsDefinedReplicatesPlusOne) {
    std::vector<double> statistics = fill({{1, 0.5}, {4, NaN}, {43, 0.9}, {52, 0.1}});
    random_state rng = seeded(1);
    EXPECT_EQ(bootstrap_p_value(&rng, statistics.data(), BOOTSTRAP_COUNT), 44.0 / 96.0);
    statistics = fill({{1, 0.5}, {47, 0.9}, {52, 0.1}});
    rng = seeded(1);
    EXPECT_EQ(bootstrap_p_value(&rng, statistics.data(), BOOTSTRAP_COUNT), 0.48);
}

// Seeds 1 and 2 start with outputs 41 and 45, so the tie share of "all equal"
// is trunc(41/32767 * 100) = 0 and the p-value is 0.01; hand-checked values
// that do not go through expected_p.
TEST(PValue, HandCheckedValues) {
    std::vector<double> equal(100, 0.5);
    random_state rng = seeded(1);
    EXPECT_EQ(bootstrap_p_value(&rng, equal.data(), 100), 0.01);
    // Next output 18467: trunc(56.358...) = 56, p = 57/100.
    EXPECT_EQ(bootstrap_p_value(&rng, equal.data(), 100), 0.57);
    std::vector<double> above = equal;
    above[0] = 0.0;
    rng = seeded(2);
    EXPECT_EQ(bootstrap_p_value(&rng, above.data(), 100), 1.0);
}

// A draw of exactly 1.0 would make the tie share E + 1; it is held at E, so
// p never exceeds 1.00 and never counts a tie that is not there.
TEST(PValue, TopDrawIsClampedToTheTies) {
    const random_state top = state_before_top_output();
    {
        random_state probe = top;
        ASSERT_EQ(rand15(&probe), 32767);
    }
    struct clamp_case {
        const char *name;
        std::vector<double> statistics;
        double expected;
    } cases[] = {
        {"all below, E=0", fill({{1, 1.0}, {99, 0.0}}), 0.01},
        {"all above, E=0", fill({{1, 0.0}, {99, 1.0}}), 1.00},
        {"all equal, E=99", fill({{100, 0.5}}), 1.00},
        {"G=59, E=40", fill({{1, 0.5}, {59, 0.9}, {40, 0.5}}), 1.00},
        {"G=10, E=5", fill({{1, 0.5}, {10, 0.9}, {5, 0.5}, {84, 0.1}}), 0.16},
    };
    for (const auto &c : cases) {
        random_state rng = top;
        EXPECT_EQ(bootstrap_p_value(&rng, c.statistics.data(), BOOTSTRAP_COUNT), c.expected)
            << c.name;
        EXPECT_EQ(draws_between(top, rng), 1) << c.name;
    }
}

// ------------------------------------------------------- draws of a whole scan

// Replays the draws of a scan with kernels only: for each of the 11 lags, 99
// replicates of length n, then one tie-break output. Returns the tie-break
// outputs and leaves the total number of draws in *total.
std::vector<int> replay_scan(int seed, int n, long *replicate_draws_of_first_lag,
                             long *tie_index_of_first_lag, long *total) {
    random_state rng = seeded(seed);
    std::vector<int> positions(n), ties;
    for (int lag = -MAX_LAG; lag <= MAX_LAG; ++lag) {
        const random_state before = rng;
        for (int r = 1; r < BOOTSTRAP_COUNT; ++r) replicate_positions(&rng, n, positions.data());
        if (lag == -MAX_LAG) {
            *replicate_draws_of_first_lag = draws_between(before, rng);
            *tie_index_of_first_lag = draws_between(seeded(seed), rng) + 1;
        }
        ties.push_back(rand15(&rng));
    }
    *total = draws_between(seeded(seed), rng);
    return ties;
}

TEST(ScanDraws, CountsForSeedsOneAndTwo) {
    struct {
        int seed;
        long first_lag_draws, tie_index;
        int tie_output;
        long total;
    } cases[] = {
        {1, 2175, 2176, 29962, 23976},
        {2, 2168, 2169, 26645, 23962},
    };
    for (const auto &c : cases) {
        long first_lag = 0, tie_index = 0, total = 0;
        const std::vector<int> ties = replay_scan(c.seed, 20, &first_lag, &tie_index, &total);
        EXPECT_EQ(first_lag, c.first_lag_draws) << "seed " << c.seed;
        EXPECT_EQ(tie_index, c.tie_index) << "seed " << c.seed;
        EXPECT_EQ(ties[0], c.tie_output) << "seed " << c.seed;
        EXPECT_EQ(total, c.total) << "seed " << c.seed;
    }
}

// The scan itself makes the draws in that order. On a constant series every
// working series standardizes to NaN, every pair is close and every statistic
// is 0, so each lag has E = 99 and its p-value shows its own tie-break output:
// p = (min(trunc(u * 100), 99) + 1) / 100. For seed 1, lag -5's output 29962
// gives trunc(91.44) + 1 = 92, p = 0.92; for seed 2, 26645 gives 0.82.
TEST(ScanDraws, ScanDrawsInTheStatedOrder) {
    const std::vector<double> constant(20, 5.0);
    using scan_function = result (*)(const double *, const double *, int, std::int32_t, const options &);
    const struct {
        const char *name;
        scan_function run;
    } methods[] = {{"plain", detail::plain_scan}, {"fast", detail::unchecked_scan}};
    for (const auto &method : methods) {
        for (int seed : {1, 2, 42}) {
            long first_lag = 0, tie_index = 0, total = 0;
            const std::vector<int> ties = replay_scan(seed, 20, &first_lag, &tie_index, &total);
            const result r = method.run(constant.data(), constant.data(), 20, seed, options{});
            ASSERT_EQ(r.lags.size(), static_cast<std::size_t>(LAG_COUNT));
            for (int lag = -MAX_LAG; lag <= MAX_LAG; ++lag) {
                const double p = r.lags[lag + MAX_LAG].p_value;
                if (lag == 0) {
                    EXPECT_TRUE(std::isnan(p)) << method.name;
                    continue;
                }
                int share = static_cast<int>(ties[lag + MAX_LAG] / 32767.0 * 100);
                if (share > 99) share = 99;
                EXPECT_EQ(p, (share + 1) / 100.0) << method.name << " seed " << seed << " lag " << lag;
            }
            if (seed == 1) {
                EXPECT_EQ(r.lags[0].p_value, 0.92) << method.name;
            }
            if (seed == 2) {
                EXPECT_EQ(r.lags[0].p_value, 0.82) << method.name;
            }
        }
    }
}

// Under the residual null the draws are the same, and with the target equal
// to the source the fit is the series itself, to the last bits: every
// replicate's working source standardizes to the target's values within a
// few ulps, so every replicate's statistic ties with the observed one (0),
// and each lag's p-value again shows its own tie-break output, drawn where
// the source null draws it.
TEST(ScanDraws, ResidualNullDrawsInTheSameOrder) {
    std::vector<double> series(20);
    random_state values = seeded(99);
    for (double &v : series) v = uniform01(&values);
    using scan_function = result (*)(const double *, const double *, int, std::int32_t, const options &);
    const struct {
        const char *name;
        scan_function run;
    } methods[] = {{"plain", detail::plain_scan}, {"fast", detail::unchecked_scan}};
    options opts;
    opts.null = null_model::residual;
    for (const auto &method : methods) {
        for (int seed : {1, 2, 42}) {
            long first_lag = 0, tie_index = 0, total = 0;
            const std::vector<int> ties = replay_scan(seed, 20, &first_lag, &tie_index, &total);
            const result r = method.run(series.data(), series.data(), 20, seed, opts);
            ASSERT_EQ(r.lags.size(), static_cast<std::size_t>(LAG_COUNT));
            for (int lag = -MAX_LAG; lag <= MAX_LAG; ++lag) {
                const lag_result &l = r.lags[lag + MAX_LAG];
                if (lag == 0) continue;
                // n = 20 leaves every lag up to 5 rows enough for a fit.
                EXPECT_TRUE(l.has_null) << method.name << " lag " << lag;
                EXPECT_EQ(l.statistic, 0.0) << method.name << " lag " << lag;
                EXPECT_EQ(l.defined_replicates, 99) << method.name << " lag " << lag;
                int share = static_cast<int>(ties[lag + MAX_LAG] / 32767.0 * 100);
                if (share > 99) share = 99;
                EXPECT_EQ(l.p_value, (share + 1) / 100.0) << method.name << " seed " << seed << " lag " << lag;
            }
        }
    }
}

// ------------------------------------------------------- the residual null's fit

// The Cholesky solve on a worked example: A = [[4, 2], [2, 3]], b = (2, 1)
// give L = [[2, 0], [1, sqrt 2]], y = (1, 0) and beta = (0.5, 0), exactly.
// The upper triangle is not read.
TEST(CholeskySolve, WorkedExample) {
    const double a[4] = {4.0, NaN, 2.0, 3.0};
    const double b[2] = {2.0, 1.0};
    double beta[2] = {NaN, NaN};
    std::vector<double> scratch(cholesky_scratch_size(2));
    ASSERT_TRUE(cholesky_solve(a, b, 2, beta, scratch.data()));
    EXPECT_TRUE(same_double(beta[0], 0.5)) << beta[0];
    EXPECT_TRUE(same_double(beta[1], 0.0)) << beta[1];
    const double one[1] = {4.0}, rhs[1] = {-3.0};
    ASSERT_TRUE(cholesky_solve(one, rhs, 1, beta, scratch.data()));
    EXPECT_EQ(beta[0], -0.75);
}

// The pivot rule at its edge: A = [[1, 1], [1, 1 + e]] has d = e exactly for
// its second column; a fit needs d above 2^-40 (1 + e). A zero, negative or
// NaN diagonal has none either, and beta is left as it was.
TEST(CholeskySolve, NoFitWhereAPivotIsNotAbove2ToTheMinus40OfItsDiagonal) {
    struct row {
        double a11, a22;
        bool fits;
    } table[] = {
        {1.0, 1.0 + 0x1p-39, true},   // d = 2^-39 > 2^-40 (1 + 2^-39)
        {1.0, 1.0 + 0x1p-40, false},  // d = 2^-40 < 2^-40 (1 + 2^-40)
        {1.0, 1.0, false},            // d = 0
        {1.0, 1.0 + 0x1p-20, true},
        {0.0, 1.0, false},            // the first pivot
        {-1.0, 1.0, false},
        {NaN, 1.0, false},
        {1.0, NaN, false},
    };
    std::vector<double> scratch(cholesky_scratch_size(2));
    for (const row &r : table) {
        const double a[4] = {r.a11, 0.0, 1.0, r.a22};
        const double b[2] = {1.0, 2.0};
        double beta[2] = {7.0, 7.0};
        EXPECT_EQ(cholesky_solve(a, b, 2, beta, scratch.data()), r.fits) << r.a11 << ", " << r.a22;
        if (!r.fits) {
            EXPECT_EQ(beta[0], 7.0);
            EXPECT_EQ(beta[1], 7.0);
        }
    }
}

// A second way to the fit, written apart from the kernel's: the design
// matrix made row by row, A's entries one at a time over its rows, the
// Cholesky factor by outer products (each entry's products subtracted in
// the same increasing order), then the two triangular solves. Same bits as
// the stated steps; false where they have no fit.
bool fit_by_design_matrix(const std::vector<double> &s, const std::vector<double> &tau, int m,
                          std::vector<double> *fit) {
    const int n = static_cast<int>(s.size()), p = m + 2, rows = n - m;
    if (rows < p) return false;
    std::vector<std::vector<double>> x(rows, std::vector<double>(p));
    for (int r = 0; r < rows; ++r) {
        x[r][0] = 1.0;
        for (int k = 0; k <= m; ++k) x[r][k + 1] = tau[r + m - k];
    }
    std::vector<std::vector<double>> a(p, std::vector<double>(p, 0.0));
    std::vector<double> b(p, 0.0);
    for (int i = 0; i < p; ++i) {
        for (int j = 0; j <= i; ++j)
            for (int r = 0; r < rows; ++r) a[i][j] = a[i][j] + x[r][i] * x[r][j];
        for (int r = 0; r < rows; ++r) b[i] = b[i] + x[r][i] * s[r + m];
    }
    std::vector<std::vector<double>> work = a, l(p, std::vector<double>(p, 0.0));
    for (int k = 0; k < p; ++k) {
        if (!(work[k][k] > a[k][k] * std::ldexp(1.0, -40))) return false;
        l[k][k] = std::sqrt(work[k][k]);
        for (int i = k + 1; i < p; ++i) l[i][k] = work[i][k] / l[k][k];
        for (int i = k + 1; i < p; ++i)
            for (int j = k + 1; j <= i; ++j) work[i][j] = work[i][j] - l[i][k] * l[j][k];
    }
    std::vector<double> y(p), beta(p);
    for (int i = 0; i < p; ++i) {
        double v = b[i];
        for (int k = 0; k < i; ++k) v = v - l[i][k] * y[k];
        y[i] = v / l[i][i];
    }
    for (int i = p - 1; i >= 0; --i) {
        double v = y[i];
        for (int k = i + 1; k < p; ++k) v = v - l[k][i] * beta[k];
        beta[i] = v / l[i][i];
    }
    fit->assign(n, 0.0);
    for (int t = 0; t < n; ++t) {
        double f = beta[0];
        for (int k = 0; k <= m; ++k) f = f + beta[k + 1] * (t >= k ? tau[t - k] : 0.0);
        (*fit)[t] = f;
    }
    return true;
}

// The least-squares fit in long double by Gaussian elimination with partial
// pivoting on the normal equations: close to the kernel's where the
// regressors are far from collinear.
std::vector<long double> fit_in_long_double(const std::vector<double> &s, const std::vector<double> &tau, int m) {
    const int n = static_cast<int>(s.size()), p = m + 2;
    std::vector<std::vector<long double>> a(p, std::vector<long double>(p + 1, 0.0L));
    for (int t = m; t < n; ++t) {
        std::vector<long double> x(p);
        x[0] = 1.0L;
        for (int k = 0; k <= m; ++k) x[k + 1] = tau[t - k];
        for (int i = 0; i < p; ++i) {
            for (int j = 0; j < p; ++j) a[i][j] += x[i] * x[j];
            a[i][p] += x[i] * s[t];
        }
    }
    for (int c = 0; c < p; ++c) {
        int best = c;
        for (int r = c + 1; r < p; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[best][c])) best = r;
        std::swap(a[c], a[best]);
        for (int r = c + 1; r < p; ++r) {
            const long double f = a[r][c] / a[c][c];
            for (int j = c; j <= p; ++j) a[r][j] -= f * a[c][j];
        }
    }
    std::vector<long double> beta(p);
    for (int i = p - 1; i >= 0; --i) {
        long double v = a[i][p];
        for (int j = i + 1; j < p; ++j) v -= a[i][j] * beta[j];
        beta[i] = v / a[i][i];
    }
    std::vector<long double> fit(n);
    for (int t = 0; t < n; ++t) {
        long double f = beta[0];
        for (int k = 0; k <= m && k <= t; ++k) f += beta[k + 1] * tau[t - k];
        fit[t] = f;
    }
    return fit;
}

std::vector<double> standardized(std::vector<double> v) {
    standardize(v.data(), static_cast<int>(v.size()));
    return v;
}

// Values from a small generator of the test's own, in [-0.5, 0.5).
std::vector<double> test_noise(int n, std::uint64_t seed) {
    std::vector<double> v(n);
    for (double &x : v) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        x = static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5;
    }
    return v;
}

// The regression step by step on a table of small cases: the kernel's fit
// and residuals against the design-matrix way, bit for bit, and the fit
// against the long-double one where there is a well-conditioned fit; the
// no-fit rule (too few rows for the regressors, or a pivot not above 2^-40
// of its diagonal) decided as the table says.
TEST(ResidualFit, CaseTable) {
    enum expect { FIT, NO_FIT, EXACT };  // EXACT: a fit whose residuals are (nearly) 0
    struct row {
        std::string name;
        std::vector<double> source, target;
        int m;
        expect want;
        bool conditioned;  // well enough for the long-double comparison
    };
    std::vector<row> table;
    const std::vector<double> x = test_noise(40, 1), y = test_noise(40, 2);
    table.push_back({"noise", x, y, 1, FIT, true});
    table.push_back({"noise, window 3", x, y, 3, FIT, true});
    table.push_back({"noise, window 0 (current value only)", x, y, 0, FIT, true});
    {
        std::vector<double> driven(40);
        for (int t = 0; t < 40; ++t) driven[t] = 2.0 * y[t] - (t > 0 ? y[t - 1] : 0.0) + 0.1 * x[t];
        table.push_back({"source driven by the target", driven, y, 2, FIT, true});
    }
    table.push_back({"target equal to the source", x, x, 2, EXACT, true});
    {
        std::vector<double> ties(30), few(30);
        for (int t = 0; t < 30; ++t) {
            ties[t] = (t * 7) % 3;
            few[t] = (t * 5 + 1) % 4 / 2.0;
        }
        table.push_back({"ties in both", ties, few, 2, FIT, true});
    }
    {
        std::vector<double> alternating(20), shifted(21);
        for (int t = 0; t < 20; ++t) alternating[t] = t % 2 == 0 ? 1.0 : -1.0;
        table.push_back({"collinear target 1, -1, 1, ...", test_noise(20, 3), alternating, 1, NO_FIT, false});
        table.push_back({"collinear target, window 4", test_noise(20, 4), alternating, 4, NO_FIT, false});
        // An odd count: the standardized values are two numbers, not 1 and -1.
        for (int t = 0; t < 21; ++t) shifted[t] = t % 2 == 0 ? 1.0 : -1.0;
        table.push_back({"collinear target, odd length", test_noise(21, 5), shifted, 1, NO_FIT, false});
        // A window of 0 has no lagged copy to be collinear with.
        table.push_back({"alternating target, window 0", test_noise(20, 6), alternating, 0, FIT, true});
    }
    {
        // One value apart: the lagged copies of the target are shifted spikes.
        std::vector<double> spike(25, 1.0);
        spike[12] = 2.0;
        table.push_back({"spike target", test_noise(25, 7), spike, 3, FIT, true});
        // The rows are t = 3..24 at window 3. A spike at index 3 falls on a
        // row in every lagged copy of the target; one at index 1 falls before
        // the rows in the current copy and the one before it, which are then
        // constant over the rows, as the constant is: no fit.
        std::vector<double> on_rows(25, 1.0), before_rows(25, 1.0);
        on_rows[3] = 2.0;
        before_rows[1] = 2.0;
        table.push_back({"spike at index 3, window 3", test_noise(25, 8), on_rows, 3, FIT, false});
        table.push_back({"spike at index 1, window 3", test_noise(25, 9), before_rows, 3, NO_FIT, false});
    }
    // The rule n - m >= m + 2: at n = 2m + 1 no fit, at n = 2m + 2 a square
    // system (as many rows as regressors: an exact fit), at n = 2m + 3 one
    // row to spare; and n at the scan's minimum, m + 2.
    for (int m : {1, 2, 5}) {
        table.push_back({"n = 2m + 1, m " + std::to_string(m), test_noise(2 * m + 1, 10 + m),
                         test_noise(2 * m + 1, 20 + m), m, NO_FIT, false});
        table.push_back({"n = 2m + 2, m " + std::to_string(m), test_noise(2 * m + 2, 30 + m),
                         test_noise(2 * m + 2, 40 + m), m, EXACT, false});
        table.push_back({"n = 2m + 3, m " + std::to_string(m), test_noise(2 * m + 3, 50 + m),
                         test_noise(2 * m + 3, 60 + m), m, FIT, false});
        table.push_back({"n = m + 2, m " + std::to_string(m), test_noise(m + 2, 70 + m),
                         test_noise(m + 2, 80 + m), m, NO_FIT, false});
    }
    table.push_back({"n = m + 3 = 5, m 2", test_noise(5, 90), test_noise(5, 91), 2, NO_FIT, false});
    table.push_back({"n = m + 3 = 4, m 1", test_noise(4, 92), test_noise(4, 93), 1, FIT, false});
    // The longest window, and a constant target (not a number standardized).
    table.push_back({"window 63", test_noise(300, 94), test_noise(300, 95), 63, FIT, true});
    table.push_back({"constant target", x, std::vector<double>(40, 3.0), 1, NO_FIT, false});

    for (const row &r : table) {
        const std::vector<double> s = standardized(r.source), tau = standardized(r.target);
        const int n = static_cast<int>(s.size());
        std::vector<double> fit(n, 99.0), residual(n, 99.0), scratch(residual_fit_scratch_size(r.m));
        const bool fitted = residual_fit(s.data(), tau.data(), n, r.m, fit.data(), residual.data(), scratch.data());
        std::vector<double> other;
        const bool other_fitted = fit_by_design_matrix(s, tau, r.m, &other);
        EXPECT_EQ(fitted, other_fitted) << r.name;
        EXPECT_EQ(fitted, r.want != NO_FIT) << r.name;
        if (!fitted) {
            EXPECT_EQ(fit[0], 99.0) << r.name << ": written without a fit";
            continue;
        }
        const std::vector<long double> close = fit_in_long_double(s, tau, r.m);
        for (int t = 0; t < n; ++t) {
            ASSERT_TRUE(same_double(fit[t], other[t])) << r.name << ", t " << t << ": " << fit[t] << " against " << other[t];
            ASSERT_TRUE(same_double(residual[t], s[t] - fit[t])) << r.name << ", t " << t;
            if (r.conditioned) {
                EXPECT_NEAR(static_cast<double>(close[t]), fit[t], 1e-9) << r.name << ", t " << t;
            }
            if (r.want == EXACT && t >= r.m) {
                EXPECT_NEAR(residual[t], 0.0, 1e-9) << r.name << ", t " << t;
            }
        }
    }
}

// The residuals may replace the source in place; the fit is the same.
TEST(ResidualFit, ResidualsInPlaceOfTheSource) {
    const std::vector<double> s = standardized(test_noise(50, 5)), tau = standardized(test_noise(50, 6));
    std::vector<double> fit(50), residual(50), in_place = s, fit_again(50), scratch(residual_fit_scratch_size(4));
    ASSERT_TRUE(residual_fit(s.data(), tau.data(), 50, 4, fit.data(), residual.data(), scratch.data()));
    ASSERT_TRUE(residual_fit(in_place.data(), tau.data(), 50, 4, fit_again.data(), in_place.data(), scratch.data()));
    for (int t = 0; t < 50; ++t) {
        EXPECT_TRUE(same_double(fit[t], fit_again[t])) << t;
        EXPECT_TRUE(same_double(residual[t], in_place[t])) << t;
    }
}

}  // namespace
