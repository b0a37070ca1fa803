// Runs the tool's lag scan on many simulated replications of one design and
// length, spread over worker threads, and counts rejections per lag.
#pragma once

#include "driver/driver.h"
#include "stats/constants.h"
#include "simulate.h"

namespace npgc {

// Levels at which a lag's p-value counts as a rejection (p <= level).
constexpr int LEVEL_COUNT = 2;
constexpr double LEVELS[LEVEL_COUNT] = {0.05, 0.10};

// The lengths of the full study and its replications per design and length.
constexpr int STUDY_SIZES[] = {30, 40, 50, 100, 200, 500, 1000, 2000, 5000, 10803};
constexpr int STUDY_REPLICATIONS = 500;

// The lags of one replication that test a direction without causality (the
// size lags), taken together: b is how many of them have a p-value and a how
// many of those reject at a level. Sums over the replications of b, b^2 and,
// per level, of a, a^2 and a b give the pooled size rate sum a / sum b and
// its standard error with each replication as one cluster, so that the
// lags of one replication, computed on the same pair of series, may be
// correlated.
struct pooled_size_counts {
    long long lags = 0;          // sum of b
    long long lags_squared = 0;  // sum of b^2
    long long rejections[LEVEL_COUNT] = {};            // sum of a
    long long rejections_squared[LEVEL_COUNT] = {};    // sum of a^2
    long long rejections_times_lags[LEVEL_COUNT] = {}; // sum of a b
};

// Counts of one design and n, per lag index l + MAX_LAG. A lag of a
// replication either has a p-value (a number on its result line) or not
// (its line reads nan); rejections count among the former only. Lag 0 has
// no test: its counts stay 0.
struct rejection_counts {
    int replications = 0;
    int with_p_value[LAG_COUNT] = {};
    int rejections[LAG_COUNT][LEVEL_COUNT] = {};
    pooled_size_counts pooled;
};

// Simulates replications 0..replications-1 of design at length n, runs the
// lag scan on each with its own tool seed, and counts per non-zero lag the
// replications with a p-value and the p-values at or below each level, and
// the pooled counts of the size lags. Work is shared among workers threads
// (at least 1); the counts do not depend on workers, since each replication
// depends only on (design, n, r). Returns false if a scan could not obtain
// its working memory.
bool count_rejections(design_id design, int n, int replications, int workers,
                      rejection_counts *counts);

// Number of CPUs this process may run on (at least 1).
int available_cpus();

}  // namespace npgc
