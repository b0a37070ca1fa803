#include <gtest/gtest.h>

#include "least_squares.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "library/scan_core.h"
#include "replicate.h"
#include "report.h"
#include "simulate.h"

using namespace npgc;

namespace {

double ulps_apart(double a, double b) {
    return std::fabs(a - b) / (std::nextafter(std::fabs(b), INFINITY) - std::fabs(b));
}

// The library logarithm is the yardstick; a slip in the exponent split or a
// series coefficient shows as an error of many ulp.
TEST(SimLog, AgreesWithLibraryLogarithm) {
    const double values[] = {1.0, 0.5, 2.0, 0.7071067811865475, 0.7071067811865476,
                             1.4142135623730951, 1e-300, 4.9e-324, 0.999999999999,
                             1.000000000001, 3.0, 10.0, 1e300, 0.1, 0.25};
    EXPECT_EQ(sim_log(1.0), 0.0);
    for (double x : values)
        EXPECT_LE(ulps_apart(sim_log(x), std::log(x)), 2.0) << "x = " << x;
    sim_random rng;
    sim_seed(&rng, 7);
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i) {
        const double x = sim_uniform(&rng);
        if (x == 0.0 || x == 1.0) continue;
        worst = std::fmax(worst, ulps_apart(sim_log(x), std::log(x)));
    }
    EXPECT_LE(worst, 2.0);
}

// Moments of many draws, each within about five standard errors.
TEST(SimNormal, HasStandardNormalMoments) {
    sim_random rng;
    sim_seed(&rng, 11);
    const int count = 400000;
    double s1 = 0, s2 = 0, s4 = 0;
    int below = 0;
    for (int i = 0; i < count; ++i) {
        const double z = sim_normal(&rng);
        s1 += z;
        s2 += z * z;
        s4 += z * z * z * z;
        if (z <= -1.959963984540054) ++below;
    }
    EXPECT_NEAR(s1 / count, 0.0, 5.0 / std::sqrt(count));
    EXPECT_NEAR(s2 / count, 1.0, 5.0 * std::sqrt(2.0 / count));
    EXPECT_NEAR(s4 / count, 3.0, 5.0 * std::sqrt(96.0 / count));
    EXPECT_NEAR(static_cast<double>(below) / count, 0.025, 5.0 * std::sqrt(0.025 * 0.975 / count));
}


struct long_pair {
    std::vector<double> x, y;
};

long_pair simulate_long(design_id design, int n) {
    long_pair p{std::vector<double>(n), std::vector<double>(n)};
    simulate_pair(design, n, 12345, p.x.data(), p.y.data());
    return p;
}

// Regresses each series on its own past and the other's past (and, for the
// nonlinear design, the other's centred square), recovering the coefficients
// each design states.
TEST(SimulatePair, RecoversTheCoefficientsOfEachDesign) {
    const int n = 200000;
    const double tol = 0.01;
    struct design_case {
        design_id design;
        double x_own, x_other, y_own, y_other, y_square;
    };
    const design_case cases[] = {
        {DESIGN_INDEPENDENT_AR, 0.5, 0.0, 0.5, 0.0, 0.0},
        {DESIGN_LINEAR, 0.5, 0.0, 0.3, 0.4, 0.0},
        {DESIGN_NONLINEAR, 0.0, 0.0, 0.3, 0.0, 0.5},
        {DESIGN_GARCH, 0.0, 0.0, 0.0, 0.0, 0.0},
    };
    for (const design_case &c : cases) {
        const long_pair p = simulate_long(c.design, n);
        std::vector<double> x0, y0, x1, y1, sq1;
        for (int t = 1; t < n; ++t) {
            x0.push_back(p.x[t]);
            y0.push_back(p.y[t]);
            x1.push_back(p.x[t - 1]);
            y1.push_back(p.y[t - 1]);
            sq1.push_back(p.x[t - 1] * p.x[t - 1] - 1.0);
        }
        const std::vector<double> bx = least_squares({x1, y1}, x0);
        const std::vector<double> by = least_squares({y1, x1, sq1}, y0);
        const char *key = design_of(c.design).key;
        EXPECT_NEAR(bx[0], c.x_own, tol) << key;
        EXPECT_NEAR(bx[1], c.x_other, tol) << key;
        EXPECT_NEAR(by[0], c.y_own, tol) << key;
        EXPECT_NEAR(by[1], c.y_other, tol) << key;
        EXPECT_NEAR(by[2], c.y_square, tol) << key;
    }
}

