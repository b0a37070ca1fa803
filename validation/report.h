// Writes the study's figures: a CSV of every rate and a Markdown table.
#pragma once

#include <cstdio>
#include <vector>

#include "replicate.h"

namespace npgc {

// The figures of one design at one length.
struct study_cell {
    design_id design;
    int n;
    rejection_counts counts;
};

// Rejection rate among the replications whose lag has a p-value: rejections
// / with_p_value, NaN when no replication has one.
double rejection_rate(int rejections, int with_p_value);

// Monte Carlo standard error of that rate, sqrt(r (1 - r) / with_p_value);
// NaN when with_p_value is 0.
double standard_error(int rejections, int with_p_value);

// Monte Carlo standard error of a rate whose true value is the level, as
// under no causality: sqrt(level (1 - level) / with_p_value); NaN when
// with_p_value is 0.
double null_standard_error(double level, int with_p_value);

// Pooled size rate of a cell at level index k: the rejections of all its
// size lags over the size lags with a p-value; NaN when there are none.
double pooled_rate(const pooled_size_counts &pooled, int k);

// Its standard error with each replication as one cluster: with P the
// pooled rate, a and b a replication's rejecting and defined size lags,
// sqrt(sum over replications of (a - P b)^2) / sum of b; NaN when no size
// lag has a p-value.
double pooled_standard_error(const pooled_size_counts &pooled, int k);

// One header line, then one line per cell and non-zero lag: design, n, lag,
// direction tested, whether that direction is causal in the design (power)
// or not (size), replications, replications whose lag has a p-value, share
// of nan lines, and for each level the rejections, the rate among lags with
// a p-value, its standard error, the standard error at the level and the
// rate's distance from the level in those standard errors. A figure that
// cannot be computed (no replication with a p-value) is written nan.
void write_csv(std::FILE *out, const std::vector<study_cell> &cells);

// One header line, then one line per cell: design, n, replications, size
// lags with a p-value, and for each level their rejections, the pooled size
// rate and its standard error.
void write_pooled_csv(std::FILE *out, const std::vector<study_cell> &cells);

// For each design: its model, then one table per level with a row per n and
// a column per non-zero lag, each entry "rate (standard error)", the error
// at the level for size entries and the rate's own for power entries; then
// a table of the replications with a p-value and the share of nan lines;
// last the pooled size rates with their standard errors, a row per n.
void write_markdown(std::FILE *out, const std::vector<study_cell> &cells);

}  // namespace npgc
