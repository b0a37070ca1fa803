// The two nulls' part of the extended study: what each replication of a
// cell leaves behind (the series' figures as the scan reports them and the
// p-values at lags -1 and 1), written one line per replication beside the
// cell's summary, and the rates read back from those lines: a lag's, the two
// first lags' together, a direction's five lags, and the share that the
// default null's warning rule flags.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace npgc {

// One replication of a cell.
struct replication_row {
    int r = 0;
    // The scan's result.autocorrelation_first, _second and correlation.
    double autocorrelation_first = 0, autocorrelation_second = 0, correlation = 0;
    double p_minus1 = 0, p_plus1 = 0;  // NaN where the lag has no p-value
    // Lags -5..-1 (X -> Y) and 1..5 (Y -> X): how many have a p-value, and
    // how many of those are at or below 0.05.
    int defined_negative = 0, rejected_negative = 0;
    int defined_positive = 0, rejected_positive = 0;
};

// The header line, then one line per row: r, the three figures (%.6f), the
// two p-values (%.6g, "nan" where there is none) and the four counts.
void write_replication_rows(std::FILE *out, const std::vector<replication_row> &rows);

// Reads a file that write_replication_rows wrote. False when it is missing
// or any line is not such a row.
bool read_replication_rows(const std::string &path, std::vector<replication_row> *rows);

// A rejection rate at 0.05 with its Monte Carlo standard error: p =
// rejections / tests; for one test per replication sqrt(p (1 - p) / tests),
// for several (correlated, on the same series) the standard error with each
// replication as one cluster, sqrt(sum (a_r - p b_r)^2) / sum b_r. NaN
// rate and error when there is no test.
struct rate_figure {
    double rate;
    double se;
    long long tests;
    long long rejections;
};

// Lag -1 (negative true) or lag 1 alone.
rate_figure first_lag_rate(const std::vector<replication_row> &rows, bool negative);
// Lags -1 and 1 together (clustered).
rate_figure both_first_lags_rate(const std::vector<replication_row> &rows);
// The five lags of one direction together (clustered): lags -5..-1 when
// negative, else 1..5.
rate_figure direction_rate(const std::vector<replication_row> &rows, bool negative);
// Lags -1 and 1 together over the replications for which keep(row) is true
// (clustered).
template <class Keep>
rate_figure both_first_lags_rate_where(const std::vector<replication_row> &rows, Keep keep);

// The share of rows whose figures source_null_may_mislead flags at length n.
double flagged_share(const std::vector<replication_row> &rows, int n);

// The q-quantile (0 <= q <= 1) of values by the nearest-rank rule on the
// sorted values: element ceil(q * count) - 1, the first for q = 0; NaN for
// no values.
double quantile(std::vector<double> values, double q);

// Implementation of the template.
rate_figure clustered_rate(const std::vector<int> &rejected, const std::vector<int> &defined);

template <class Keep>
rate_figure both_first_lags_rate_where(const std::vector<replication_row> &rows, Keep keep) {
    std::vector<int> a, b;
    for (const replication_row &row : rows) {
        if (!keep(row)) continue;
        a.push_back((row.p_minus1 <= 0.05) + (row.p_plus1 <= 0.05));
        b.push_back((row.p_minus1 == row.p_minus1) + (row.p_plus1 == row.p_plus1));
    }
    return clustered_rate(a, b);
}

}  // namespace npgc