// GARCH(1,1) with omega 0.05, alpha 0.1, beta 0.85: unconditional variance
// 0.05 / (1 - 0.95) = 1, kurtosis 3 (1 - 0.95^2) / (1 - 0.95^2 - 2 * 0.1^2)
// = 3.77, and squares that are correlated while levels are not.
TEST(SimulatePair, GarchHasItsVarianceFatTailsAndVolatilityClusters) {
    const int n = 400000;
    const long_pair p = simulate_long(DESIGN_GARCH, n);
    for (const std::vector<double> *s : {&p.x, &p.y}) {
        double m2 = 0, m4 = 0, sq_lag = 0;
        for (int t = 0; t < n; ++t) {
            m2 += (*s)[t] * (*s)[t];
            m4 += (*s)[t] * (*s)[t] * (*s)[t] * (*s)[t];
        }
        m2 /= n;
        m4 /= n;
        for (int t = 1; t < n; ++t)
            sq_lag += ((*s)[t] * (*s)[t] - m2) * ((*s)[t - 1] * (*s)[t - 1] - m2);
        const double var_sq = m4 - m2 * m2;
        EXPECT_NEAR(m2, 1.0, 0.03);
        EXPECT_NEAR(m4 / (m2 * m2), 3.77, 0.4);
        EXPECT_GT(sq_lag / n / var_sq, 0.1);
    }
}

TEST(SimulatePair, BurnInKeepsTheStartFromZero) {
    // Started at 0 without a burn-in, the first value would be one noise draw
    // with variance 1; after it, the first kept values of many replications
    // have the stationary variance 1 / (1 - 0.5^2) = 4/3.
    double s2 = 0;
    const int reps = 20000;
    std::vector<double> x(7), y(7);
    for (int r = 0; r < reps; ++r) {
        simulate_pair(DESIGN_INDEPENDENT_AR, 7, series_seed(DESIGN_INDEPENDENT_AR, 7, r),
                      x.data(), y.data());
        s2 += x[0] * x[0];
    }
    EXPECT_NEAR(s2 / reps, 4.0 / 3.0, 0.05);
}

// Every replication of the full study has its own seeds, fixed by its key;
// so has every one of a study with twice its replications.
TEST(Seeds, DistinctOverTheStudyAndFixedByTheKey) {
    std::vector<std::int64_t> tool;
    std::vector<std::uint64_t> series;
    for (int d = 0; d < DESIGN_COUNT; ++d)
        for (int n : STUDY_SIZES)
            for (int r = 0; r < 2 * STUDY_REPLICATIONS; ++r) {
                tool.push_back(tool_seed(static_cast<design_id>(d), n, r));
                series.push_back(series_seed(static_cast<design_id>(d), n, r));
            }
    std::sort(tool.begin(), tool.end());
    std::sort(series.begin(), series.end());
    EXPECT_EQ(std::adjacent_find(tool.begin(), tool.end()), tool.end());
    EXPECT_EQ(std::adjacent_find(series.begin(), series.end()), series.end());
    EXPECT_EQ(tool_seed(DESIGN_GARCH, 500, 3), tool_seed(DESIGN_GARCH, 500, 3));
}

