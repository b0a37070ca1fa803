/*
 * Pins the generator's integer stream to fixed outputs per seed, then checks how a seed becomes
 * state and how the largest output maps to a unit value and an index.
 */
#include <gtest/gtest.h>

#include "stats/random.h"

namespace {

struct sequence_case {
    int seed;
    std::vector<int> outputs;
};

TEST(Random, KnownSequences) {
    const sequence_case cases[] = {
        {1, {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}},
        {0, {38, 7719, 21238, 2437, 8855}},
        {2, {45, 29216, 24198, 17795, 29484}},
    };
    for (const auto &c : cases) {
        random_state rng;
        seed_random(&rng, c.seed);
        for (std::size_t i = 0; i < c.outputs.size(); ++i)
            EXPECT_EQ(rand15(&rng), c.outputs[i]) << "seed " << c.seed << " output " << i;
    }
}

TEST(Random, UnseededStateIsOne) {
    // fresh is never seeded, so its default state alone must give the same first output as seed 1.
    random_state fresh, seeded;
    seed_random(&seeded, 1);
    EXPECT_EQ(rand15(&fresh), rand15(&seeded));
}

TEST(Random, NegativeSeedIsItsTwosComplementPattern) {
    random_state rng;
    seed_random(&rng, -1);
    EXPECT_EQ(rng.state, 4294967295u);
}

// Finds a state whose next output is 32767 by walking the generator, so the
// edge of the index draw is exercised on a real stream.
TEST(Random, TopOutputGivesExactlyOneAndIndexK) {
    random_state rng;
    seed_random(&rng, 7);
    for (int i = 0; i < 1 << 20; ++i) {
        // Drawing from a copy leaves rng one step before the 32767 when the loop breaks; testing
        // rng's own draw would move past it.
        random_state probe = rng;
        if (rand15(&probe) == 32767) break;
        rand15(&rng);
    }
    // Separate copies, so both draws start from the same state and neither advances the other.
    random_state a = rng, b = rng;
    EXPECT_EQ(uniform01(&a), 1.0);
    EXPECT_EQ(index_draw(&b, 20), 20);
}

}  // namespace
