#include "stats/bootstrap.h"

namespace {

// One step of the walk: continue the block, or (with a second draw) start a
// new one; a position past the end wraps to 0. The index draw for a new block
// can give n itself, which wraps to 0 as well.
int next_position(random_state *rng, int position, int n) {
    if (uniform01(rng) > RESTART_PROBABILITY) {
        position = position + 1;
    } else {
        position = index_draw(rng, n);
    }
    if (position > n - 1) position = 0;
    return position;
}

// The smallest generator output whose uniform draw exceeds the restart
// probability: a block continues exactly when rand15() is at least this.
constexpr int continue_limit() {
    int output = 0;
    while (output <= 32767 && !(output / 32767.0 > RESTART_PROBABILITY)) ++output;
    return output;
}
constexpr int CONTINUE_LIMIT = continue_limit();
// Outputs 0..1638 restart a block (1638 / 32767 is at most 0.05), 1639 and
// above continue it: a new block with probability 1639/32768 per step.
static_assert(CONTINUE_LIMIT == 1639);
static_assert(1638 / 32767.0 <= RESTART_PROBABILITY && 1639 / 32767.0 > RESTART_PROBABILITY);

}  // namespace

// The same walk as make_replicate's, deciding each step on the integer
// output instead of its uniform value; the draws are the same ones.
void replicate_positions(random_state *rng, int n, int *positions) {
    // A local copy of the generator: positions could alias its state, which
    // would otherwise go through memory at every step.
    random_state local = *rng;
    // The initial draw (0..n) only seeds the walk; no value is taken from it.
    int position = index_draw(&local, n);
    for (int s = 0; s < n; ++s) {
        if (rand15(&local) >= CONTINUE_LIMIT) {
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
                    double *working_second, int n) {
    int position = index_draw(rng, n);
    for (int s = 0; s < n; ++s) {
        position = next_position(rng, position, n);
        if (sign > 0) {
            working_second[s] = second[position];
            working_first[s] = first[s];
        } else if (sign < 0) {
            working_first[s] = first[position];
            working_second[s] = second[s];
        }
    }
}
