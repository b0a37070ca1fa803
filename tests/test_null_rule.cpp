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
    {0.80, 0.80, 0.57, 200, true, "a 0.9, rho 0.8 (size 0.124)"},
    {0.96, 0.96, 0.01, 200, false, "a 0.97, rho 0.2 (size 0.101): the correlation cannot be told from 0, and the residual null is oversized too (0.106)"},
    {0.89, 0.28, 0.47, 200, true, "X a 0.9, Y a 0.3, rho 0.8 at its medians (lags 2 and 3 of Y -> X 0.10 and 0.08)"},
    {0.70, 0.70, 0.80, 200, false, "a 0.7, rho 0.8 (size 0.044)"},
    {0.61, 0.60, 0.80, 200, false, "a 0.6, rho 0.8 (size 0.016)"},
    {0.80, 0.80, 0.52, 200, true, "a 0.8, rho 0.5: a false alarm (size 0.050)"},
    {0.743, 0.743, 0.521, 500, true, "a 0.8, rho 0.65 (size 0.101)"},
    {0.857, 0.857, 0.062, 500, true, "a 0.9, rho 0.35 (size 0.083, within two errors of 0.10)"},
    {0.833, 0.28, 0.378, 500, true, "X a 0.9, Y a 0.3, rho 0.8 (lag 3 of Y -> X 0.224)"},
    {0.70, 0.70, 0.80, 500, false, "a 0.7, rho 0.8 (size 0.042)"},
    {0.81, 0.80, 0.35, 500, false, "a 0.8, rho 0.35 (size 0.073)"},
    {0.565, 0.565, 0.770, 2000, true, "a 0.6, rho 0.8 (size 0.093, within two errors)"},
    {0.677, 0.677, 0.429, 2000, true, "a 0.7, rho 0.5 (size 0.084, within two errors)"},
    {0.873, 0.0, 0.174, 2000, true, "X a 0.9, Y a 0, rho 0.5 (Y -> X lags 1..5 0.148)"},
    {0.61, 0.61, 0.65, 2000, false, "a 0.6, rho 0.65 (size 0.062)"},
    {0.80, 0.80, 0.35, 2000, false, "a 0.8, rho 0.35 (size 0.080)"},
    {0.90, 0.90, 0.20, 2000, true, "a 0.9, rho 0.2: a false alarm (size 0.077)"},
    {0.95, 0.90, 0.80, 2000, true, "two AR(0.95) with shocks correlated 0.8"},
    {0.579, 0.579, 0.622, 5000, true, "a 0.6, rho 0.65 (size 0.088, within two errors)"},
    {0.790, 0.790, 0.294, 5000, true, "a 0.8, rho 0.35 (size 0.095, within two errors)"},
    {0.890, 0.890, 0.087, 5000, true, "a 0.9, rho 0.2 (size 0.086, within two errors)"},
    {0.45, 0.45, 0.80, 5000, false, "a 0.45, rho 0.8 (size 0.047)"},
    {0.70, 0.70, 0.35, 5000, false, "a 0.7, rho 0.35 (size 0.066)"},
    {0.60, 0.60, 0.50, 5000, false, "a 0.6, rho 0.5 (size 0.058)"},
    {0.587, 0.587, 0.475, 12000, true, "a 0.6, rho 0.5 (size 0.088, within two errors)"},
    {0.967, 0.967, 0.087, 12000, true, "a 0.97, rho 0.2 (size 0.200)"},
    {0.45, 0.45, 0.80, 12000, false, "a 0.45, rho 0.8 (size 0.068)"},
    {0.97, 0.97, 0.03, 12000, false, "a 0.97, rho 0 (size 0.078)"},
    {0.92, -0.01, 0.18, 60, false, "a short random walk against noise: no same-time link to keep"},
    {0.95, 0.83, -0.19, 54, false, "egg and chicken: persistent, but hardly moving together"},
};

TEST(NullRule, TheStudysCellsOnEitherSideOfTheEdge) { expect_cases(STUDY_CELLS, std::size(STUDY_CELLS)); }

// Below the shortest studied length its map, above the longest the
// longest's, between two studied lengths either one's.
const rule_case BETWEEN_AND_BEYOND[] = {
    {0.77, 0.0, 0.25, 199, true, "n = 200's map below 200"},
    {0.77, 0.0, 0.25, 30, true, "n = 200's map below 200"},
    {0.76, 0.0, 0.25, 30, false, "n = 200's map below 200"},
    {0.77, 0.0, 0.25, 500, false, "n = 500's own map"},
    {0.85, 0.85, 0.06, 1000, true, "n = 500's map between 500 and 2000"},
    {0.85, 0.85, 0.06, 2000, false, "n = 2000's own map"},
    {0.56, 0.56, 0.76, 1000, true, "n = 2000's map between 500 and 2000"},
    {0.56, 0.56, 0.76, 500, false, "n = 500's own map"},
    {0.80, 0.80, 0.30, 1000, false, "neither map between 500 and 2000"},
    {0.90, 0.90, 0.06, 8000, true, "n = 5000's map between 5000 and 12000"},
    {0.90, 0.90, 0.06, 12000, false, "n = 12000's own map"},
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

// More persistence or a stronger same-time link never silences the warning.
TEST(NullRule, MorePersistenceOrCorrelationNeverSilencesIt) {
    const int ns[] = {100, 200, 350, 500, 1000, 2000, 3000, 5000, 8000, 12000, 20000, 32767};
    for (int n : ns)
        for (int i = 0; i <= 100; ++i)
            for (int j = 0; j <= 100; ++j) {
                const double a = i / 100.0, c = j / 100.0;
                if (!source_null_may_mislead(a, 0.0, c, n)) continue;
                if (i < 100) {
                    EXPECT_TRUE(source_null_may_mislead((i + 1) / 100.0, 0.0, c, n)) << a << " " << c << " " << n;
                }
                if (j < 100) {
                    EXPECT_TRUE(source_null_may_mislead(a, 0.0, (j + 1) / 100.0, n)) << a << " " << c << " " << n;
                }
                // Only the larger absolute autocorrelation counts, and its
                // sign does not.
                EXPECT_TRUE(source_null_may_mislead(a, -0.5 * a, c, n));
                EXPECT_TRUE(source_null_may_mislead(a, a, c, n));
                EXPECT_TRUE(source_null_may_mislead(-a, 0.0, c, n));
                EXPECT_TRUE(source_null_may_mislead(0.3 * a, -a, -c, n));
            }
}

// Infinite figures are not NaN: they are compared like any other.
TEST(NullRule, InfiniteFiguresAreCompared) {
    EXPECT_TRUE(source_null_may_mislead(INF, 0.0, 1.0, 2000));
    EXPECT_TRUE(source_null_may_mislead(-INF, -INF, 1.0, 2000));
    EXPECT_TRUE(source_null_may_mislead(0.99, 0.0, -INF, 2000));
}

}  // namespace
