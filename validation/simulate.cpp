/*
 * Produces the study's reproducible input: pairs of series from four designs and the seeds that
 * each replication runs on. A design, a length and an index are mixed into a 64-bit key, from
 * which the series seed and the tool seed are taken. simulate_pair seeds a local generator, turns
 * its uniforms into pairs of normals and feeds them to the design's recursion. Generator state
 * lives in the caller's sim_random, so calls share just the constant design table and may run in
 * parallel.
 */
#include "simulate.h"

#include <cmath>

namespace npgc {

namespace {

// k must stay within 1..63, since a shift by 64 is undefined; the calls use 7 and 45.
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Keys that separate the two seed streams of a replication.
constexpr std::uint64_t SERIES_STREAM = 0x5345524945530000ull;  // "SERIES"
constexpr std::uint64_t TOOL_STREAM = 0x544f4f4c00000000ull;    // "TOOL"

// Mixing between the fields makes their order count: a plain XOR would give n = 30, r = 200 the
// same key as n = 200, r = 30. mix64 is bijective, so within one stream, design and n, different r
// give different keys.
std::uint64_t replication_key(std::uint64_t stream, design_id design, int n, int r) {
    std::uint64_t h = mix64(stream ^ static_cast<std::uint64_t>(design));
    h = mix64(h ^ static_cast<std::uint64_t>(n));
    return mix64(h ^ static_cast<std::uint64_t>(r));
}

// Indexed by design_id, so the rows must keep the enum's order.
const design_info DESIGNS[DESIGN_COUNT] = {
    {"a", "(a) independent AR(1)",
     "x_t = 0.5 x_{t-1} + e_t,  y_t = 0.5 y_{t-1} + u_t", false},
    {"b", "(b) linear, first -> second",
     "x_t = 0.5 x_{t-1} + e_t,  y_t = 0.3 y_{t-1} + 0.4 x_{t-1} + u_t", true},
    {"c", "(c) nonlinear, first -> second",
     "x_t = e_t,  y_t = 0.3 y_{t-1} + 0.5 (x_{t-1}^2 - 1) + u_t", true},
    {"d", "(d) independent GARCH(1,1)",
     "x_t = sqrt(h_t) e_t,  h_t = 0.05 + 0.1 x_{t-1}^2 + 0.85 h_{t-1}; y likewise, independent",
     false},
};

}  // namespace

std::uint64_t mix64(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

void sim_seed(sim_random *rng, std::uint64_t seed) {
    // Four successive splitmix64 outputs; they are never all zero.
    for (int i = 0; i < 4; ++i) {
        rng->s[i] = mix64(seed);
        seed += 0x9e3779b97f4a7c15ull;
    }
    // Without this, reseeding would first hand out a normal left from the old stream.
    rng->has_spare = false;
    rng->spare = 0.0;
}

std::uint64_t sim_next(sim_random *rng) {
    std::uint64_t *s = rng->s;
    const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

double sim_uniform(sim_random *rng) {
    return static_cast<double>(sim_next(rng) >> 11) * 0x1.0p-53;
}

double sim_log(double x) {
    // x = f * 2^e with f in [sqrt(1/2), sqrt(2)); both steps are exact.
    int e = 0;
    double f = std::frexp(x, &e);
    // frexp gives f in [0.5, 1). For x = 1 it gives 0.5 and e = 1, which become 1 and 0, so the
    // result is exactly 0.
    if (f < 0.70710678118654752440) {
        f *= 2.0;
        --e;
    }
    // log f = 2 atanh(z) = 2 (z + z^3/3 + z^5/5 + ...), z = (f-1)/(f+1),
    // |z| <= 0.1716: the terms up to z^23 leave an error below 1e-19.
    const double z = (f - 1.0) / (f + 1.0);
    const double z2 = z * z;
    double series = 1.0 / 23.0;
    // Horner's scheme from the smallest term up, ending with 1/3 + z2 * (...).
    for (int k = 21; k >= 3; k -= 2) series = 1.0 / k + z2 * series;
    const double log_f = 2.0 * z + 2.0 * z * (z2 * series);
    // ln 2 split so that e * LN2_HI is exact for |e| < 2^11.
    constexpr double LN2_HI = 6.93147180369123816490e-01;
    constexpr double LN2_LO = 1.90821492927058770002e-10;
    const double de = static_cast<double>(e);
    return de * LN2_HI + (log_f + de * LN2_LO);
}

double sim_normal(sim_random *rng) {
    if (rng->has_spare) {
        rng->has_spare = false;
        return rng->spare;
    }
    double u, v, s;
    // Points outside the unit circle would spoil the distribution, and s = 0 would divide by zero
    // below.
    do {
        u = 2.0 * sim_uniform(rng) - 1.0;
        v = 2.0 * sim_uniform(rng) - 1.0;
        s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    const double factor = std::sqrt(-2.0 * sim_log(s) / s);
    rng->spare = v * factor;
    rng->has_spare = true;
    return u * factor;
}

const design_info &design_of(design_id design) { return DESIGNS[design]; }

bool tests_causal_direction(design_id design, int lag) {
    return lag < 0 && DESIGNS[design].first_causes_second;
}

void simulate_pair(design_id design, int n, std::uint64_t seed, double *first,
                   double *second) {
    sim_random rng;
    sim_seed(&rng, seed);
    double x = 0.0, y = 0.0;    // current values
    double hx = 1.0, hy = 1.0;  // GARCH conditional variances
    for (int t = -BURN_IN; t < n; ++t) {
        const double e = sim_normal(&rng);
        const double u = sim_normal(&rng);
        // Saved first because x is overwritten before y is computed, and y needs the lagged x.
        const double x_prev = x, y_prev = y;
        switch (design) {
            case DESIGN_INDEPENDENT_AR:
                x = 0.5 * x_prev + e;
                y = 0.5 * y_prev + u;
                break;
            case DESIGN_LINEAR:
                x = 0.5 * x_prev + e;
                y = 0.3 * y_prev + 0.4 * x_prev + u;
                break;
            case DESIGN_NONLINEAR:
                x = e;
                y = 0.3 * y_prev + 0.5 * (x_prev * x_prev - 1.0) + u;
                break;
            case DESIGN_GARCH:
                hx = 0.05 + 0.1 * (x_prev * x_prev) + 0.85 * hx;
                hy = 0.05 + 0.1 * (y_prev * y_prev) + 0.85 * hy;
                x = std::sqrt(hx) * e;
                y = std::sqrt(hy) * u;
                break;
            case DESIGN_COUNT:
                break;
        }
        if (t >= 0) {
            first[t] = x;
            second[t] = y;
        }
    }
}

std::uint64_t series_seed(design_id design, int n, int r) {
    return replication_key(SERIES_STREAM, design, n, r);
}

std::int32_t tool_seed(design_id design, int n, int r) {
    // Keeps the low 32 bits, so different keys can meet in one tool seed; the result may be
    // negative.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(replication_key(TOOL_STREAM, design, n, r)));
}

}  // namespace npgc
