// The VAR prefilter: its least squares against mpmath's at 400 bits on
// designs of condition numbers up to 10^6 (tests/data/least_squares_table.txt),
// its residuals and its order by the Schwarz criterion against mpmath's, the
// order it finds on series of a known one, its bits, and the prefilter
// through the library: the scan on its residuals, their length, the checks in
// their order with positions counting the values as passed, the refusal, the
// notice, and none giving every bit as without the option.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "dialogue_cases.h"
#include "npgc/npgc.h"
#include "stats/logarithm.h"
#include "stats/regression.h"
#include "stats/var_fit.h"

using namespace npgc;

namespace {

using fixtures::noise;

// Reads a double from the hexadecimal form of its 64 bits, so the table's values arrive without
// decimal rounding: 3ff0000000000000 gives exactly 1.0. A word that is not hexadecimal makes
// stoull throw.
double from_bits(const std::string &hex) {
    const std::uint64_t b = std::stoull(hex, nullptr, 16);
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

std::uint64_t bits_of(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Stricter than ==, since 0.0 and -0.0 differ here, and looser in one case: two NaNs count as the
// same whatever their sign or payload.
bool same_bits(double a, double b) { return bits_of(a) == bits_of(b) || (std::isnan(a) && std::isnan(b)); }

// One least squares problem with its reference answer. x and y are stored row by row (row r starts
// at r * q and at r * k), while beta is stored response by response: coefficient i of response j
// is at j * q + i.
struct table_system {
    int rows = 0, q = 0, k = 0;
    double kappa = 0;
    std::vector<double> x, y, beta;
};

// One VAR fixture of k series of n values, with reference answers for the orders 1 to m. Series j
// starts at j * n. The criterion of order p is at bic[p - 1], and its residuals are k runs of n -
// p values, one run for each series.
struct table_var {
    int n = 0, k = 0, m = 0;
    std::vector<double> series, bic;
    std::vector<std::vector<double>> residuals;  // order p at p - 1
};

struct table {
    std::vector<table_system> systems;
    std::vector<table_var> vars;
};

// Takes every word left on the line, so the caller must have read the line's head, and any order
// number, before the call.
std::vector<double> doubles(std::istringstream &in) {
    std::vector<double> v;
    std::string word;
    while (in >> word) v.push_back(from_bits(word));
    return v;
}

// Parsed once, on the first call, and shared by the tests, which must copy a system before they
// change it. The lines depend on their order: x, y and beta belong to the last system line above
// them, and series, bic and residuals to the last var line. A file that cannot be opened gives an
// empty table and no error, which the tests that assert the counts of systems and vars then catch.
const table &known_answers() {
    static const table t = [] {
        table out;
        std::ifstream in(std::string(NPGC_SOURCE) + "/tests/data/least_squares_table.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string head;
            words >> head;
            if (head == "system") {
                table_system s;
                std::string kappa;
                words >> s.rows >> s.q >> s.k >> kappa;
                s.kappa = from_bits(kappa);
                out.systems.push_back(s);
            } else if (head == "x") {
                out.systems.back().x = doubles(words);
            } else if (head == "y") {
                out.systems.back().y = doubles(words);
            } else if (head == "beta") {
                out.systems.back().beta = doubles(words);
            } else if (head == "var") {
                table_var v;
                words >> v.n >> v.k >> v.m;
                out.vars.push_back(v);
            } else if (head == "series") {
                out.vars.back().series = doubles(words);
            } else if (head == "bic") {
                out.vars.back().bic = doubles(words);
            } else if (head == "residuals") {
                // The order is read only to get past it. The values go to the next free place, so
                // the file must list the residuals from order 1 upwards for order p to land at p -
                // 1.
                int p;
                words >> p;
                out.vars.back().residuals.push_back(doubles(words));
            }
        }
        return out;
    }();
    return t;
}

// The normal equations of a system, its rows added in order, solved.
bool solve(const table_system &s, std::vector<double> *beta) {
    // The two layouts differ: b holds response j of coefficient i at i * k + j, while the solution
    // puts it at j * q + i. With q = 5 and k = 2, coefficient 3 of response 1 is b[7] and beta[8].
    std::vector<double> a(static_cast<std::size_t>(s.q * s.q)), b(static_cast<std::size_t>(s.q * s.k));
    std::vector<double> scratch(least_squares_scratch_size(s.q));
    normal_equations_clear(s.q, s.k, a.data(), b.data());
    for (int r = 0; r < s.rows; ++r)
        normal_equations_add_row(&s.x[static_cast<std::size_t>(r * s.q)], &s.y[static_cast<std::size_t>(r * s.k)],
                                 s.q, s.k, a.data(), b.data());
    beta->assign(static_cast<std::size_t>(s.q * s.k), 0.0);
    return least_squares_solve(a.data(), b.data(), s.q, s.k, beta->data(), scratch.data());
}

TEST(PrefilterLeastSquares, MatchesHighPrecisionWithinTheNormalEquationsBound) {
    const table &t = known_answers();
    // Without the count an unread table would leave the loop below nothing to do, and the test
    // would pass without having compared anything.
    ASSERT_EQ(t.systems.size(), 21u) << "tests/data/least_squares_table.txt unread";
    double worst_ratio = 0;  // the largest relative error / (1e-15 kappa^2)
    for (const table_system &s : t.systems) {
        ASSERT_EQ(s.x.size(), static_cast<std::size_t>(s.rows * s.q));
        ASSERT_EQ(s.beta.size(), static_cast<std::size_t>(s.q * s.k));
        std::vector<double> beta;
        ASSERT_TRUE(solve(s, &beta)) << s.rows << "x" << s.q << ", kappa " << s.kappa;
        // The error of a response is its largest absolute error over its largest reference
        // coefficient, and the worst response counts. Dividing coefficient by coefficient would
        // instead let one that is nearly zero dominate.
        double worst = 0;
        for (int j = 0; j < s.k; ++j) {
            double error = 0, size = 0;
            for (int i = 0; i < s.q; ++i) {
                const std::size_t at = static_cast<std::size_t>(j * s.q + i);
                error = std::max(error, std::fabs(beta[at] - s.beta[at]));
                size = std::max(size, std::fabs(s.beta[at]));
            }
            worst = std::max(worst, error / size);
        }
        // Forming the normal equations squares the condition number, so the bound grows with kappa
        // squared: kappa 10 allows 1e-13 and kappa 1e6 allows 1e-3.
        const double bound = 1e-15 * s.kappa * s.kappa;
        EXPECT_LE(worst, bound) << s.rows << "x" << s.q << " with " << s.k << " responses, kappa " << s.kappa;
        worst_ratio = std::max(worst_ratio, worst / bound);
        std::printf("least squares %3dx%d, k %d, kappa %8.2e: relative error %.2e (%.3f of 1e-15 kappa^2)\n",
                    s.rows, s.q, s.k, s.kappa, worst, worst / bound);
    }
    std::printf("worst: %.3f of the bound\n", worst_ratio);
}

// One response through least_squares_solve is the residual null's
// cholesky_solve, bit for bit: the two share the factor and its steps.
TEST(PrefilterLeastSquares, IsTheResidualNullsCholeskyBitForBit) {
    for (const table_system &s : known_answers().systems) {
        std::vector<double> a(static_cast<std::size_t>(s.q * s.q)), b(static_cast<std::size_t>(s.q * s.k));
        normal_equations_clear(s.q, s.k, a.data(), b.data());
        for (int r = 0; r < s.rows; ++r)
            normal_equations_add_row(&s.x[static_cast<std::size_t>(r * s.q)],
                                     &s.y[static_cast<std::size_t>(r * s.k)], s.q, s.k, a.data(), b.data());
        std::vector<double> all;
        ASSERT_TRUE(solve(s, &all));
        for (int j = 0; j < s.k; ++j) {
            std::vector<double> column(static_cast<std::size_t>(s.q)), one(static_cast<std::size_t>(s.q));
            std::vector<double> scratch(cholesky_scratch_size(s.q));
            // Gathers one response from b, where the k responses of a coefficient lie side by
            // side, because cholesky_solve takes a single right-hand side. The same matrix a then
            // serves each response in turn.
            for (int i = 0; i < s.q; ++i) column[i] = b[static_cast<std::size_t>(i * s.k + j)];
            ASSERT_TRUE(cholesky_solve(a.data(), column.data(), s.q, one.data(), scratch.data()));
            for (int i = 0; i < s.q; ++i)
                EXPECT_TRUE(same_bits(one[i], all[static_cast<std::size_t>(j * s.q + i)]))
                    << "kappa " << s.kappa << ", response " << j << ", coefficient " << i;
        }
    }
}

// A column that another determines: the pivot rule refuses the fit, as the
// residual null's does.
TEST(PrefilterLeastSquares, RefusesADependentColumn) {
    // A copy, so that the shared table keeps its values for the other tests. The reference beta no
    // longer fits the changed design, and is not read here.
    table_system s = known_answers().systems[8];  // 80 x 5
    // Doubling is exact in binary, so the last of the five columns is an exact multiple of column
    // 1 in every row, with no rounding to hide the dependence.
    for (int r = 0; r < s.rows; ++r) s.x[static_cast<std::size_t>(r * s.q + 4)] = 2 * s.x[static_cast<std::size_t>(r * s.q + 1)];
    std::vector<double> beta;
    EXPECT_FALSE(solve(s, &beta));
}

struct fitted {
    var_outcome outcome;
    std::vector<std::vector<double>> residuals;
};

// Runs var_residuals on vectors and owns all the buffers it needs. With lags 0 the criterion
// chooses an order from 1 to max_lag; any other value is the order to fit. The series must not be
// empty as a set and must all be as long as the first, whose length is taken for n. A criterion
// vector, if given, is resized to max_lag, with order p at p - 1.
fitted fit(const std::vector<std::vector<double>> &series, int lags, int max_lag,
           std::vector<double> *criterion = nullptr) {
    const int k = static_cast<int>(series.size()), n = static_cast<int>(series[0].size());
    std::vector<const double *> in;
    for (const auto &s : series) in.push_back(s.data());
    fitted f;
    // Room for n residuals per series, as the order, and with it the count n - lags, is known only
    // once the call returns.
    f.residuals.assign(static_cast<std::size_t>(k), std::vector<double>(static_cast<std::size_t>(n), NAN));
    std::vector<double *> out;
    for (auto &r : f.residuals) out.push_back(r.data());
    // Sized for the larger of the two orders, because a given order may exceed max_lag: the scan
    // test below fits 3 lags with a max_lag of 2.
    std::vector<double> scratch(var_scratch_size(k, n, std::max(lags, max_lag)));
    if (criterion != nullptr) criterion->assign(static_cast<std::size_t>(max_lag), NAN);
    f.outcome = var_residuals(in.data(), k, n, lags, max_lag, out.data(), scratch.data(),
                              criterion != nullptr ? criterion->data() : nullptr);
    // Cuts off the tail that the fit does not fill: 300 values at order 2 leave 298 residuals.
    if (f.outcome.fitted)
        for (auto &r : f.residuals) r.resize(static_cast<std::size_t>(n - f.outcome.lags));
    return f;
}

std::vector<std::vector<double>> series_of(const table_var &v) {
    std::vector<std::vector<double>> s;
    for (int j = 0; j < v.k; ++j)
        s.emplace_back(v.series.begin() + j * v.n, v.series.begin() + (j + 1) * v.n);
    return s;
}

// The kernel centres the series and mpmath does not: the residuals are the
// same all the same, to the normal equations' accuracy.
TEST(PrefilterVar, ResidualsAndOrderMatchHighPrecision) {
    const table &t = known_answers();
    ASSERT_EQ(t.vars.size(), 2u);
    for (const table_var &v : t.vars) {
        const auto series = series_of(v);
        // Each order is asked for by number here, so its residuals are compared even when the
        // criterion would not choose it.
        for (int p = 1; p <= v.m; ++p) {
            const fitted f = fit(series, p, v.m);
            ASSERT_TRUE(f.outcome.fitted);
            EXPECT_EQ(f.outcome.lags, p);
            EXPECT_GT(f.outcome.condition, 1.0);
            EXPECT_LT(f.outcome.condition, 1e3) << "a well-conditioned VAR";
            const std::vector<double> &want = v.residuals[static_cast<std::size_t>(p - 1)];
            ASSERT_EQ(want.size(), static_cast<std::size_t>(v.k * (v.n - p)));
            double error = 0, size = 0;
            for (int j = 0; j < v.k; ++j)
                for (int t0 = 0; t0 < v.n - p; ++t0) {
                    // Residual t0 belongs to time p + t0, since the first p values serve only as
                    // lags. The reference keeps the series one after another, n - p values apart.
                    const double w = want[static_cast<std::size_t>(j * (v.n - p) + t0)];
                    error = std::max(error, std::fabs(f.residuals[j][t0] - w));
                    size = std::max(size, std::fabs(w));
                }
            EXPECT_LE(error / size, 1e-13) << "k " << v.k << ", p " << p;
        }
        // The strict comparison keeps the smaller order when two criteria are equal.
        int best = 1;
        for (int p = 2; p <= v.m; ++p)
            if (v.bic[p - 1] < v.bic[best - 1]) best = p;
        std::vector<double> bic;
        const fitted chosen = fit(series, 0, v.m, &bic);
        ASSERT_TRUE(chosen.outcome.fitted);
        EXPECT_EQ(chosen.outcome.lags, best) << "k " << v.k;
        // The tolerance is relative for a criterion above 1 in size and absolute below that, so a
        // value near zero does not demand an impossible accuracy.
        for (int p = 1; p <= v.m; ++p)
            EXPECT_NEAR(bic[p - 1], v.bic[p - 1], 1e-12 * std::max(1.0, std::fabs(v.bic[p - 1])))
                << "k " << v.k << ", BIC(" << p << ")";
        // The refit of the order chosen is the fit given that order.
        const fitted given = fit(series, best, v.m);
        for (int j = 0; j < v.k; ++j)
            for (std::size_t i = 0; i < given.residuals[j].size(); ++i)
                ASSERT_TRUE(same_bits(given.residuals[j][i], chosen.residuals[j][i]));
    }
    // The fixtures are VAR(2) and VAR(1): mpmath's criterion finds them.
    EXPECT_EQ(std::min_element(t.vars[0].bic.begin(), t.vars[0].bic.end()) - t.vars[0].bic.begin(), 1);
    // Positions count from 0, so position 0 is order 1.
    EXPECT_EQ(std::min_element(t.vars[1].bic.begin(), t.vars[1].bic.end()) - t.vars[1].bic.begin(), 0);
}

// The criterion as the header writes it, order by order, each from its own
// normal equations on the rows t = M..n-1: the kernel's leading blocks of
// order M's must give its bits.
TEST(PrefilterVar, CriterionIsEachOrdersOwnFit) {
    for (const table_var &v : known_answers().vars) {
        const auto series = series_of(v);
        std::vector<double> kernel;
        ASSERT_TRUE(fit(series, 0, v.m, &kernel).outcome.fitted);
        // Every order is fitted on the same n - m rows, though a smaller order could use more.
        // Criteria taken from different rows could not be compared with each other.
        const int k = v.k, n = v.n, m = v.m, rows = n - m;
        std::vector<std::vector<double>> c(static_cast<std::size_t>(k), std::vector<double>(static_cast<std::size_t>(n)));
        for (int j = 0; j < k; ++j) {
            double sum = 0;
            // The additions run in time order, and the mean is over all n values, not just the
            // rows fitted. Another order of summing could round differently and break the
            // comparison of bits.
            for (int t = 0; t < n; ++t) sum = sum + series[j][t];
            for (int t = 0; t < n; ++t) c[j][t] = series[j][t] - sum / n;
        }
        for (int p = 1; p <= m; ++p) {
            const int q = k * p + 1;
            std::vector<double> a(static_cast<std::size_t>(q * q)), b(static_cast<std::size_t>(q * k)),
                beta(static_cast<std::size_t>(q * k)), scratch(least_squares_scratch_size(q)), x(q), y(k);
            normal_equations_clear(q, k, a.data(), b.data());
            // Fills x with the constant, then lag 1 of every series, then lag 2 and so on; with k
            // = 2, lag 2 of series 1 is at x[4]. Because the lags come in this order, the
            // regressors of order p are the first k * p + 1 of order m, which is what lets a
            // leading block of the larger matrix stand for the smaller fit.
            auto row = [&](int t) {
                x[0] = 1;
                for (int l = 1; l <= p; ++l)
                    for (int j = 0; j < k; ++j) x[1 + (l - 1) * k + j] = c[j][t - l];
                for (int j = 0; j < k; ++j) y[j] = c[j][t];
            };
            for (int t = m; t < n; ++t) {
                row(t);
                normal_equations_add_row(x.data(), y.data(), q, k, a.data(), b.data());
            }
            ASSERT_TRUE(least_squares_solve(a.data(), b.data(), q, k, beta.data(), scratch.data()));
            // The residuals' products are summed for j <= i only, as the matrix is symmetric; the
            // entries above the diagonal stay zero.
            std::vector<double> sigma(static_cast<std::size_t>(k * k), 0.0), factor(static_cast<std::size_t>(k * k));
            for (int t = m; t < n; ++t) {
                row(t);
                std::vector<double> e(k);
                for (int j = 0; j < k; ++j) {
                    // The sum starts from the intercept and adds the terms by rising index. The
                    // result is compared bit for bit, so this order may not change.
                    double f = beta[j * q];
                    for (int i = 1; i < q; ++i) f = f + beta[j * q + i] * x[i];
                    e[j] = y[j] - f;
                }
                for (int i = 0; i < k; ++i)
                    for (int j = 0; j <= i; ++j) sigma[i * k + j] = sigma[i * k + j] + e[i] * e[j];
            }
            for (int i = 0; i < k; ++i)
                for (int j = 0; j <= i; ++j) sigma[i * k + j] = sigma[i * k + j] / rows;
            ASSERT_TRUE(cholesky_factor(sigma.data(), k, factor.data()));
            // The determinant is the product of the squared diagonal entries of the Cholesky
            // factor, so its logarithm is twice the sum of theirs. This avoids forming the
            // determinant, which could overflow or underflow.
            double log_det = 0;
            for (int j = 0; j < k; ++j) log_det = log_det + portable_log(factor[j * k + j]);
            log_det = 2.0 * log_det;
            // The penalty counts the p * k * k lag coefficients and leaves out the k intercepts,
            // which every order has. For k = 2 and p = 3 on 100 rows it is 12 * log(100) / 100,
            // about 0.55.
            const double bic = log_det + (static_cast<double>(p * k * k) * portable_log(rows)) / rows;
            EXPECT_TRUE(same_bits(bic, kernel[p - 1])) << "k " << k << ", BIC(" << p << "): " << bic << " against "
                                                       << kernel[p - 1];
        }
    }
}

// A VAR of a known order, with the project's own uniform shocks.
std::vector<std::vector<double>> var_of_order(int order, int n, int seed) {
    // The first 200 values let the recursion forget its zero start and are dropped at the end. The
    // two shocks come from seed and seed + 1.
    const std::vector<double> e = noise(n + 200, seed), v = noise(n + 200, seed + 1);
    std::vector<double> x(n + 200, 0.0), y(n + 200, 0.0);
    // Starts at 3 so that t - 3 is a valid index at every order. The blocks below add up: order 2
    // has the terms of order 1 as well, and order 0 is the shocks alone. They read only past
    // values, so it does not matter which of x and y is updated first.
    for (int t = 3; t < n + 200; ++t) {
        x[t] = e[t];
        y[t] = v[t];
        if (order >= 1) {
            x[t] += 0.4 * x[t - 1] + 0.3 * y[t - 1];
            y[t] += 0.35 * y[t - 1];
        }
        if (order >= 2) {
            x[t] += -0.3 * x[t - 2];
            y[t] += 0.3 * x[t - 2] - 0.25 * y[t - 2];
        }
        if (order >= 3) {
            x[t] += 0.25 * y[t - 3];
            y[t] += -0.3 * y[t - 3];
        }
    }
    return {std::vector<double>(x.begin() + 200, x.end()), std::vector<double>(y.begin() + 200, y.end())};
}

TEST(PrefilterVar, CriterionFindsAKnownOrder) {
    for (const int order : {0, 1, 2, 3}) {
        for (const int seed : {11, 12}) {
            const fitted f = fit(var_of_order(order, 2000, seed), 0, 5);
            ASSERT_TRUE(f.outcome.fitted);
            // The search begins at one lag, so series with no dependence on the past are expected
            // to give order 1, not 0.
            EXPECT_EQ(f.outcome.lags, std::max(order, 1)) << "order " << order << ", seed " << seed;
        }
    }
}

// The bits of a fixed input's residuals, the same on every target: a hash
// of every residual's bits, in order.
TEST(PrefilterVar, ResidualsAreTheSameBitsEverywhere) {
    const fitted f = fit(var_of_order(2, 300, 5), 0, 4);
    ASSERT_TRUE(f.outcome.fitted);
    std::uint64_t hash = 14695981039346656037ull;
    for (const auto &r : f.residuals)
        for (const double x : r) {
            // The multiplication after each xor makes the position of a value count, so swapped
            // residuals change the hash too. It wraps modulo 2^64, which is well defined for
            // unsigned integers.
            hash ^= bits_of(x);
            hash *= 1099511628211ull;
        }
    hash ^= bits_of(f.outcome.condition);
    EXPECT_EQ(f.outcome.lags, 2);
    EXPECT_EQ(hash, 0x0f4abb1a67100a93ull) << std::hex << hash;
}

// ---------------------------------------------------------------- through the library

options var_options(int lags = 0) {
    // A small scan, to keep the tests quick. With lags 0 the criterion chooses among the orders up
    // to max_lag, here 1 or 2.
    options o;
    o.replicates = 19;
    o.max_lag = 2;
    o.prefilter = prefilter::var;
    o.prefilter_lags = lags;
    return o;
}

// Compares what the scan computed and leaves out the prefilter's own fields, so that a prefiltered
// scan can be held against a plain scan of residuals. The sizes are asserted before got.lags is
// indexed; a failed assertion leaves this helper, not the test that called it.
void expect_same_results(const result &want, const result &got, const std::string &what) {
    ASSERT_EQ(want.lags.size(), got.lags.size()) << what;
    for (std::size_t i = 0; i < want.lags.size(); ++i) {
        EXPECT_TRUE(same_bits(want.lags[i].p_value, got.lags[i].p_value)) << what << ", lag " << want.lags[i].lag;
        EXPECT_TRUE(same_bits(want.lags[i].statistic, got.lags[i].statistic)) << what << ", lag " << want.lags[i].lag;
        EXPECT_EQ(want.lags[i].defined_replicates, got.lags[i].defined_replicates) << what;
    }
    EXPECT_EQ(want.tested_length, got.tested_length) << what;
    EXPECT_TRUE(same_bits(want.kpss_first, got.kpss_first)) << what;
    EXPECT_TRUE(same_bits(want.correlation, got.correlation)) << what;
}

// The scan under the prefilter is the plain scan of the kernel's residuals;
// the conditions are replaced by theirs too; the result records the fit.
TEST(PrefilterScan, TestsTheResiduals) {
    // A lags of 0 leaves the order to the criterion. The last two fields have defaults, so only
    // the case under the residual null has to name them.
    struct scan_case {
        const char *name;
        int lags;
        transform t;
        int conditions;
        null_model null = null_model::source;
        int stop_after = 0;
    };
    const scan_case cases[] = {
        {"by the criterion", 0, transform::none, 0},
        {"given 3", 3, transform::none, 0},
        {"under diff", 0, transform::diff, 0},
        {"with two conditions", 1, transform::none, 2},
        {"by the criterion with a condition, under diff", 0, transform::diff, 1},
        {"under the residual null, sequential", 2, transform::none, 0, null_model::residual, 3},
    };
    for (const scan_case &c : cases) {
        auto pair = var_of_order(2, 150, 21);
        std::vector<std::vector<double>> z;
        for (int j = 0; j < c.conditions; ++j) z.push_back(noise(150, 40 + j));
        // The spans point into the vectors of z, which must stay alive and unresized until the
        // scan is done.
        std::vector<std::span<const double>> zs(z.begin(), z.end());
        options o = var_options(c.lags);
        o.transform = c.t;
        o.null = c.null;
        o.stop_after = c.stop_after;
        const result got = scan(pair[0], pair[1], 7, o, zs);

        // The series as tested by hand: transformed, then fitted.
        std::vector<std::vector<double>> tested = {pair[0], pair[1]};
        for (const auto &s : z) tested.push_back(s);
        if (c.t == transform::diff)
            for (auto &s : tested) {
                // Differencing in place works upwards because s[i + 1] is still the original value
                // when s[i] is overwritten. The last value has no successor and is dropped, so 150
                // values become 149.
                for (std::size_t i = 0; i + 1 < s.size(); ++i) s[i] = s[i + 1] - s[i];
                s.pop_back();
            }
        // The conditions join the pair as further series of one VAR, so with two conditions it has
        // four equations.
        const fitted f = fit(tested, c.lags, o.max_lag);
        ASSERT_TRUE(f.outcome.fitted) << c.name;
        options plain = o;
        // The residuals are already transformed and filtered, so both steps are turned off. The
        // lags must go back to 0 as well, because a nonzero count without the var prefilter is
        // refused as a bad option.
        plain.prefilter = prefilter::none;
        plain.prefilter_lags = 0;
        plain.transform = transform::none;
        // Residuals 0 and 1 are the pair's and the rest are the conditions'; with no conditions
        // the list is empty.
        std::vector<std::span<const double>> rz(f.residuals.begin() + 2, f.residuals.end());
        const result want = scan(f.residuals[0], f.residuals[1], 7, plain, rz);
        expect_same_results(want, got, c.name);
        const int n_tested = 150 - (c.t == transform::none ? 0 : 1);
        EXPECT_EQ(got.tested_length, n_tested - f.outcome.lags) << c.name;
        EXPECT_EQ(got.prefilter, prefilter::var) << c.name;
        EXPECT_EQ(got.prefilter_lags, f.outcome.lags) << c.name;
        if (c.lags > 0) {
            EXPECT_EQ(got.prefilter_lags, c.lags) << c.name;
        }
        EXPECT_TRUE(same_bits(got.prefilter_condition, f.outcome.condition)) << c.name;
        EXPECT_EQ(got.transform, c.t) << c.name;
        EXPECT_EQ(got.conditions, c.conditions) << c.name;
    }
}

// Every step of the fit scales exactly with a power of two of each series,
// and standardizing undoes it: the scan gives the same bits.
TEST(PrefilterScan, PowersOfTwoChangeNoBit) {
    const auto pair = var_of_order(2, 140, 17);
    const std::vector<double> z = noise(140, 18);
    const std::span<const double> one[] = {z};
    const options o = var_options();
    const result want = scan(pair[0], pair[1], 11, o, one);
    for (const double scale : {0x1p200, 0x1p-200, 0x1p-3}) {
        std::vector<double> x = pair[0], w = z;
        // The first series and the condition are scaled in opposite directions and the second
        // series not at all, so with 2^200 their sizes move apart by a factor of 2^400. A power of
        // two changes only the exponent, so the scaled inputs carry no rounding of their own.
        for (double &v : x) v *= scale;
        for (double &v : w) v /= scale;
        const std::span<const double> scaled[] = {w};
        const result got = scan(x, pair[1], 11, o, scaled);
        expect_same_results(want, got, "scaled by " + std::to_string(std::log2(scale)));
        EXPECT_EQ(got.prefilter_lags, want.prefilter_lags);
        EXPECT_TRUE(same_bits(got.prefilter_condition, want.prefilter_condition));
    }
}

// With prefilter none the result is the scan without the option, and
// records none.
TEST(PrefilterScan, NoneIsAsWithoutTheOption) {
    const auto pair = var_of_order(1, 120, 3);
    options o;
    o.replicates = 29;
    o.max_lag = 3;
    const result before = scan(pair[0], pair[1], 99, o);
    o.prefilter = prefilter::none;
    const result after = scan(pair[0], pair[1], 99, o);
    expect_same_results(before, after, "none");
    EXPECT_EQ(after.prefilter, prefilter::none);
    EXPECT_EQ(after.prefilter_lags, 0);
    // NaN marks that no fit was made, so the condition must not be compared with == or read as a
    // number.
    EXPECT_TRUE(std::isnan(after.prefilter_condition));
    EXPECT_EQ(after.tested_length, 120);
}

// scanner::scan, scan_many and run_study give scan's bits.
TEST(PrefilterScan, EveryEntryGivesTheSameBits) {
    const auto a = var_of_order(2, 110, 31), b = var_of_order(1, 110, 32);
    const options o = var_options();
    const result one = scan(a[0], a[1], 5, o), two = scan(b[0], b[1], 6, o);
    scanner s(2);
    expect_same_results(one, s.scan(a[0], a[1], 5, o), "scanner::scan");
    // Each pair carries its own seed, 5 and 6, so its result can be held against its separate scan
    // whatever else is in the batch.
    const pair_input pairs[] = {{a[0], a[1], 5}, {b[0], b[1], 6}};
    const std::vector<result> many = s.scan_many(pairs, o);
    expect_same_results(one, many[0], "scan_many 0");
    expect_same_results(two, many[1], "scan_many 1");
    const named_pair named[] = {{"a1", "a2", a[0], a[1], 5}, {"b1", "b2", b[0], b[1], 6}};
    // The adjustment works across the whole study, yet the p-values inside each result must stay
    // those of the single scan.
    const study_result study = run_study(named, o, adjustment::holm);
    expect_same_results(one, study.results[0], "run_study 0");
    expect_same_results(two, study.results[1], "run_study 1");
    for (const notice &n : study.notices) EXPECT_NE(n.kind, notice_kind::near_singular_prefilter);
}

error error_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const error &e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return error(error_kind::cancelled, "none");
}

TEST(PrefilterChecks, InTheirOrderWithPositionsAsPassed) {
    const auto pair = var_of_order(1, 60, 9);
    const std::vector<double> x = pair[0], y = pair[1];
    // Takes the series by value, so the originals stay as they are for the other cases.
    auto with = [](std::vector<double> v, std::size_t i, double value) {
        v[i] = value;
        return v;
    };
    std::vector<double> positive_x = x, positive_y = y;
    // Moved up by 3 so that the first value the log transform refuses is the -1 that a case
    // plants.
    for (double &v : positive_x) v = 3 + v;
    for (double &v : positive_y) v = 3 + v;
    std::vector<double> ramp(60);
    // Each value is the one before it plus 0.5, so a constant and one lag predict it exactly and
    // leave no residual.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.5 * static_cast<double>(i);
    const std::vector<double> constant(60, 1.5), dependent = [&] {
        std::vector<double> v = x;
        // Once both series are centred, the -1 is gone and one is simply twice the other.
        for (double &e : v) e = 2 * e - 1;
        return v;
    }();
    // The expected error. series counts from 1, with 0 when no single series is to blame; index
    // counts from 0, with -1 when the error has no position.
    struct check_case {
        const char *name;
        std::vector<double> first, second;
        options opts;
        error_kind kind;
        int series;
        std::ptrdiff_t index;
    };
    options log_diff = var_options();
    log_diff.transform = transform::log_diff;
    const check_case cases[] = {
        {"NaN in the second at 7", x, with(y, 7, NAN), var_options(), error_kind::not_finite, 2, 7},
        {"not positive at 12 under log-diff", positive_x, with(positive_y, 12, -1.0), log_diff,
         error_kind::not_positive, 2, 12},
        {"a later NaN before the refusal", x, with(dependent, 40, NAN), var_options(), error_kind::not_finite, 2, 40},
        {"a constant series before the fit", x, constant, var_options(), error_kind::all_equal, 2, -1},
        {"one series a line of the other", x, dependent, var_options(), error_kind::singular_prefilter, 0, -1},
        {"the same series twice, two lags", x, x, var_options(2), error_kind::singular_prefilter, 0, -1},
        {"a series its own past determines", ramp, y, var_options(1), error_kind::singular_prefilter, 0, -1},
    };
    for (const check_case &c : cases) {
        const error e = error_of([&] { scan(c.first, c.second, 1, c.opts); });
        EXPECT_EQ(e.kind, c.kind) << c.name << ": " << e.what();
        EXPECT_EQ(e.series, c.series) << c.name;
        EXPECT_EQ(e.index, c.index) << c.name;
        // check() makes the same checks, to the same error.
        const error checked = error_of([&] { check(c.first, c.second, c.opts); });
        EXPECT_EQ(checked.kind, c.kind) << c.name;
        EXPECT_STREQ(checked.what(), e.what()) << c.name;
    }
    const error singular = error_of([&] { scan(x, dependent, 1, var_options()); });
    EXPECT_EQ(std::string(singular.what()).rfind("the VAR prefilter cannot be fitted: the series and their past values "
                                                 "are linearly dependent, or nearly",
                                                 0),
              0u)
        << singular.what();
    EXPECT_STREQ(error_kind_name(error_kind::singular_prefilter), "singular_prefilter");
    EXPECT_EQ(error_kind_from_name("singular_prefilter"), error_kind::singular_prefilter);
}

// The series as tested need P + max(L + 2, k (P + 1) + 1) values: P the
// fit's, L the scan's, k the VAR's series.
TEST(PrefilterChecks, TooShortCountsWhatTheFitUsesUp) {
    // needed is the shortest length that passes. With lags 0 the order is not known beforehand, so
    // P is the largest that may be chosen, max_lag. Differencing costs one value more: max_lag 5
    // under diff needs 1 + 5 + 13 = 19.
    struct length_case {
        int max_lag, lags, conditions;
        transform t;
        std::size_t needed;
    };
    const length_case cases[] = {
        {2, 0, 0, transform::none, 2 + 7},      // P = 2: rows max(4, 7)
        {2, 5, 0, transform::none, 5 + 13},     // P = 5: rows max(4, 13)
        {5, 0, 0, transform::diff, 1 + 5 + 13}, // P = 5
        {2, 1, 2, transform::none, 1 + 9},      // k = 4: rows max(4, 9)
        {40, 1, 0, transform::none, 1 + 42},    // rows max(42, 5)
    };
    for (const length_case &c : cases) {
        options o = var_options(c.lags);
        o.max_lag = c.max_lag;
        o.transform = c.t;
        // Every series is one value short, then exactly long enough, which pins the limit from
        // both sides.
        const std::vector<std::size_t> z(static_cast<std::size_t>(c.conditions), c.needed - 1);
        const error e = error_of([&] { check_lengths(c.needed - 1, c.needed - 1, o, z); });
        EXPECT_EQ(e.kind, error_kind::too_short) << e.what();
        EXPECT_EQ(e.limit, static_cast<std::ptrdiff_t>(c.needed)) << e.what();
        EXPECT_EQ(e.prefilter, prefilter::var);
        EXPECT_NE(std::string(e.what()).find("; at least " + std::to_string(c.needed) +
                                             " are needed"),
                  std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find(" (the VAR prefilter uses up its lags"), std::string::npos) << e.what();
        const std::vector<std::size_t> enough(static_cast<std::size_t>(c.conditions), c.needed);
        EXPECT_NO_THROW(check_lengths(c.needed, c.needed, o, enough));
    }
    // The shortest series allowed is fitted and tested.
    const auto pair = var_of_order(1, 18, 4);
    // Five lags with max_lag 2 need 5 + max(4, 13) = 18 values, the length made above; the fit
    // uses up 5 and leaves 13.
    options o = var_options(5);
    const result r = scan(pair[0], pair[1], 3, o);
    EXPECT_EQ(r.tested_length, 13);
}

TEST(PrefilterChecks, OptionsAndNames) {
    EXPECT_STREQ(prefilter_name(prefilter::none), "none");
    EXPECT_STREQ(prefilter_name(prefilter::var), "var");
    EXPECT_EQ(parse_prefilter("var"), prefilter::var);
    EXPECT_EQ(parse_prefilter("none"), prefilter::none);
    EXPECT_EQ(error_of([] { parse_prefilter("VAR"); }).option, "prefilter");
    struct option_case {
        prefilter f;
        int lags;
        const char *range;
    };
    // -1 and 64 are the nearest values outside the range on either side. The cast makes a
    // prefilter that no enumerator names, which must be refused rather than treated as none.
    const option_case cases[] = {
        {prefilter::var, -1, "from 0 (chosen by the Schwarz criterion) to 63"},
        {prefilter::var, 64, "from 0 (chosen by the Schwarz criterion) to 63"},
        {prefilter::none, 2, "0 unless the prefilter is var"},
        {static_cast<prefilter>(7), 0, "none or var"},
    };
    for (const option_case &c : cases) {
        options o;
        o.prefilter = c.f;
        o.prefilter_lags = c.lags;
        const error e = error_of([&] { check(o); });
        EXPECT_EQ(e.kind, error_kind::bad_option);
        EXPECT_EQ(e.range, c.range) << e.what();
    }
}

// A pair whose VAR is near singular, and not so near that it is refused:
// the study notices it, once, after the pair's other notices.
TEST(PrefilterStudy, NoticesANearSingularFit) {
    const std::vector<double> x = noise(200, 51), jitter = noise(200, 52);
    std::vector<double> y = x;
    // y is x but for a part in about 10^5. The condition number of the normal equations grows as
    // the inverse square of that gap, so it comes out on the order of 10^10.
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = x[i] + 1e-5 * jitter[i];
    const options o = var_options(1);
    const result r = scan(x, y, 1, o);
    EXPECT_GT(r.prefilter_condition, PREFILTER_CONDITION_WARNING);
    const named_pair pairs[] = {{"x", "y", x, y, 1}};
    const study_result study = run_study(pairs, o);
    std::vector<notice> near;
    for (const notice &n : study.notices)
        if (n.kind == notice_kind::near_singular_prefilter) near.push_back(n);
    // Asserted, not expected, because near[0] is read straight after.
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].pair, 0);
    EXPECT_EQ(near[0].prefilter_lags, 1);
    EXPECT_TRUE(same_bits(near[0].condition, r.prefilter_condition));
    const std::string said = describe(near[0]);
    // rfind with position 0 can match only at the very start, so this tests how the text begins.
    EXPECT_EQ(said.rfind("the VAR(1) prefilter of x and y is near singular (condition estimate ", 0), 0u) << said;
    EXPECT_NE(said.find("above 1e+10"), std::string::npos) << said;
    EXPECT_NE(said.find("--prefilter-lags"), std::string::npos) << said;
    EXPECT_STREQ(notice_kind_name(notice_kind::near_singular_prefilter), "near_singular_prefilter");
    // Closer still, the pivot rule refuses it.
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = x[i] + 1e-9 * jitter[i];
    // The square of 1e-9 is 1e-18, below the relative spacing of doubles (about 2.2e-16), so what
    // sets the two series apart is lost in rounding when the products are summed.
    EXPECT_EQ(error_of([&] { scan(x, y, 1, o); }).kind, error_kind::singular_prefilter);
}

}  // namespace
