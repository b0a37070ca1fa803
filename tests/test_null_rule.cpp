// The default null's warning rule as a pure function of the two lag-1
// autocorrelations, the same-time correlation and the length: the study's
// cells on either side of its maps' edges, the rule between and beyond the
// studied lengths, and its symmetries.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iterator>
#include <limits>

#include "npgc/npgc.h"

using namespace npgc;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

struct rule_case {
    double a1, a2, rho;
    int n;
    bool warns;
    const char *what;
};

void expect_cases(const rule_case *cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const rule_case &c = cases[i];
        EXPECT_EQ(source_null_may_mislead(c.a1, c.a2, c.rho, c.n), c.warns)
            << c.what << ": (" << c.a1 << ", " << c.a2 << ", " << c.rho << ", n = " << c.n << ")";
    }
}

// Rows from the study (validation/results/more/nulls.md): a cell in the
// zone (size above 0.10) warns at the 1% quantiles of its replications'
// figures, as the scan reports them; a cell outside it is silent at its
// medians, unless noted as a false alarm (the rule errs on that side).
const rule_case STUDY_CELLS[] = {
    {0.801, 0.765, 0.566, 200, true, "a 0.9, rho 0.8 (size 0.124)"},
    {0.895, 0.841, 0.006, 200, false, "a 0.97, rho 0.2 (size 0.101): the correlation cannot be told from 0, and the residual null is oversized too (0.106)"},
    {0.700, 0.664, 0.804, 200, false, "a 0.7, rho 0.8 (size 0.044)"},
    {0.601, 0.561, 0.801, 200, false, "a 0.6, rho 0.8 (size 0.016)"},
    {0.802, 0.761, 0.517, 200, true, "a 0.8, rho 0.5: a false alarm (size 0.050)"},
    {0.897, 0.860, 0.147, 200, false, "a 0.9, rho 0 (size 0.067)"},
    {0.781, 0.049, 0.483, 200, true, "X a 0.8, white-noise Y, rho 0.8: a false alarm (worst lag 0.072)"},
    {0.743, 0.707, 0.520, 500, true, "a 0.8, rho 0.65 (size 0.101)"},
    {0.857, 0.825, 0.061, 500, true, "a 0.9, rho 0.35 (size 0.083, within two errors of 0.10)"},
    {0.833, 0.189, 0.378, 500, true, "X a 0.9, Y a 0.3, rho 0.8 (lag 3 of Y -> X 0.224)"},
    {0.703, 0.683, 0.798, 500, true, "a 0.7, rho 0.8: a false alarm, by the corner of X a 0.8 and a white-noise Y (size 0.042)"},
    {0.607, 0.582, 0.803, 500, false, "a 0.6, rho 0.8 (size 0.028)"},
    {0.808, 0.778, 0.355, 500, false, "a 0.8, rho 0.35 (size 0.073)"},
    {0.564, 0.550, 0.770, 2000, true, "a 0.6, rho 0.8 (size 0.093, within two errors)"},
    {0.676, 0.656, 0.429, 2000, true, "a 0.7, rho 0.5 (size 0.084, within two errors)"},
    {0.872, 0.000, 0.174, 2000, true, "X a 0.9, Y a 0, rho 0.5 (lag 2 of Y -> X 0.186)"},
    {0.607, 0.591, 0.651, 2000, false, "a 0.6, rho 0.65 (size 0.062)"},
    {0.804, 0.791, 0.349, 2000, false, "a 0.8, rho 0.35 (size 0.080)"},
    {0.903, 0.893, 0.047, 2000, false, "a 0.9, rho 0 (size 0.061)"},
    {0.903, 0.894, 0.197, 2000, true, "a 0.9, rho 0.2: a false alarm (size 0.077)"},
    {0.95, 0.90, 0.80, 2000, true, "two AR(0.95) with shocks correlated 0.8"},
    {0.579, 0.568, 0.622, 5000, true, "a 0.6, rho 0.65 (size 0.088, within two errors)"},
    {0.790, 0.775, 0.294, 5000, true, "a 0.8, rho 0.35 (size 0.095, within two errors)"},
    {0.890, 0.881, 0.086, 5000, true, "a 0.9, rho 0.2 (size 0.086, within two errors)"},
    {0.882, 0.000, 0.190, 5000, true, "X a 0.9, Y a 0, rho 0.5 (lag 3 of Y -> X 0.298)"},
    {0.453, 0.446, 0.801, 5000, false, "a 0.45, rho 0.8 (size 0.047)"},
    {0.704, 0.695, 0.349, 5000, false, "a 0.7, rho 0.35 (size 0.066)"},
    {0.605, 0.594, 0.502, 5000, false, "a 0.6, rho 0.5 (size 0.058)"},
    {0.586, 0.581, 0.475, 12000, true, "a 0.6, rho 0.5 (size 0.088, within two errors)"},
    {0.966, 0.962, 0.086, 12000, true, "a 0.97, rho 0.2 (size 0.200)"},
    {0.452, 0.447, 0.800, 12000, false, "a 0.45, rho 0.8 (size 0.068)"},
    {0.971, 0.969, 0.034, 12000, false, "a 0.97, rho 0 (size 0.078)"},
    // A persistent series beside one without memory and without a link:
    // not a pair of the zone at any length.
    {0.98, 0.06, 0.06, 150, false, "a random walk and white noise"},
    {0.98, 0.13, 0.04, 150, false, "a random walk and white noise"},
    {0.98, 0.06, 0.06, 5000, false, "a random walk and white noise"},
};

