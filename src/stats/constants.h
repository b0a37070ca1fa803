// Run constants of the kernels: the default options, as the public header
// gives them, in the kernels' terms. They are fixed at build time; nothing at
// run time changes them.
#pragma once

#include "npgc/npgc.h"
#include "stats/float_evaluation.h"

namespace npgc {

// Statistics per lag: index 0 is the observed statistic, 1..99 are bootstrap
// replicates. The p-value's divisor is the number of replicates whose
// statistic is defined, plus one: BOOTSTRAP_COUNT when all 99 are.
constexpr int BOOTSTRAP_COUNT = DEFAULT_REPLICATES + 1;
// Lags -MAX_LAG..MAX_LAG are scanned, lag 0 included.
constexpr int MAX_LAG = DEFAULT_MAX_LAG;
// Probability that the stationary bootstrap starts a new block at a step.
constexpr double RESTART_PROBABILITY = DEFAULT_RESTART_PROBABILITY;
// Largest maximum-norm distance at which two delay vectors count as close.
constexpr double EPSILON = DEFAULT_EPSILON;
// Lags in a scan, lag 0 included.
constexpr int LAG_COUNT = 2 * MAX_LAG + 1;

}  // namespace npgc
