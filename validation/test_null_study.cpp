// The two nulls' lines per replication: they read back as written, and the
// rates read off them count what they say, with the standard errors stated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "null_study.h"

using namespace npgc;

namespace {

std::string temp_path(const char *name) { return testing::TempDir() + name; }

// The three correlations are sums of powers of two, so they have exact short decimal forms. The
// four counts keep the row's initial values, and tests that need others set them afterwards.
replication_row row_of(int r, double p_minus1, double p_plus1) {
    replication_row row;
    row.r = r;
    row.autocorrelation_first = 0.5;
    row.autocorrelation_second = 0.25;
    row.correlation = -0.125;
    row.p_minus1 = p_minus1;
    row.p_plus1 = p_plus1;
    return row;
}

TEST(NullStudy, LinesReadBackAsWrittenWithNanPValues) {
    // Each p-value column has its NaN in a different row, so a reader that mixed up the columns
    // would be caught.
    std::vector<replication_row> rows = {row_of(0, 0.01, NAN), row_of(1, 0.05, 0.0104167), row_of(2, NAN, 1.0)};
    rows[1].autocorrelation_first = 0.987654;
    rows[1].defined_negative = 5;
    rows[1].rejected_negative = 2;
    rows[2].defined_positive = 4;
    rows[2].rejected_positive = 1;
    const std::string path = temp_path("null_study_rows.csv");
    std::FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    write_replication_rows(f, rows);
    std::fclose(f);
    std::vector<replication_row> back;
    ASSERT_TRUE(read_replication_rows(path, &back));
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(back[i].r, rows[i].r);
        EXPECT_EQ(back[i].autocorrelation_first, rows[i].autocorrelation_first);
        EXPECT_EQ(back[i].correlation, rows[i].correlation);
        // NaN compares unequal to itself, so definedness is compared first and the value only
        // where there is one.
        EXPECT_EQ(std::isnan(back[i].p_minus1), std::isnan(rows[i].p_minus1));
        if (!std::isnan(rows[i].p_minus1)) {
            EXPECT_EQ(back[i].p_minus1, rows[i].p_minus1);
        }
        EXPECT_EQ(std::isnan(back[i].p_plus1), std::isnan(rows[i].p_plus1));
        EXPECT_EQ(back[i].defined_negative, rows[i].defined_negative);
        EXPECT_EQ(back[i].rejected_negative, rows[i].rejected_negative);
        EXPECT_EQ(back[i].defined_positive, rows[i].defined_positive);
        EXPECT_EQ(back[i].rejected_positive, rows[i].rejected_positive);
    }
    // 0.05 itself is a rejection after the trip through text.
    EXPECT_EQ(first_lag_rate(back, true).rejections, 2);
    // A line that is not a row: nothing is read.
    f = std::fopen(path.c_str(), "a");
    // The three good rows still precede this short line, and back still holds the earlier result.
    // The checks below therefore need one bad line to fail the whole read and clear the output.
    std::fputs("3,0.1,0.2\n", f);
    std::fclose(f);
    EXPECT_FALSE(read_replication_rows(path, &back));
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(read_replication_rows(temp_path("null_study_missing.csv"), &back));
    std::remove(path.c_str());
}