TEST(NullRule, TheStudysCellsOnEitherSideOfTheEdge) { expect_cases(STUDY_CELLS, std::size(STUDY_CELLS)); }

// The pairs of a persistent X and a white-noise Y (a2 = 0) whose size is
// above 0.10 at some lag of Y -> X: at the 1% quantiles of their
// replications' figures and at their medians (validation/results/more/,
// "The warning rule on the estimates"), each flagged.
const rule_case WHITE_NOISE_Y_IN_THE_ZONE[] = {
    {0.708, 0.000, 0.417, 500, true, "X a 0.8, rho 0.8, 1% quantiles (lag 2 of Y -> X 0.118)"},
    {0.794, 0.030, 0.483, 500, true, "X a 0.8, rho 0.8, medians"},
    {0.660, 0.000, 0.544, 2000, true, "X a 0.7, rho 0.8, 1% quantiles (lag 2 of Y -> X 0.158)"},
    {0.700, 0.016, 0.572, 2000, true, "X a 0.7, rho 0.8, medians"},
    {0.767, 0.000, 0.451, 2000, true, "X a 0.8, rho 0.8, 1% quantiles (Y -> X 0.196, lag 2 0.326)"},
    {0.799, 0.016, 0.480, 2000, true, "X a 0.8, rho 0.8, medians"},
    {0.573, 0.000, 0.624, 5000, true, "X a 0.6, rho 0.8, 1% quantiles (lag 2 of Y -> X 0.134)"},
    {0.600, 0.009, 0.640, 5000, true, "X a 0.6, rho 0.8, medians"},
    {0.674, 0.000, 0.553, 5000, true, "X a 0.7, rho 0.8, 1% quantiles (lag 2 of Y -> X 0.324)"},
    {0.699, 0.010, 0.572, 5000, true, "X a 0.7, rho 0.8, medians"},
    {0.778, 0.000, 0.268, 5000, true, "X a 0.8, rho 0.5, 1% quantiles (lag 2 of Y -> X 0.144)"},
    {0.799, 0.009, 0.300, 5000, true, "X a 0.8, rho 0.5, medians"},
    {0.774, 0.000, 0.459, 5000, true, "X a 0.8, rho 0.8, 1% quantiles (Y -> X 0.440, lag 2 0.666)"},
    {0.799, 0.009, 0.480, 5000, true, "X a 0.8, rho 0.8, medians"},
    // Longer than the pairs were run: the zone grows with n.
    {0.799, 0.006, 0.480, 8000, true, "X a 0.8, rho 0.8, between 5000 and 12000"},
    {0.799, 0.004, 0.480, 12000, true, "X a 0.8, rho 0.8, at 12000"},
    {0.799, 0.003, 0.480, 32767, true, "X a 0.8, rho 0.8, beyond 12000"},
};

TEST(NullRule, APersistentXBesideAWhiteNoiseYThatMovesWithIt) {
    expect_cases(WHITE_NOISE_Y_IN_THE_ZONE, std::size(WHITE_NOISE_Y_IN_THE_ZONE));
}

