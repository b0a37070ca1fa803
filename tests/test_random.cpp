#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stats/bootstrap.h"
#include "stats/random.h"

using namespace npgc;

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

// The wide source's generators against their authors' published outputs.
// SplitMix64 from 1234567: the reference splitmix64.c (Vigna), as Rosetta
// Code's "Pseudo-random numbers/Splitmix64" task gives its first five; from
// 0, the first four, which seed xoshiro256** for seed 0. xoshiro256** from
// the state {1, 2, 3, 4}: the reference xoshiro256starstar.c (Blackman and
// Vigna), its first ten outputs, as the rand_xoshiro crate's tests list them.
TEST(WideRandom, SplitMix64MatchesItsReferenceOutputs) {
    std::uint64_t x = 1234567;
    for (std::uint64_t e : {6457827717110365317ull, 3203168211198807973ull, 9817491932198370423ull,
                            4593380528125082431ull, 16408922859458223821ull})
        EXPECT_EQ(splitmix64(&x), e);
    x = 0;
    for (std::uint64_t e : {0xe220a8397b1dcdafull, 0x6e789e6aa1b965f4ull, 0x06c45d188009454full,
                            0xf88bb8a8724c81ecull})
        EXPECT_EQ(splitmix64(&x), e);
}

TEST(WideRandom, Xoshiro256StarStarMatchesItsReferenceOutputs) {
    random_state rng;
    rng.wide = true;
    const std::uint64_t start[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) rng.s[i] = start[i];
    const std::uint64_t expected[] = {11520ull, 0ull, 1509978240ull, 1215971899390074240ull,
                                      1216172134540287360ull, 607988272756665600ull, 16172922978634559625ull,
                                      8476171486693032832ull, 10595114339597558777ull, 2904607092377533576ull};
    for (std::uint64_t e : expected) EXPECT_EQ(wide_next(&rng), e);
}

// The seeding rule: the seed's 32-bit pattern into SplitMix64, its first
// four outputs the state; seed -1 is 4294967295, not a 64-bit -1.
TEST(WideRandom, SeedingFollowsItsRule) {
    random_state rng;
    seed_wide(&rng, 0);
    EXPECT_TRUE(rng.wide);
    EXPECT_EQ(rng.s[0], 0xe220a8397b1dcdafull);
    EXPECT_EQ(rng.s[3], 0xf88bb8a8724c81ecull);
    random_state minus_one;
    seed_wide(&minus_one, -1);
    std::uint64_t x = 4294967295ull;
    for (std::uint64_t word : minus_one.s) EXPECT_EQ(word, splitmix64(&x));
    random_state lcg;
    seed_random(&lcg, 5, false);
    EXPECT_FALSE(lcg.wide);
    EXPECT_EQ(lcg.state, 5u);
}

// Lemire's method at small widths, over every draw and every k: each result
// in 0..k-1 comes from exactly floor(2^w / k) accepted draws, and 2^w mod k
// draws are refused. The width-32 draw is the same template.
TEST(WideRandom, LemireIndexIsExactlyUniformAtSmallWidths) {
    auto exhaust = [](auto width_tag) {
        constexpr int W = decltype(width_tag)::value;
        constexpr std::uint32_t SIZE = 1u << W;
        for (std::uint32_t k = 1; k < SIZE; ++k) {
            std::vector<std::uint32_t> hits(k, 0);
            std::uint32_t refused = 0;
            for (std::uint32_t x = 0; x < SIZE; ++x) {
                // A stream that gives x, then 2^w - 1 (never refused: its l
                // is 2^w - k, at least 2^w mod k): a refused x asks for it.
                int calls = 0;
                const std::uint32_t got = lemire_index<W>(
                    [&] {
                        ++calls;
                        return calls == 1 ? x : SIZE - 1;
                    },
                    k);
                if (calls > 1) {
                    ++refused;
                } else {
                    ASSERT_LT(got, k);
                    ++hits[got];
                }
            }
            ASSERT_EQ(refused, SIZE % k) << "width " << W << " k " << k;
            for (std::uint32_t v = 0; v < k; ++v) ASSERT_EQ(hits[v], SIZE / k) << "width " << W << " k " << k;
        }
    };
    exhaust(std::integral_constant<int, 4>{});
    exhaust(std::integral_constant<int, 8>{});
    exhaust(std::integral_constant<int, 11>{});
}