// The counts are those of running each replication on its own, whatever the
// number of workers: per lag, the replications with a p-value (not NaN) and
// the rejections among them. At n = 40 lag 5 is undefined in some of the
// replications, so a lag's count of p-values differs from the replications.
TEST(CountRejections, EqualsSerialScansForAnyNumberOfWorkers) {
    const design_id design = DESIGN_LINEAR;
    const int n = 40, reps = 16;
    rejection_counts expected;
    expected.replications = reps;
    std::vector<double> x(n), y(n), p(LAG_COUNT);
    for (int r = 0; r < reps; ++r) {
        simulate_pair(design, n, series_seed(design, n, r), x.data(), y.data());
        const result scanned = detail::plain_scan(x.data(), y.data(), n, tool_seed(design, n, r), options{});
        for (int l = 0; l < LAG_COUNT; ++l) p[l] = scanned.lags[l].p_value;
        // Design (b) is causal at the negative lags: its size lags are 1..5.
        long long b = 0, a[LEVEL_COUNT] = {};
        for (int l = 0; l < LAG_COUNT; ++l) {
            if (l == MAX_LAG || std::isnan(p[l])) continue;
            ++expected.with_p_value[l];
            b += l > MAX_LAG;
            for (int k = 0; k < LEVEL_COUNT; ++k)
                if (p[l] <= LEVELS[k]) {
                    ++expected.rejections[l][k];
                    a[k] += l > MAX_LAG;
                }
        }
        expected.pooled.lags += b;
        expected.pooled.lags_squared += b * b;
        for (int k = 0; k < LEVEL_COUNT; ++k) {
            expected.pooled.rejections[k] += a[k];
            expected.pooled.rejections_squared[k] += a[k] * a[k];
            expected.pooled.rejections_times_lags[k] += a[k] * b;
        }
    }
    int total = 0, partly_undefined = 0;
    for (int l = MAX_LAG + 1; l < LAG_COUNT; ++l) {
        total += expected.rejections[l][1];
        if (l != MAX_LAG && expected.with_p_value[l] > 0 && expected.with_p_value[l] < reps)
            ++partly_undefined;
    }
    EXPECT_GT(total, 0) << "a fixture with no size rejection would not show a miscount";
    EXPECT_GT(partly_undefined, 0) << "a fixture without nan would not show a miscount of them";
    for (int workers : {1, 3, 16}) {
        rejection_counts got;
        ASSERT_TRUE(count_rejections(design, n, reps, workers, &got));
        EXPECT_EQ(got.replications, reps);
        const pooled_size_counts &want = expected.pooled, &have = got.pooled;
        EXPECT_EQ(have.lags, want.lags) << "workers " << workers;
        EXPECT_EQ(have.lags_squared, want.lags_squared) << "workers " << workers;
        for (int k = 0; k < LEVEL_COUNT; ++k) {
            EXPECT_EQ(have.rejections[k], want.rejections[k]) << "workers " << workers;
            EXPECT_EQ(have.rejections_squared[k], want.rejections_squared[k]);
            EXPECT_EQ(have.rejections_times_lags[k], want.rejections_times_lags[k]);
        }
        for (int l = 0; l < LAG_COUNT; ++l) {
            EXPECT_EQ(got.with_p_value[l], expected.with_p_value[l])
                << "workers " << workers << " lag " << l - MAX_LAG;
            for (int k = 0; k < LEVEL_COUNT; ++k)
                EXPECT_EQ(got.rejections[l][k], expected.rejections[l][k])
                    << "workers " << workers << " lag " << l - MAX_LAG << " level " << k;
        }
    }
}