// Pairs that must stay silent: the same white-noise-Y pairs where the study
// finds no excess (at their medians), series that do not move together
// however persistent they are, and the fixed inputs' pairs, at their
// figures as a scan reports them.
const rule_case STAY_SILENT[] = {
    {0.799, 0.015, 0.300, 2000, false, "X a 0.8, white-noise Y, rho 0.5 (worst lag 0.098)"},
    {0.599, 0.014, 0.640, 2000, false, "X a 0.6, white-noise Y, rho 0.8 (worst lag 0.062)"},
    {0.700, 0.015, 0.357, 2000, false, "X a 0.7, white-noise Y, rho 0.5 (worst lag 0.070)"},
    {0.794, 0.031, 0.301, 500, false, "X a 0.8, white-noise Y, rho 0.5 (worst lag 0.072)"},
    {0.694, 0.032, 0.570, 500, false, "X a 0.7, white-noise Y, rho 0.8 (worst lag 0.070)"},
    {0.699, 0.009, 0.356, 5000, false, "X a 0.7, white-noise Y, rho 0.5 (worst lag 0.080)"},
    {0.599, 0.009, 0.399, 5000, false, "X a 0.6, white-noise Y, rho 0.5 (worst lag 0.062)"},
    {0.951, 0.827, -0.195, 54, false, "examples/egg.txt and examples/chicken.txt"},
    {0.98, 0.06, 0.06, 1000, false, "a random walk and white noise"},
    {0.98, 0.06, 0.06, 12000, false, "a random walk and white noise"},
    {0.971, 0.969, 0.034, 12000, false, "a 0.97, rho 0 (size 0.078)"},
    {-0.0004, 0.092, 0.639, 1859, false, "examples/dax.txt and examples/ftse.txt"},
    {0.578, 0.121, 0.252, 1057, false, "a fixed input's AR(0.6) noise and its echo"},
    {0.502, 0.127, 0.285, 10803, false, "a fixed input's pair at n = 10803"},
};

TEST(NullRule, PairsThatMustStaySilent) { expect_cases(STAY_SILENT, std::size(STAY_SILENT)); }

// Below the shortest studied length its map, above the longest the
// longest's, between two studied lengths either one's.
const rule_case BETWEEN_AND_BEYOND[] = {
    {0.77, 0.0, 0.25, 199, true, "n = 200's map below 200"},
    {0.77, 0.0, 0.25, 30, true, "n = 200's map below 200"},
    {0.76, 0.0, 0.25, 30, false, "n = 200's map below 200"},
    {0.77, 0.0, 0.24, 30, false, "n = 200's map below 200"},
    {0.88, 0.80, 0.0, 500, false, "n = 500's own map"},
    {0.85, 0.85, 0.06, 1000, true, "n = 500's map between 500 and 2000"},
    {0.85, 0.85, 0.06, 2000, false, "n = 2000's own map"},
    {0.56, 0.56, 0.76, 1000, true, "n = 2000's map between 500 and 2000"},
    {0.56, 0.56, 0.76, 500, false, "n = 500's own map"},
    {0.80, 0.80, 0.30, 1000, false, "neither map between 500 and 2000"},
    {0.95, 0.30, 0.10, 8000, true, "n = 5000's map between 5000 and 12000"},
    {0.90, 0.90, 0.07, 8000, true, "n = 5000's map between 5000 and 12000"},
    {0.90, 0.90, 0.07, 12000, false, "n = 12000's own map"},
    {0.95, 0.30, 0.10, 12000, true, "n = 12000's map takes the corners of unequal pairs at 5000"},
    {0.77, 0.00, 0.25, 12000, true, "n = 12000's map takes the corners of unequal pairs at 5000"},
    {0.77, 0.00, 0.25, 2000, false, "n = 2000's own map"},
    {0.58, 0.58, 0.45, 8000, true, "n = 12000's map between 5000 and 12000"},
    {0.58, 0.58, 0.45, 5000, false, "n = 5000's own map"},
    {0.91, 0.88, 0.62, 1, true, "a warning's figures, at every length"},
    {0.91, 0.88, 0.62, 777, true, "a warning's figures, at every length"},
    {0.91, 0.88, 0.62, 32767, true, "a warning's figures, at every length"},
    {0.91, 0.88, 0.62, INT_MAX, true, "a warning's figures, at every length"},
};

TEST(NullRule, BetweenAndBeyondTheStudiedLengths) { expect_cases(BETWEEN_AND_BEYOND, std::size(BETWEEN_AND_BEYOND)); }

