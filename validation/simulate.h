// Simulated pairs of series for the size-and-power study: a generator of its
// own, normal draws, the four designs and the seeds of every replication.
// Everything here uses only IEEE additions, multiplications, divisions and
// square roots (no library logarithm), so a replication's series are the same
// bits on every machine.
#pragma once

#include <cstdint>

namespace npgc {

// Generator state (xoshiro256**), seeded from one 64-bit number.
struct sim_random {
    std::uint64_t s[4];
    bool has_spare = false;  // the polar method makes normals in pairs
    double spare = 0.0;
};

// One splitmix64 step applied to x: a bijective 64-bit mix, used to seed the
// generator and to derive seeds from a replication's key.
std::uint64_t mix64(std::uint64_t x);

// Seeds the generator from seed; the same seed gives the same stream.
void sim_seed(sim_random *rng, std::uint64_t seed);

// One 64-bit output.
std::uint64_t sim_next(sim_random *rng);

// A double in [0, 1) with 53 random bits: one output.
double sim_uniform(sim_random *rng);

// A standard normal draw (Marsaglia's polar method). Consumes two outputs
// per attempt; every second call returns the pair's spare without drawing.
double sim_normal(sim_random *rng);

// Natural logarithm of a positive finite x, from IEEE basic operations only
// (exponent split, then the atanh series): within a few ulp of the true value.
double sim_log(double x);

// The designs of the study. first and second are the two series as the tool
// reads them; "first -> second" is what the tool's negative lags test.
enum design_id {
    DESIGN_INDEPENDENT_AR,  // (a) two independent AR(1), coefficient 0.5
    DESIGN_LINEAR,          // (b) first AR(1) 0.5; second = 0.3 second[-1] + 0.4 first[-1] + e
    DESIGN_NONLINEAR,       // (c) first white noise; second = 0.3 second[-1] + 0.5 (first[-1]^2 - 1) + e
    DESIGN_GARCH,           // (d) two independent GARCH(1,1), omega 0.05, alpha 0.1, beta 0.85
    DESIGN_COUNT
};

struct design_info {
    const char *key;          // one letter: a, b, c, d
    const char *title;        // short name for tables and plots
    const char *model;        // the equations, in one line
    bool first_causes_second; // the true direction of causality, if any
};

const design_info &design_of(design_id design);

// True when the non-zero lag tests the direction in which the design is
// causal (power); false when that direction has no causality (size).
bool tests_causal_direction(design_id design, int lag);

// Values generated and dropped before the n values that are kept, so that
// the kept part starts from the stationary distribution in effect.
constexpr int BURN_IN = 500;

// Writes n values of each series of one replication into first[0..n-1] and
// second[0..n-1]. All noise is standard normal from one generator seeded
// with seed; the AR and GARCH recursions start at 0 and at the unconditional
// variance (1) and run BURN_IN steps before the first kept value.
void simulate_pair(design_id design, int n, std::uint64_t seed, double *first,
                   double *second);

// Seeds of one replication, derived only from its design, n and index r.
std::uint64_t series_seed(design_id design, int n, int r);
std::int32_t tool_seed(design_id design, int n, int r);

}  // namespace npgc