// What a report writer puts into a string.
std::string written_by(void (*writer)(std::FILE *, const std::vector<study_cell> &),
                       const std::vector<study_cell> &cells) {
    char *buffer = nullptr;
    std::size_t size = 0;
    std::FILE *f = open_memstream(&buffer, &size);
    writer(f, cells);
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// One cell of design (b) at n = 30 with three kinds of lag: -1 has a p-value
// in all 500 replications and always rejects (power); 1 has one in 400 of
// them (nan share 0.2), with 40 and 60 rejections (size); every other lag,
// 5 among them, has none.
study_cell report_fixture() {
    study_cell cell{DESIGN_LINEAR, 30, {}};
    cell.counts.replications = 500;
    cell.counts.with_p_value[MAX_LAG - 1] = 500;
    cell.counts.rejections[MAX_LAG - 1][0] = 500;
    cell.counts.rejections[MAX_LAG - 1][1] = 500;
    cell.counts.with_p_value[MAX_LAG + 1] = 400;
    cell.counts.rejections[MAX_LAG + 1][0] = 40;
    cell.counts.rejections[MAX_LAG + 1][1] = 60;
    return cell;
}

// Rates and errors by hand, over the replications with a p-value. Lag -1:
// 500/500 = 1, own error 0, error at 0.05 sqrt(0.05 * 0.95 / 500) = 0.009747,
// (1 - 0.05) / 0.009747 = 97.47; at 0.10 0.013416 and 67.08. Lag 1: 40/400 =
// 0.1, own error sqrt(0.1 * 0.9 / 400) = 0.015, at 0.05 sqrt(0.0475 / 400) =
// 0.010897 and (0.1 - 0.05) / 0.010897 = 4.59; 60/400 = 0.15, own error
// 0.017854, at 0.10 0.015 and 3.33. Lag 5: nothing to divide by.
TEST(Report, CsvLinesCountRatesOverTheLagsWithAPValue) {
    const std::string csv = written_by(write_csv, {report_fixture()});
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "design,n,lag,direction,tests,replications,with_p_value,nan_share,"
              "rejections_05,rate_05,se_05,null_se_05,z_05,"
              "rejections_10,rate_10,se_10,null_se_10,z_10");
    const char *lines[] = {
        "\nb,30,-1,first->second,power,500,500,0.0000,"
        "500,1.0000,0.0000,0.0097,97.47,500,1.0000,0.0000,0.0134,67.08\n",
        "\nb,30,1,second->first,size,500,400,0.2000,"
        "40,0.1000,0.0150,0.0109,4.59,60,0.1500,0.0179,0.0150,3.33\n",
        "\nb,30,5,second->first,size,500,0,1.0000,0,nan,nan,nan,nan,0,nan,nan,nan,nan\n",
    };
    for (const char *line : lines) EXPECT_NE(csv.find(line), std::string::npos) << line << csv;
    EXPECT_EQ(csv.find("-nan"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("b,30,0,"), std::string::npos) << "lag 0 has no line";
    int lines_written = 0;
    for (char ch : csv) lines_written += ch == '\n';
    EXPECT_EQ(lines_written, 1 + 2 * MAX_LAG);
}

// The table at 0.05 gives power with the rate's own error (0.000, where the
// error at the level would be 0.010) and size with the error at the level
// (0.011, where the rate's own would be 0.015); the last table gives each
// lag's count of p-values and share of nan lines.
TEST(Report, MarkdownShowsTheErrorThatFitsEachEntryAndTheNanShare) {
    const std::string md = written_by(write_markdown, {report_fixture()});
    const char *rows[] = {
        "| 30 | 500 | **nan (nan)** | **nan (nan)** | **nan (nan)** | **nan (nan)** | **1.000 (0.000)** | "
        "0.100 (0.011) | nan (nan) | nan (nan) | nan (nan) | nan (nan) |\n",
        "| 30 | 500 | 0 (1.000) | 0 (1.000) | 0 (1.000) | 0 (1.000) | 500 (0.000) | "
        "400 (0.200) | 0 (1.000) | 0 (1.000) | 0 (1.000) | 0 (1.000) |\n",
    };
    for (const char *row : rows) EXPECT_NE(md.find(row), std::string::npos) << row << md;
    EXPECT_EQ(md.find("-nan"), std::string::npos) << md;
}

// Four replications with ten size lags each. At 0.05 they reject 0, 1, 0
// and 3: P = 4/40 = 0.1, residuals a - 10 P = -1, 0, -1, 2, error sqrt(6) /
// 40 = 0.061237. At 0.10 all reject 2: P = 0.2 and no spread, error 0 (up
// to the rounding of the sums' difference). With
// none of its size lags defined a cell has neither.
TEST(Report, PooledSizeRateAndItsClusteredError) {
    study_cell cell{DESIGN_GARCH, 30, {}};
    cell.counts.replications = 4;
    const long long rejecting[2][4] = {{0, 1, 0, 3}, {2, 2, 2, 2}};
    for (int r = 0; r < 4; ++r) {
        cell.counts.pooled.lags += 10;
        cell.counts.pooled.lags_squared += 100;
        for (int k = 0; k < LEVEL_COUNT; ++k) {
            const long long a = rejecting[k][r];
            cell.counts.pooled.rejections[k] += a;
            cell.counts.pooled.rejections_squared[k] += a * a;
            cell.counts.pooled.rejections_times_lags[k] += a * 10;
        }
    }
    EXPECT_NEAR(pooled_standard_error(cell.counts.pooled, 0), std::sqrt(6.0) / 40, 1e-15);
    EXPECT_NEAR(pooled_standard_error(cell.counts.pooled, 1), 0.0, 1e-8);
    study_cell empty{DESIGN_LINEAR, 30, {}};
    empty.counts.replications = 4;
    const std::string csv = written_by(write_pooled_csv, {cell, empty});
    EXPECT_EQ(csv,
              "design,n,replications,size_lags_with_p_value,"
              "rejections_05,rate_05,se_05,rejections_10,rate_10,se_10\n"
              "d,30,4,40,4,0.1000,0.0612,8,0.2000,0.0000\n"
              "b,30,4,0,0,nan,nan,0,nan,nan\n");
    const std::string md = written_by(write_markdown, {cell, empty});
    EXPECT_NE(md.find("| 30 | 4 | 40 | 0.1000 (0.0612) | 0.2000 (0.0000) |\n"),
              std::string::npos) << md;
    EXPECT_NE(md.find("| 30 | 4 | 0 | nan (nan) | nan (nan) |\n"), std::string::npos) << md;
}

}  // namespace