TEST(NullRule, NoFigureNoWarning) {
    const double bad[] = {NaN, -NaN};
    for (double x : bad) {
        EXPECT_FALSE(source_null_may_mislead(x, 0.99, 0.9, 2000));
        EXPECT_FALSE(source_null_may_mislead(0.99, x, 0.9, 2000));
        EXPECT_FALSE(source_null_may_mislead(0.99, 0.99, x, 2000));
        EXPECT_FALSE(source_null_may_mislead(x, x, x, 2000));
    }
    // Without a length there is no map.
    EXPECT_FALSE(source_null_may_mislead(0.99, 0.99, 0.9, 0));
    EXPECT_FALSE(source_null_may_mislead(0.99, 0.99, 0.9, -5));
    EXPECT_FALSE(source_null_may_mislead(0.99, 0.99, 0.9, INT_MIN));
    EXPECT_TRUE(source_null_may_mislead(0.99, 0.99, 0.9, 1));
}

// The sign of a series does not change the test (closeness is a distance),
// so a negative same-time correlation warns as its absolute value does; a
// negative autocorrelation as its absolute value (the study's a = -0.9
// misleads as 0.9 does); the two series may be given in either order.
TEST(NullRule, SymmetricInSignsAndInTheOrderOfTheSeries) {
    const double as[] = {-0.9, 0.0, 0.3, 0.55, 0.6, 0.7, 0.8, 0.85, 0.9, 0.95, 0.99};
    const double rhos[] = {0.0, 0.05, 0.1, 0.2, 0.3, 0.45, 0.6, 0.75, 0.9, 1.0};
    const int ns[] = {30, 200, 350, 500, 1000, 2000, 3000, 5000, 8000, 12000, 20000, 32767};
    for (int n : ns)
        for (double a1 : as)
            for (double a2 : as)
                for (double rho : rhos) {
                    const bool w = source_null_may_mislead(a1, a2, rho, n);
                    EXPECT_EQ(source_null_may_mislead(a1, a2, -rho, n), w) << a1 << " " << a2 << " " << rho << " " << n;
                    EXPECT_EQ(source_null_may_mislead(a2, a1, rho, n), w) << a1 << " " << a2 << " " << rho << " " << n;
                    EXPECT_EQ(source_null_may_mislead(-a1, a2, rho, n), w) << a1 << " " << a2 << " " << rho << " " << n;
                    EXPECT_EQ(source_null_may_mislead(-a1, -a2, -rho, n), w) << a1 << " " << a2 << " " << rho << " " << n;
                }
}

// More persistence of either series or a stronger same-time link never
// silences the warning; only the absolute values count.
TEST(NullRule, MorePersistenceOrCorrelationNeverSilencesIt) {
    const int ns[] = {100, 200, 350, 500, 1000, 2000, 3000, 5000, 8000, 12000, 20000, 32767};
    for (int n : ns)
        for (int i = 0; i <= 100; i += 2)
            for (int k = 0; k <= i; k += 5)
                for (int j = 0; j <= 100; j += 2) {
                    const double a = i / 100.0, b = k / 100.0, c = j / 100.0;
                    if (!source_null_may_mislead(a, b, c, n)) continue;
                    if (i < 100) {
                        EXPECT_TRUE(source_null_may_mislead((i + 2) / 100.0, b, c, n)) << a << " " << b << " " << c << " " << n;
                    }
                    if (k + 5 <= i) {
                        EXPECT_TRUE(source_null_may_mislead(a, (k + 5) / 100.0, c, n)) << a << " " << b << " " << c << " " << n;
                    }
                    if (j < 100) {
                        EXPECT_TRUE(source_null_may_mislead(a, b, (j + 2) / 100.0, n)) << a << " " << b << " " << c << " " << n;
                    }
                    EXPECT_TRUE(source_null_may_mislead(-a, b, -c, n));
                    EXPECT_TRUE(source_null_may_mislead(b, -a, c, n));
                }
}

// Infinite figures are not NaN: they are compared like any other.
TEST(NullRule, InfiniteFiguresAreCompared) {
    EXPECT_TRUE(source_null_may_mislead(INF, 0.0, 1.0, 2000));
    EXPECT_TRUE(source_null_may_mislead(-INF, -INF, 1.0, 2000));
    EXPECT_TRUE(source_null_may_mislead(0.99, 0.0, -INF, 2000));
    EXPECT_FALSE(source_null_may_mislead(0.5, 0.0, INF, 2000));
}

}  // namespace