// The draws of the wide source as a scan makes them: uniform draws are the
// top 53 bits times 2^-53, index draws lie in 0..k-1 (never k), and a fixed
// seed gives a fixed walk on every target (its positions are pinned).
TEST(WideRandom, DrawsAreThoseOfTheOutputs) {
    random_state a, b;
    seed_wide(&a, 42);
    b = a;
    for (int i = 0; i < 1000; ++i) {
        const double u = uniform01(&a);
        EXPECT_EQ(u, static_cast<double>(wide_next(&b) >> 11) * 0x1p-53);
        EXPECT_LT(u, 1.0);
    }
    for (std::uint32_t k : {1u, 2u, 3u, 7u, 1000u, 1048576u, 2147483647u}) {
        for (int i = 0; i < 200; ++i) {
            const int v = index_draw(&a, static_cast<int>(k));
            ASSERT_GE(v, 0);
            ASSERT_LT(static_cast<std::uint32_t>(v), k);
        }
    }
    random_state c;
    seed_wide(&c, 1);
    EXPECT_EQ(index_draw(&c, 1), 0);
}

// A short walk of the wide source, pinned: every target must give these
// positions and end in this state (the emulated targets run it too).
TEST(WideRandom, ReplicateWalkIsPinned) {
    random_state rng;
    seed_random(&rng, 7, true);
    std::vector<int> positions(40);
    replicate_positions(&rng, 40, positions.data(), 0.25);
    const std::vector<int> expected = {29, 30, 31, 32, 33, 4, 5, 21, 22, 23, 24, 25, 26, 27, 28, 5, 26, 27, 28, 29,
                                       1, 2, 19, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 22, 26, 29, 30, 31, 32, 33};
    EXPECT_EQ(positions, expected);
    EXPECT_EQ(wide_next(&rng), 15500728646886288874ull);
}

// The walk decides each step on the integer draw; make_replicate on the
// uniform one: the same steps and the same draws, for restart probabilities
// at and around representable edges.
TEST(WideRandom, WalkAgreesWithUniformDraws) {
    for (double p : {1.0, 0.5, 0.05, 0x1p-53, 0.999999, 0.3}) {
        for (int n : {1, 2, 17, 300}) {
            random_state a, b;
            seed_random(&a, 99, true);
            b = a;
            std::vector<int> positions(n);
            replicate_positions(&a, n, positions.data(), p);
            std::vector<double> first(n), second(n), w1(n), w2(n);
            for (int i = 0; i < n; ++i) first[i] = i;
            make_replicate(&b, -1, first.data(), second.data(), w1.data(), w2.data(), n, p);
            for (int i = 0; i < n; ++i) ASSERT_EQ(w1[i], positions[i]) << "p " << p << " n " << n;
            ASSERT_EQ(wide_next(&a), wide_next(&b));
        }
    }
}

// The tie share under wide moves the stream by one output, whatever the
// ties; under lcg15 it is today's index draw held at the ties.
TEST(WideRandom, TieShareTakesOneOutput) {
    for (int ties : {0, 1, 5, 1000, 32767}) {
        random_state a, b;
        seed_random(&a, 3, true);
        b = a;
        const int share = tie_share_draw(&a, ties);
        EXPECT_GE(share, 0);
        EXPECT_LE(share, ties);
        skip_tie_share(&b);
        EXPECT_EQ(wide_next(&a), wide_next(&b));
        random_state c, d;
        seed_random(&c, 3);
        d = c;
        const int old = index_draw(&d, ties + 1);
        EXPECT_EQ(tie_share_draw(&c, ties), old > ties ? ties : old);
    }
}

}  // namespace