TEST(NullStudy, RatesCountTheirTestsWithBinomialAndClusteredErrors) {
    // 10 replications: lag -1 rejects in 3, lag 1 in the same 3 and has no
    // p-value in one other.
    std::vector<replication_row> rows;
    // Replications 0 to 2 reject at both lags, 3 to 8 at neither, and 9 has a p-value at lag -1
    // only.
    for (int r = 0; r < 10; ++r) rows.push_back(row_of(r, r < 3 ? 0.02 : 0.5, r < 3 ? 0.03 : r == 9 ? NAN : 0.7));
    const rate_figure m1 = first_lag_rate(rows, true);
    EXPECT_EQ(m1.tests, 10);
    EXPECT_EQ(m1.rejections, 3);
    EXPECT_DOUBLE_EQ(m1.rate, 0.3);
    EXPECT_NEAR(m1.se, std::sqrt(0.3 * 0.7 / 10), 1e-15);
    const rate_figure p1 = first_lag_rate(rows, false);
    EXPECT_EQ(p1.tests, 9);
    EXPECT_DOUBLE_EQ(p1.rate, 3.0 / 9);
    // Both lags: 6 of 19; the two lags agree, so the clustered error is
    // that of one lag per replication, not sqrt(p (1 - p) / 19).
    const rate_figure both = both_first_lags_rate(rows);
    EXPECT_EQ(both.tests, 19);
    EXPECT_EQ(both.rejections, 6);
    const double p = 6.0 / 19;
    // Each replication adds (a - p b) squared, with a its rejections and b its defined p-values:
    // three have a = 2, b = 2, six have a = 0, b = 2, and the last has a = 0, b = 1. The error
    // comes to about 0.150, against 0.107 for the binomial one.
    double squares = 3 * (2 - 2 * p) * (2 - 2 * p) + 6 * (2 * p) * (2 * p) + (p) * (p);
    EXPECT_NEAR(both.se, std::sqrt(squares) / 19, 1e-15);
    EXPECT_GT(both.se, std::sqrt(p * (1 - p) / 19));
    const rate_figure first_three = both_first_lags_rate_where(rows, [](const replication_row &r) { return r.r < 3; });
    EXPECT_EQ(first_three.tests, 6);
    EXPECT_EQ(first_three.rate, 1.0);
    // With p = 1 each residual is 2 - 1 * 2 = 0, so the zero is exact.
    EXPECT_EQ(first_three.se, 0.0);
    const rate_figure none = both_first_lags_rate_where(rows, [](const replication_row &) { return false; });
    EXPECT_EQ(none.tests, 0);
    EXPECT_TRUE(std::isnan(none.rate));
}

TEST(NullStudy, DirectionsPoolTheirFiveLags) {
    std::vector<replication_row> rows(4, row_of(0, 0.5, 0.5));
    // One replication has only 4 defined lags, so the tests sum to 5 + 5 + 4 + 5 = 19, not 20.
    const int defined[4] = {5, 5, 4, 5}, rejected[4] = {0, 2, 1, 0};
    for (int r = 0; r < 4; ++r) {
        rows[r].defined_negative = defined[r];
        rows[r].rejected_negative = rejected[r];
        rows[r].defined_positive = 5;
    }
    // True reads the negative-lag counts, false the positive ones.
    const rate_figure xy = direction_rate(rows, true), yx = direction_rate(rows, false);
    EXPECT_EQ(xy.tests, 19);
    EXPECT_EQ(xy.rejections, 3);
    EXPECT_EQ(yx.tests, 20);
    EXPECT_EQ(yx.rejections, 0);
    EXPECT_EQ(yx.se, 0.0);
}

TEST(NullStudy, QuantilesByNearestRank) {
    // The values are unsorted, so quantile has to order them itself.
    const std::vector<double> v = {5, 1, 4, 2, 3};
    EXPECT_EQ(quantile(v, 0.0), 1);
    EXPECT_EQ(quantile(v, 0.05), 1);
    EXPECT_EQ(quantile(v, 0.2), 1);
    // The rank is q times 5 rounded up: 0.2 gives rank 1, while 0.21 gives 1.05 and so rank 2. At
    // q = 0 the rank is raised to 1.
    EXPECT_EQ(quantile(v, 0.21), 2);
    EXPECT_EQ(quantile(v, 0.5), 3);
    EXPECT_EQ(quantile(v, 0.95), 5);
    EXPECT_EQ(quantile(v, 1.0), 5);
    EXPECT_TRUE(std::isnan(quantile({}, 0.5)));
}

}  // namespace
