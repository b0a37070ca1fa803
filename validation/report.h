// Writes the study's figures: a CSV of every rate and a Markdown table.
#pragma once

#include <cstdio>
#include <vector>

#include "replicate.h"

// The figures of one design at one length.
struct study_cell {
    design_id design;
    int n;
    rejection_counts counts;
};

// Monte Carlo standard error of a rejection rate from count of replications.
double standard_error(int rejections, int replications);

// One header line, then one line per cell and non-zero lag: design, n, lag,
// direction tested, whether that direction is causal in the design (power)
// or not (size), replications, and for each level the rejections, the rate
// and its standard error.
void write_csv(std::FILE *out, const std::vector<study_cell> &cells);

// For each design: its model, then one table per level with a row per n and
// a column per non-zero lag, each entry "rate (standard error)".
void write_markdown(std::FILE *out, const std::vector<study_cell> &cells);
