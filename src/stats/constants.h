// Run constants and the series type shared by the kernels and the driver.
// They are fixed at build time; nothing at run time changes them.
#pragma once

#include "stats/float_evaluation.h"

namespace npgc {

// Statistics per lag: index 0 is the observed statistic, 1..99 are bootstrap
// replicates. The p-value's divisor is the number of replicates whose
// statistic is defined, plus one: BOOTSTRAP_COUNT when all 99 are.
constexpr int BOOTSTRAP_COUNT = 100;
// Lags -MAX_LAG..MAX_LAG are scanned, lag 0 included.
constexpr int MAX_LAG = 5;
// Probability that the stationary bootstrap starts a new block at a step.
constexpr double RESTART_PROBABILITY = 0.05;
// Largest maximum-norm distance at which two delay vectors count as close.
constexpr double EPSILON = 1.0;
// Most values one series can hold.
constexpr int SERIES_CAPACITY = 10803;
// Lags in a scan, lag 0 included.
constexpr int LAG_COUNT = 2 * MAX_LAG + 1;
// Shortest series for which every lag has at least one pair of time indices.
constexpr int MIN_SERIES_LENGTH = MAX_LAG + 2;

// A series: values at positions 0..n-1 in file order, n <= SERIES_CAPACITY.
struct Series {
    double values[SERIES_CAPACITY];
};

}  // namespace npgc
