// The conditional study's designs: a common driver, a chain through a third
// series, and a direct link beside unrelated series, each as a pair X, Y and
// the series a test may condition on. Like the other designs they use only
// IEEE basic operations and square roots, so a replication's series are the
// same bits on every machine.
#pragma once

#include <cstdint>

namespace npgc {

enum condition_design {
    // Z = 0.3 Z[-1] + w; X = 0.3 X[-1] + 0.6 Z[-1] + e; Y = 0.3 Y[-1] +
    // 0.6 Z[-2] + v: X and Y linked through Z alone. One extra series, Z.
    CONDITION_COMMON_DRIVER,
    // X = 0.3 X[-1] + e; Z = 0.3 Z[-1] + 0.6 X[-1] + w; Y = 0.3 Y[-1] +
    // 0.6 Z[-1] + v: X drives Y through Z only. One extra series, Z.
    CONDITION_CHAIN,
    // X = 0.3 X[-1] + e; Y = 0.3 Y[-1] + 0.2 X[-1] + v (the extended
    // study's (f) with independent shocks); three extra series C_j = 0.3
    // C_j[-1] + u_j, independent of X, Y and each other.
    CONDITION_DIRECT_LINK,
    // X = 0.3 X[-1] + e; Y = 0.3 Y[-1] + v and the three C_j as above: all
    // five independent.
    CONDITION_INDEPENDENT,
    CONDITION_DESIGN_COUNT
};

// The extra series a design makes: 1 (Z) or 3 (C1..C3).
int condition_design_extras(condition_design design);

// Writes n values of X, Y and the design's extra series, extra j at
// extras[j * n .. j * n + n - 1]. All noise is standard normal from one
// generator seeded with seed, drawn in the order e, v, then the extras'
// noises for each t; BURN_IN values dropped first, the recursions starting
// at 0.
void simulate_condition_design(condition_design design, int n, std::uint64_t seed, double *x, double *y,
                               double *extras);

}  // namespace npgc
