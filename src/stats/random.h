// The seeded random source. Every random decision of a run draws from one
// random_state, in a fixed order, so that a seed reproduces a run exactly.
//
// Two sources (options::random_source):
//  - lcg15, the default: a 32-bit linear congruential generator whose draws
//    are 15 bits (rand15). Every earlier version's.
//  - wide: xoshiro256** 1.0 (Blackman and Vigna, 2018), 64-bit outputs from
//    256 bits of state, period 2^256 - 1, seeded by SplitMix64 (Steele, Lea
//    and Flood, 2014) as its authors advise. Chosen because both have short
//    public reference implementations with published outputs, need nothing
//    but 64-bit integer additions, shifts, rotations, xors and
//    multiplications (the same bits on every target, 32-bit ones included,
//    with no 128-bit type), and pass the usual batteries of statistical
//    tests; its 64 bits give uniform draws of 53 bits and index draws over
//    any series a scan can hold.
#pragma once

#include <cstdint>

namespace npgc {

// Generator state, owned by the run. Holds lcg15's 1 until seeded.
struct random_state {
    std::uint32_t state = 1;   // lcg15
    bool wide = false;         // which source draws
    std::uint64_t s[4] = {};   // wide: xoshiro256**'s state, never all 0 once seeded
};

// Sets the state to the 32-bit two's-complement pattern of seed
// (seed -1 gives 4294967295), source lcg15. Draws nothing.
inline void seed_random(random_state *rng, std::int32_t seed);

// Seeds the wide source (seed_wide) when wide, else lcg15 (seed_random).
// Draws nothing.
inline void seed_random(random_state *rng, std::int32_t seed, bool wide);

// One draw of lcg15: advances the state to state * 214013 + 2531011 (mod
// 2^32) and returns bits 16..30 of the new state, an integer in 0..32767.
inline int rand15(random_state *rng);

// One draw: under lcg15, rand15() / 32767.0, a double in [0, 1] with both
// ends included; under wide, wide_uniform53() * 2^-53, in [0, 1).
inline double uniform01(random_state *rng);

// Under lcg15, one draw: uniform01() * k truncated toward zero, for k > 0,
// in 0..k inclusive (k exactly when the draw is 1.0). Under wide,
// wide_index() over 0..k-1 exactly uniformly, for 1 <= k <= 2^31 - 1: one
// draw, or more where Lemire's rejection asks for them.
inline int index_draw(random_state *rng, int k);

// ---------------------------------------------------------------- wide

// SplitMix64: adds 0x9E3779B97F4A7C15 to *x (mod 2^64) and returns the new
// value mixed: z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9, z = (z ^ (z >> 27))
// * 0x94D049BB133111EB, z ^ (z >> 31), all mod 2^64.
inline std::uint64_t splitmix64(std::uint64_t *x);

// Seeds the wide source by the rule: x = the 32-bit two's-complement
// pattern of seed (seed -1 gives 4294967295), and s[0..3] the first four
// SplitMix64 outputs from x, in order (they are never all 0: SplitMix64's
// mixing is a bijection of distinct states). Draws nothing.
inline void seed_wide(random_state *rng, std::int32_t seed);

// One xoshiro256** output: r = rotl(s[1] * 5, 7) * 9, then the state steps
// (t = s[1] << 17; s[2] ^= s[0]; s[3] ^= s[1]; s[1] ^= s[2]; s[0] ^= s[3];
// s[2] ^= t; s[3] = rotl(s[3], 45)).
inline std::uint64_t wide_next(random_state *rng);

// One output's top 53 bits, an integer in 0..2^53 - 1.
inline std::uint64_t wide_uniform53(random_state *rng);

// Lemire's method with rejection over width-bit draws (width 1..32), for
// 1 <= k <= 2^width - 1 (so k fits in width bits): with x a draw, m = x * k
// and l = m mod 2^width, x is refused while l < (2^width - k) mod k (found
// only when l < k), and the result is m >> width. Every result in 0..k-1 is
// the image of exactly floor(2^width / k) accepted draws. draw() gives the
// next width-bit value; the source's own index draw is the method at width
// 32 on each output's top 32 bits.
template <int WIDTH, typename DRAW>
inline std::uint32_t lemire_index(DRAW &&draw, std::uint32_t k);

// An index in 0..k-1, 1 <= k <= 2^32 - 1, exactly uniform: lemire_index at
// width 32 on the top 32 bits of each output it takes (one, or more with
// probability below k / 2^32).
inline std::uint32_t wide_index(random_state *rng, std::uint32_t k);

// The definitions stand here, inline, so that a loop of draws (a bootstrap
// walk makes some ten thousand) keeps the state in registers.

inline void seed_random(random_state *rng, std::int32_t seed) {
    rng->state = static_cast<std::uint32_t>(seed);
    rng->wide = false;
}

inline void seed_random(random_state *rng, std::int32_t seed, bool wide) {
    if (wide) {
        seed_wide(rng, seed);
    } else {
        seed_random(rng, seed);
    }
}

inline int rand15(random_state *rng) {
    rng->state = rng->state * 214013u + 2531011u;
    return static_cast<int>((rng->state >> 16) & 32767u);
}

inline std::uint64_t splitmix64(std::uint64_t *x) {
    std::uint64_t z = (*x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

inline void seed_wide(random_state *rng, std::int32_t seed) {
    std::uint64_t x = static_cast<std::uint32_t>(seed);
    for (std::uint64_t &word : rng->s) word = splitmix64(&x);
    rng->wide = true;
}

inline std::uint64_t rotate_left(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

inline std::uint64_t wide_next(random_state *rng) {
    std::uint64_t *s = rng->s;
    const std::uint64_t result = rotate_left(s[1] * 5u, 7) * 9u;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotate_left(s[3], 45);
    return result;
}

inline std::uint64_t wide_uniform53(random_state *rng) { return wide_next(rng) >> 11; }

template <int WIDTH, typename DRAW>
inline std::uint32_t lemire_index(DRAW &&draw, std::uint32_t k) {
    static_assert(WIDTH >= 1 && WIDTH <= 32);
    constexpr std::uint64_t MASK = (std::uint64_t{1} << WIDTH) - 1;
    std::uint64_t m = static_cast<std::uint64_t>(draw()) * k;
    std::uint64_t l = m & MASK;
    if (l < k) {
        // (2^WIDTH - k) mod k, that is 2^WIDTH mod k.
        const std::uint64_t refused = ((MASK + 1) - k) % k;
        while (l < refused) {
            m = static_cast<std::uint64_t>(draw()) * k;
            l = m & MASK;
        }
    }
    return static_cast<std::uint32_t>(m >> WIDTH);
}

inline std::uint32_t wide_index(random_state *rng, std::uint32_t k) {
    return lemire_index<32>([rng] { return static_cast<std::uint32_t>(wide_next(rng) >> 32); }, k);
}

inline double uniform01(random_state *rng) {
    if (rng->wide) return static_cast<double>(wide_uniform53(rng)) * 0x1p-53;
    return static_cast<double>(rand15(rng)) / 32767.0;
}

inline int index_draw(random_state *rng, int k) {
    if (rng->wide) return static_cast<int>(wide_index(rng, static_cast<std::uint32_t>(k)));
    return static_cast<int>(uniform01(rng) * static_cast<double>(k));
}

}  // namespace npgc
