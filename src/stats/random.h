// The seeded random source. Every random decision of a run draws from one
// random_state, in a fixed order, so that a seed reproduces a run exactly.
#pragma once

#include <cstdint>

// Generator state, owned by the run. Holds 1 until seeded.
struct random_state {
    std::uint32_t state = 1;
};

// Sets the state to the 32-bit two's-complement pattern of seed
// (seed -1 gives 4294967295). Draws nothing.
void seed_random(random_state *rng, std::int32_t seed);

// One draw: advances the state to state * 214013 + 2531011 (mod 2^32) and
// returns bits 16..30 of the new state, an integer in 0..32767.
int rand15(random_state *rng);

// One draw: rand15() / 32767.0, a double in [0, 1] with both ends included.
double uniform01(random_state *rng);

// One draw: uniform01() * k truncated toward zero, for k > 0. The result lies
// in 0..k inclusive; it is k exactly when the draw is 1.0.
int index_draw(random_state *rng, int k);
