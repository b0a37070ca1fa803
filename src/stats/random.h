// The seeded random source. Every random decision of a run draws from one
// random_state, in a fixed order, so that a seed reproduces a run exactly.
#pragma once

#include <cstdint>

namespace npgc {

// Generator state, owned by the run. Holds 1 until seeded.
struct random_state {
    std::uint32_t state = 1;
};

// Sets the state to the 32-bit two's-complement pattern of seed
// (seed -1 gives 4294967295). Draws nothing.
inline void seed_random(random_state *rng, std::int32_t seed);

// One draw: advances the state to state * 214013 + 2531011 (mod 2^32) and
// returns bits 16..30 of the new state, an integer in 0..32767.
inline int rand15(random_state *rng);

// One draw: rand15() / 32767.0, a double in [0, 1] with both ends included.
inline double uniform01(random_state *rng);

// One draw: uniform01() * k truncated toward zero, for k > 0. The result lies
// in 0..k inclusive; it is k exactly when the draw is 1.0.
inline int index_draw(random_state *rng, int k);

// The definitions stand here, inline, so that a loop of draws (a bootstrap
// walk makes some ten thousand) keeps the state in a register.

inline void seed_random(random_state *rng, std::int32_t seed) {
    rng->state = static_cast<std::uint32_t>(seed);
}

inline int rand15(random_state *rng) {
    rng->state = rng->state * 214013u + 2531011u;
    return static_cast<int>((rng->state >> 16) & 32767u);
}

inline double uniform01(random_state *rng) {
    return static_cast<double>(rand15(rng)) / 32767.0;
}

inline int index_draw(random_state *rng, int k) {
    return static_cast<int>(uniform01(rng) * static_cast<double>(k));
}

}  // namespace npgc
