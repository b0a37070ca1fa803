// The conditional study's designs: each recovers the coefficients it states,
// with the lags where they are said to be (a regression that offers the
// neighbouring lags finds 0 there), the unrelated series are unrelated, and
// a seed gives the same bits each time.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "condition_designs.h"
#include "least_squares.h"

using namespace npgc;

namespace {

// Simulates long series from each conditional design, then fits them by least squares and compares
// the estimates with the stated coefficients. make() fills a made, its pointers go into regress()
// as target and lagged columns, and expect_near() checks the result in column order. N fixes both
// the buffer layout and the loop bounds of the helpers, so they accept only series of exactly N
// values. At this length a coefficient's sampling error is roughly 1/sqrt(200000) = 0.0022, well
// inside the tolerances used.
constexpr int N = 200000;

struct made {
    std::vector<double> x, y, extras;
    // The extra series lie end to end, so series j starts at element j * N. The pointer aims into
    // extras and is valid only while this made lives; j is not range-checked.
    const double *extra(int j) const { return extras.data() + static_cast<long>(j) * N; }
};

made make(condition_design design, std::uint64_t seed) {
    made m;
    m.x.resize(N);
    m.y.resize(N);
    m.extras.resize(static_cast<std::size_t>(condition_design_extras(design)) * N);
    simulate_condition_design(design, N, seed, m.x.data(), m.y.data(), m.extras.data());
    return m;
}

// Columns of a regression at t = 2..N-1: series s at lag l, as (s, l).
struct column {
    const double *series;
    int lag;
};

// Rows start at t = 2 so that lags up to 2 stay inside the series; a lag of 3 would read before
// its start. Coefficients come back in the order of the columns, and no intercept column is added
// here.
std::vector<double> regress(const double *target, std::initializer_list<column> columns) {
    std::vector<std::vector<double>> x;
    std::vector<double> y;
    for (int t = 2; t < N; ++t) y.push_back(target[t]);
    for (const column &c : columns) {
        std::vector<double> values;
        for (int t = 2; t < N; ++t) values.push_back(c.series[t - c.lag]);
        x.push_back(values);
    }
    return least_squares(x, y);
}

double correlation(const double *a, const double *b) {
    double ma = 0, mb = 0;
    for (int i = 0; i < N; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= N;
    mb /= N;
    double sab = 0, saa = 0, sbb = 0;
    for (int i = 0; i < N; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

// The size check stops this helper before want[i] could run past its end. ASSERT_EQ returns only
// from the helper, so the calling test carries on.
void expect_near(const std::vector<double> &got, const std::vector<double> &want, const char *what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.015) << what << ", coefficient " << i;
}

TEST(ConditionDesigns, CommonDriverFeedsXAtLagOneAndYAtLagTwo) {
    const made m = make(CONDITION_COMMON_DRIVER, 11);
    const double *z = m.extra(0);
    expect_near(regress(z, {{z, 1}}), {0.3}, "Z on Z[-1]");
    expect_near(regress(m.x.data(), {{m.x.data(), 1}, {z, 1}, {z, 2}}), {0.3, 0.6, 0.0}, "X on X[-1], Z[-1], Z[-2]");
    // Z[-1] and Z[-2] are themselves correlated at 0.3, so both must be in one fit for the idle
    // lag to come out at 0.
    expect_near(regress(m.y.data(), {{m.y.data(), 1}, {z, 1}, {z, 2}}), {0.3, 0.0, 0.6}, "Y on Y[-1], Z[-1], Z[-2]");
    // Given Z's past, X's own past adds nothing to Y.
    expect_near(regress(m.y.data(), {{m.y.data(), 1}, {z, 2}, {m.x.data(), 1}}), {0.3, 0.6, 0.0},
                "Y on Y[-1], Z[-2], X[-1]");
}

TEST(ConditionDesigns, ChainRunsFromXThroughZToY) {
    const made m = make(CONDITION_CHAIN, 12);
    const double *z = m.extra(0);
    expect_near(regress(m.x.data(), {{m.x.data(), 1}}), {0.3}, "X on X[-1]");
    expect_near(regress(z, {{z, 1}, {m.x.data(), 1}, {m.x.data(), 2}}), {0.3, 0.6, 0.0}, "Z on Z[-1], X[-1], X[-2]");
    // Z[-1] already holds 0.6 X[-2], so X reaches Y only through Z and X[-1] is left with 0.
    expect_near(regress(m.y.data(), {{m.y.data(), 1}, {z, 1}, {m.x.data(), 1}}), {0.3, 0.6, 0.0},
                "Y on Y[-1], Z[-1], X[-1]");
}

TEST(ConditionDesigns, DirectLinkAndIndependentPairBesideUnrelatedSeries) {
    for (condition_design design : {CONDITION_DIRECT_LINK, CONDITION_INDEPENDENT}) {
        const bool link = design == CONDITION_DIRECT_LINK;
        const made m = make(design, 13);
        // The loops below index three extras, so a smaller count must end the test here.
        ASSERT_EQ(condition_design_extras(design), 3);
        expect_near(regress(m.x.data(), {{m.x.data(), 1}}), {0.3}, "X on X[-1]");
        expect_near(regress(m.y.data(), {{m.y.data(), 1}, {m.x.data(), 1}, {m.x.data(), 2}}),
                    {0.3, link ? 0.2 : 0.0, 0.0}, "Y on Y[-1], X[-1], X[-2]");
        for (int j = 0; j < 3; ++j) {
            const double *c = m.extra(j);
            expect_near(regress(c, {{c, 1}}), {0.3}, "C on C[-1]");
            EXPECT_NEAR(correlation(c, m.x.data()), 0.0, 0.01) << j;
            EXPECT_NEAR(correlation(c, m.y.data()), 0.0, 0.01) << j;
            // Starting at j + 1 visits each pair once: (0,1), (0,2), (1,2).
            for (int k = j + 1; k < 3; ++k) EXPECT_NEAR(correlation(c, m.extra(k)), 0.0, 0.01) << j << " " << k;
            // Y does not depend on C's past either.
            expect_near(regress(m.y.data(), {{m.y.data(), 1}, {m.x.data(), 1}, {c, 1}}), {0.3, link ? 0.2 : 0.0, 0.0},
                        "Y on Y[-1], X[-1], C[-1]");
        }
    }
}

TEST(ConditionDesigns, ASeedGivesTheSameBitsAndAnotherSeedOtherSeries) {
    // Relies on the enumerators running from 0 without gaps up to CONDITION_DESIGN_COUNT.
    for (int d = 0; d < CONDITION_DESIGN_COUNT; ++d) {
        const auto design = static_cast<condition_design>(d);
        const int n = 300, k = condition_design_extras(design);
        std::vector<double> x1(n), y1(n), z1(static_cast<std::size_t>(k) * n), x2(n), y2(n),
            z2(static_cast<std::size_t>(k) * n), x3(n), y3(n), z3(static_cast<std::size_t>(k) * n);
        simulate_condition_design(design, n, 99, x1.data(), y1.data(), z1.data());
        simulate_condition_design(design, n, 99, x2.data(), y2.data(), z2.data());
        simulate_condition_design(design, n, 100, x3.data(), y3.data(), z3.data());
        // Vector equality compares element by element with no tolerance, so a change in the last
        // bit fails.
        EXPECT_EQ(x1, x2) << d;
        EXPECT_EQ(y1, y2) << d;
        EXPECT_EQ(z1, z2) << d;
        EXPECT_NE(x1, x3) << d;
        // Needs at least one extra series in every design, since two empty vectors compare equal.
        EXPECT_NE(z1, z3) << d;
    }
}

}  // namespace
