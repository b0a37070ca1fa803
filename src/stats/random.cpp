/*
 * Each draw advances the caller's 32-bit state once, then scales its 15-bit output.
 */
#include "stats/random.h"

void seed_random(random_state *rng, std::int32_t seed) {
    rng->state = static_cast<std::uint32_t>(seed);
}

int rand15(random_state *rng) {
    rng->state = rng->state * 214013u + 2531011u;
    return static_cast<int>((rng->state >> 16) & 32767u);
}

double uniform01(random_state *rng) {
    return static_cast<double>(rand15(rng)) / 32767.0;
}

int index_draw(random_state *rng, int k) {
    // With k = 10, an output of 32767 gives 10, 32766 gives 9.
    return static_cast<int>(uniform01(rng) * static_cast<double>(k));
}
