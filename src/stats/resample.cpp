#include "stats/bootstrap.h"

#include <cmath>
#include <cstdint>

namespace npgc {

namespace {

// One step of the walk: continue the block, or (with a second draw) start a
// new one; a position past the end wraps to 0. The index draw for a new block
// can give n itself, which wraps to 0 as well.
int next_position(random_state *rng, int position, int n, double restart_probability) {
    if (uniform01(rng) > restart_probability) {
        position = position + 1;
    } else {
        position = index_draw(rng, n);
    }
    if (position > n - 1) position = 0;
    return position;
}

// The smallest generator output whose uniform draw exceeds the restart
// probability p, 32768 when none does: a block continues exactly when
// rand15() is at least this. Found from an estimate by the same comparison
// the uniform draw would make, so it agrees with it for every p.
constexpr int continue_limit(double p) {
    int output = !(p > 0.0) ? 0 : p >= 1.0 ? 32767 : static_cast<int>(p * 32767.0);
    while (output > 0 && (output - 1) / 32767.0 > p) --output;
    while (output <= 32767 && !(output / 32767.0 > p)) ++output;
    return output;
}
// For 0.05, outputs 0..1638 restart a block (1638 / 32767 is at most 0.05),
// 1639 and above continue it: a new block with probability 1639/32768.
static_assert(continue_limit(RESTART_PROBABILITY) == 1639);
static_assert(continue_limit(1.0) == 32768);

// The same for the wide source's 53-bit draws k: a block continues exactly
// when k * 2^-53 > p, that is when k > floor(p * 2^53) (p * 2^53 is exact).
std::uint64_t wide_continue_limit(double p) {
    if (!(p > 0.0)) return 0;
    if (p >= 1.0) return (std::uint64_t{1} << 53) + 1;
    return static_cast<std::uint64_t>(std::floor(p * 0x1p53)) + 1;
}

void wide_positions(random_state *rng, int n, int *positions, double restart_probability) {
    const std::uint64_t limit = wide_continue_limit(restart_probability);
    random_state local = *rng;
    const auto k = static_cast<std::uint32_t>(n);
    int position = static_cast<int>(wide_index(&local, k));
    for (int s = 0; s < n; ++s) {
        if (wide_uniform53(&local) >= limit) {
            position = position + 1;
            if (position > n - 1) position = 0;
        } else {
            position = static_cast<int>(wide_index(&local, k));
        }
        positions[s] = position;
    }
    *rng = local;
}

}  // namespace

// The same walk as make_replicate's, deciding each step on the integer
// output instead of its uniform value; the draws are the same ones.
void replicate_positions(random_state *rng, int n, int *positions, double restart_probability) {
    if (rng->wide) {
        wide_positions(rng, n, positions, restart_probability);
        return;
    }
    const int limit = continue_limit(restart_probability);
    // A local copy of the generator: positions could alias its state, which
    // would otherwise go through memory at every step.
    random_state local = *rng;
    // The initial draw (0..n) only seeds the walk; no value is taken from it.
    int position = index_draw(&local, n);
    for (int s = 0; s < n; ++s) {
        if (rand15(&local) >= limit) {
            position = position + 1;
        } else {
            position = index_draw(&local, n);
        }
        if (position > n - 1) position = 0;
        positions[s] = position;
    }
    *rng = local;
}

void make_replicate(random_state *rng, int sign, const double *first,
                    const double *second, double *working_first,
                    double *working_second, int n, double restart_probability) {
    int position = index_draw(rng, n);
    for (int s = 0; s < n; ++s) {
        position = next_position(rng, position, n, restart_probability);
        if (sign > 0) {
            working_second[s] = second[position];
            working_first[s] = first[s];
        } else if (sign < 0) {
            working_first[s] = first[position];
            working_second[s] = second[s];
        }
    }
}

}  // namespace npgc
