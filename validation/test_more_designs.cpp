// The extended study's designs: each recovers the coefficients and the shock
// correlation it states, the walks are levels, the panel's links are where
// they are said to be, and the seeds of the variants are distinct.
#include <gtest/gtest.h>

#include "least_squares.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "more_designs.h"

using namespace npgc;

namespace {

// Checks the extended designs by simulating them with fixed seeds and recovering their parameters
// from the output. Most tests slice a series into a present copy (x0, y0) and a copy one step
// behind (x1, y1), fit one on the other with least_squares, and compare coefficients, or
// correlations from this helper, with the design's values. Others compare bits with a recursion
// written out by hand, or test the exponential and the seed functions directly. The tests share no
// state and can run in any order.
double correlation(const std::vector<double> &a, const std::vector<double> &b) {
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= a.size();
    mb /= b.size();
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

TEST(MoreDesigns, SimExpIsWithinAFewUlpOfTheTrueExponential) {
    for (double x : {-30.0, -2.5, -0.7, -1e-9, 0.0, 1e-12, 0.01, 0.35, 1.0, 2.2, 10.0, 50.0, 300.0}) {
        const double got = sim_exp(x), want = std::exp(x);
        // The gap from want to the next double above it is one ulp at that size, so the bound
        // scales with the result from exp(-30) to exp(300).
        EXPECT_LE(std::fabs(got - want), 4 * std::fabs(std::nextafter(want, INFINITY) - want)) << x;
    }
    EXPECT_EQ(sim_exp(0.0), 1.0);
}

// Regressions of X and Y on both pasts, and the residuals' correlation.
TEST(MoreDesigns, CorrelatedShocksAndCausalityRecoverTheirCoefficients) {
    const int n = 200000;
    // y_other is the weight of X[-1] in Y. It is not passed to simulate_more, unlike rho and the
    // two own coefficients, so the 0.2 has to come from the design itself.
    struct row {
        more_design design;
        double rho, x_own, y_own, y_other;
    } rows[] = {
        {MORE_CORRELATED, 0.5, 0.3, 0.3, 0.0},
        {MORE_CORRELATED, 0.8, 0.3, 0.3, 0.0},
        {MORE_CORRELATED, 0.5, 0.97, 0.97, 0.0},
        {MORE_CORRELATED, 0.8, 0.9, 0.3, 0.0},
        {MORE_CORRELATED, 0.0, 0.6, 0.6, 0.0},
        {MORE_CORRELATED_CAUSAL, 0.0, 0.3, 0.3, 0.2},
        {MORE_CORRELATED_CAUSAL, 0.8, 0.3, 0.3, 0.2},
        {MORE_PERSISTENT_AR, 0.0, 0.9, 0.9, 0.0},
    };
    for (const row &r : rows) {
        std::vector<double> x(n), y(n);
        simulate_more(r.design, r.rho, DESIGN_INDEPENDENT_AR, n, 99, x.data(), y.data(), {r.x_own, r.y_own});
        // Element i of x0 is x[i + 1] and element i of x1 is x[i], which pairs each value with its
        // predecessor and leaves n - 1 rows.
        std::vector<double> x0(x.begin() + 1, x.end()), y0(y.begin() + 1, y.end());
        std::vector<double> x1(x.begin(), x.end() - 1), y1(y.begin(), y.end() - 1);
        // Each fit lists the series' own past first, so index 0 is the own coefficient and index 1
        // the cross one in both.
        const std::vector<double> bx = least_squares({x1, y1}, x0), by = least_squares({y1, x1}, y0);
        EXPECT_NEAR(bx[0], r.x_own, 0.01) << r.design << " " << r.rho;
        EXPECT_NEAR(bx[1], 0.0, 0.01) << r.design << " " << r.rho;
        EXPECT_NEAR(by[0], r.y_own, 0.01) << r.design << " " << r.rho;
        EXPECT_NEAR(by[1], r.y_other, 0.01) << r.design << " " << r.rho;
        std::vector<double> ex(n - 1), ey(n - 1);
        for (int t = 0; t < n - 1; ++t) {
            // With the fitted lag terms removed, what remains estimates the shocks, whose
            // correlation should be rho. The raw series would not do, as their correlation also
            // reflects the lag coefficients.
            ex[t] = x0[t] - bx[0] * x1[t] - bx[1] * y1[t];
            ey[t] = y0[t] - by[0] * y1[t] - by[1] * x1[t];
        }
        EXPECT_NEAR(correlation(ex, ey), r.rho, 0.01) << r.design << " " << r.rho;
    }
}

// The default coefficients are the first version's 0.3, bit for bit.
TEST(MoreDesigns, CorrelatedShocksKeepTheirFirstBitsAtTheDefaultCoefficients) {
    const int n = 300;
    std::vector<double> x(n), y(n), x3(n), y3(n);
    simulate_more(MORE_CORRELATED, 0.8, DESIGN_INDEPENDENT_AR, n, 5, x.data(), y.data());
    simulate_more(MORE_CORRELATED, 0.8, DESIGN_INDEPENDENT_AR, n, 5, x3.data(), y3.data(), {0.3, 0.3});
    EXPECT_EQ(x, x3);
    EXPECT_EQ(y, y3);
    // The recursion by hand from the same generator.
    sim_random rng;
    sim_seed(&rng, 5);
    double a = 0, b = 0;
    // Keeps the variance of Y's shock at 1: for rho 0.8 the weight is about 0.6, and 0.64 + 0.36 =
    // 1.
    const double rest = std::sqrt(1.0 - 0.8 * 0.8);
    // The burn-in steps consume draws too, so they must be run, though not compared, for the
    // generator and a, b to be in the right state at t = 0.
    for (int t = -BURN_IN; t < n; ++t) {
        // The order of the two draws matters: X's shock comes first, and swapping them would
        // change every value.
        const double e1 = sim_normal(&rng), v = sim_normal(&rng);
        a = 0.3 * a + e1;
        // The brackets fix the rounding. Floating-point addition is not associative, so regrouping
        // could change the last bit and fail the exact comparison below.
        b = 0.3 * b + (0.8 * e1 + rest * v);
        if (t >= 0) {
            ASSERT_EQ(x[t], a) << t;
            ASSERT_EQ(y[t], b) << t;
        }
    }
}

// Each GARCH series is its shock times a positive scale, so the two signs
// agree with the probability of the shocks', 1/2 + asin(rho) / pi; the
// levels are uncorrelated across time and the squares are not.
TEST(MoreDesigns, TheGarchPairSharesItsShocksSigns) {
    const int n = 200000;
    std::vector<double> x(n), y(n);
    simulate_more(MORE_CORRELATED_GARCH, 0.5, DESIGN_INDEPENDENT_AR, n, 13, x.data(), y.data());
    int agree = 0;
    for (int t = 0; t < n; ++t) agree += (x[t] > 0) == (y[t] > 0);
    // acos(-1) is pi, so the expected share is 0.5 + (pi / 6) / pi = 0.6667; independent shocks
    // would give 0.5.
    EXPECT_NEAR(static_cast<double>(agree) / n, 0.5 + std::asin(0.5) / std::acos(-1.0), 0.005);
    std::vector<double> x0(x.begin() + 1, x.end()), x1(x.begin(), x.end() - 1), y1(y.begin(), y.end() - 1);
    std::vector<double> sq0(n - 1), sq1(n - 1);
    for (int t = 0; t < n - 1; ++t) {
        sq0[t] = x0[t] * x0[t];
        sq1[t] = x1[t] * x1[t];
    }
    EXPECT_NEAR(correlation(x0, x1), 0.0, 0.01);
    EXPECT_NEAR(correlation(x0, y1), 0.0, 0.01);
    EXPECT_GT(correlation(sq0, sq1), 0.1);
}

// Y moves with the square of X's shock at the same t: no linear correlation
// at any lag, and a regression on the square finds the coefficient.
TEST(MoreDesigns, TheSquaredLinkIsSameTimeAndNotLinear) {
    const int n = 200000;
    for (double a : {0.3, 0.9}) {
        std::vector<double> x(n), y(n);
        simulate_more(MORE_SQUARED_LINK, 0.0, DESIGN_INDEPENDENT_AR, n, 17, x.data(), y.data(), {a, a});
        std::vector<double> x0(x.begin() + 1, x.end()), x1(x.begin(), x.end() - 1);
        std::vector<double> y0(y.begin() + 1, y.end()), y1(y.begin(), y.end() - 1), u2(n - 1);
        for (int t = 0; t < n - 1; ++t) {
            // Since a is known exactly, subtracting a * X[-1] gives back X's shock up to rounding,
            // with no fit needed.
            const double u = x0[t] - a * x1[t];
            // A unit-variance shock has a mean square of 1, so subtracting 1 centres the regressor
            // and the fit below needs no intercept.
            u2[t] = u * u - 1.0;
        }
        // A symmetric shock has a zero third moment, so u and u * u are uncorrelated although one
        // determines the other.
        EXPECT_NEAR(correlation(x0, y0), 0.0, 0.015) << a;
        EXPECT_NEAR(correlation(x1, y0), 0.0, 0.015) << a;
        const std::vector<double> b = least_squares({y1, u2}, y0);
        EXPECT_NEAR(b[0], a, 0.01) << a;
        EXPECT_NEAR(b[1], 0.5, 0.01) << a;
    }
}

// X has no linear link to Y's past, but its square does: E[X^2 | Y[-1]] =
// 0.2 + 0.6 Y[-1]^2.
TEST(MoreDesigns, SpilloverMovesTheVarianceOnly) {
    const int n = 400000;
    std::vector<double> x(n), y(n);
    simulate_more(MORE_SPILLOVER, 0.0, DESIGN_INDEPENDENT_AR, n, 7, x.data(), y.data());
    std::vector<double> x0(x.begin() + 1, x.end()), y1(y.begin(), y.end() - 1), ones(n - 1, 1.0);
    std::vector<double> sq0(n - 1), ysq1(n - 1);
    for (int t = 0; t < n - 1; ++t) {
        sq0[t] = x0[t] * x0[t];
        ysq1[t] = y1[t] * y1[t];
    }
    EXPECT_NEAR(least_squares({y1}, x0)[0], 0.0, 0.01);
    // The column of ones carries the 0.2; without it the slope would absorb part of that constant.
    // For example, Y[-1] = 2 gives an expected square of 0.2 + 0.6 * 4 = 2.6.
    const std::vector<double> b = least_squares({ones, ysq1}, sq0);
    EXPECT_NEAR(b[0], 0.2, 0.03);
    EXPECT_NEAR(b[1], 0.6, 0.03);
}

TEST(MoreDesigns, WalksAreLevelsAndGeometricWalksArePositive) {
    const int n = 5000;
    std::vector<double> x(n), y(n), gx(n), gy(n);
    simulate_more(MORE_RANDOM_WALKS, 0.0, DESIGN_INDEPENDENT_AR, n, 3, x.data(), y.data());
    // The seed must match the call above, because the loop compares the two designs value by
    // value. A walk at 10 corresponds to 100 * exp(0.1), about 110.5.
    simulate_more(MORE_GEOMETRIC_WALKS, 0.0, DESIGN_INDEPENDENT_AR, n, 3, gx.data(), gy.data());
    std::vector<double> dx(n - 1);
    for (int t = 1; t < n; ++t) {
        dx[t - 1] = x[t] - x[t - 1];
        EXPECT_GT(gx[t], 0.0);
        // The same shocks: log(gx / 100) is 0.01 times the walk.
        EXPECT_NEAR(std::log(gx[t] / 100.0), 0.01 * x[t], 1e-9);
    }
    double var = 0;
    for (double d : dx) var += d * d;
    // The mean square of 4999 normal steps has a standard error of about sqrt(2 / 4999) = 0.02, so
    // the tolerance is three of them.
    EXPECT_NEAR(var / dx.size(), 1.0, 0.06);
    std::vector<double> x1(x.begin(), x.end() - 1), x0(x.begin() + 1, x.end());
    // A coefficient of 1 on the previous level is what marks a walk; a stationary series would
    // fall below it.
    EXPECT_NEAR(least_squares({x1}, x0)[0], 1.0, 0.01);
}

TEST(MoreDesigns, ThePanelHasItsPlantedLinksAndNoOthers) {
    const int n = 200000;
    std::vector<double> s(static_cast<std::size_t>(PANEL_SERIES) * n);
    simulate_panel(n, 11, s.data());
    // Series are numbered from 1 and stored end to end. Shifts 0 to 2 give equal lengths of n - 2
    // and stay inside the series: for k = 2 and shift 2 the range is n to 2n - 2. A larger shift
    // would start in the preceding series.
    auto series = [&](int k, int shift) {  // S_k[t - shift] for t = 2..n-1
        return std::vector<double>(s.begin() + static_cast<long>(k - 1) * n + 2 - shift,
                                   s.begin() + static_cast<long>(k - 1) * n + n - shift);
    };
    struct row {
        int effect, cause, lag;
        double coefficient;
    } rows[] = {{2, 1, 1, 0.4}, {6, 5, 2, 0.4}, {8, 7, 1, 0.4}, {9, 7, 2, 0.4}, {10, 7, 1, 0.0}, {1, 2, 1, 0.0}};
    // The zero rows are controls: 10 does not follow 7, and 1 does not follow 2 although 2 follows
    // 1.
    for (const row &r : rows) {
        const std::vector<double> b = least_squares({series(r.effect, 1), series(r.cause, r.lag)}, series(r.effect, 0));
        EXPECT_NEAR(b[0], 0.3, 0.01) << r.effect;
        EXPECT_NEAR(b[1], r.coefficient, 0.01) << r.effect << " <- " << r.cause;
    }
    // series() returns a copy, so squaring in place leaves the panel untouched.
    std::vector<double> sq = series(3, 1);
    for (double &v : sq) v = v * v - (1.0 / (1.0 - 0.09));  // S3 has variance 1 / (1 - 0.3^2)
    const std::vector<double> ones(sq.size(), 1.0);
    // With the ones column in the fit, the centring affects only the intercept; the slope b[1]
    // would be the same without it.
    const std::vector<double> b = least_squares({series(4, 1), sq, ones}, series(4, 0));
    EXPECT_NEAR(b[1], 0.4, 0.02);
    // The cause is the first argument here, whereas the rows above put the effect first.
    EXPECT_TRUE(panel_link(1, 2));
    EXPECT_FALSE(panel_link(2, 1));
    EXPECT_FALSE(panel_link(8, 9));
    // 8 and 9 both follow 7, at lags 1 and 2, so they count as a common-driver pair and not as a
    // link.
    EXPECT_TRUE(panel_common_driver_pair(9, 8));
}

TEST(MoreDesigns, SeedsDependOnTheKeyTheLengthAndTheReplication) {
    std::set<std::uint64_t> series;
    std::set<std::int32_t> tool;
    for (const char *key : {"e-rho0.5", "e-rho0.8", "f-rho0", "g", "a", "a-eps0.5"})
        for (int n : {200, 500, 2000, 5000})
            for (int r = 0; r < 50; ++r) {
                series.insert(more_series_seed(key, n, r));
                tool.insert(more_tool_seed(key, n, r));
            }
    // A set drops duplicates, so a single collision among the 6 * 4 * 50 = 1200 combinations makes
    // the size fall short.
    EXPECT_EQ(series.size(), 6u * 4u * 50u);
    EXPECT_EQ(tool.size(), 6u * 4u * 50u);
    EXPECT_EQ(more_series_seed("g", 200, 3), more_series_seed("g", 200, 3));
}

}  // namespace
