// The stationary bootstrap resampler and the bootstrap p-value.
#pragma once

#include "stats/constants.h"
#include "stats/random.h"

namespace npgc {

// Walks one stationary-bootstrap replicate of length n and writes the source
// position taken at each step to positions[0..n-1], each in 0..n-1. A step
// starts a new block at a random position when uniform01() <= p, p being
// restart_probability (for 0.05 under lcg15: with probability 1639/32768;
// under wide (floor(p 2^53) + 1) / 2^53), and otherwise continues the block;
// blocks wrap from the end of the series to its start. Makes 1 + n + R
// draws, R being the number of steps that start a new block: uniform01 for
// each step, index_draw(n) for the walk's start and each new block (under
// wide an index draw may take more than one output). The draws depend only
// on the state, n and p.
void replicate_positions(random_state *rng, int n, int *positions,
                         double restart_probability = RESTART_PROBABILITY);

// Fills one bootstrap replicate of the working series, making exactly the
// draws of replicate_positions. For sign > 0 the working second series is the
// second series resampled and the working first series a copy of the first;
// for sign < 0 the working first is the first resampled and the working
// second a copy of the second; for sign 0 nothing is written.
void make_replicate(random_state *rng, int sign, const double *first,
                    const double *second, double *working_first,
                    double *working_second, int n,
                    double restart_probability = RESTART_PROBABILITY);

// One-sided p-value of statistics[0] against statistics[1..count-1]:
// (G + U + 1) / (V + 1), where V counts the replicates that are not NaN, G
// those above the observed value and U is a random share, 0..E, of the E
// replicates equal to it. NaN on either side of a comparison counts in
// neither. NaN (no p-value) when the observed statistic is NaN or V is 0.
// With V = count - 1 the divisor is count. Makes exactly one draw, always.
double bootstrap_p_value(random_state *rng, const double *statistics, int count);

// The p-value's counts against an observed statistic, gathered over any
// number of stretches of replicates: G above it, E equal to it, V not NaN.
struct replicate_tally {
    int greater = 0, equal = 0, defined = 0;
};

// Adds statistics[0..count-1], replicates all, to *tally against observed.
// Draws nothing.
void tally_replicates(double observed, const double *statistics, int count,
                      replicate_tally *tally);

// The tie-share draw, a share of ties in 0..ties: under lcg15
// index_draw(ties + 1), held at ties; under wide one output x of the
// source, and lemire_index at width 32 over ties + 1 on the top 32 bits of
// the SplitMix64 outputs from x, so that the source's stream moves by one
// output whatever the number of ties.
int tie_share_draw(random_state *rng, int ties);

// Moves the source past a tie-share draw without making it: one draw
// either way.
void skip_tie_share(random_state *rng);

// bootstrap_p_value from a tally: the same value and the same one draw.
double p_value_from_tally(random_state *rng, double observed, const replicate_tally &tally);

// The sequential rule's tally: adds statistics[0..count-1] in order, as
// tally_replicates does, and stops after the first at which greater + equal
// (the defined replicates >= observed) reaches stop_after (>= 1). Returns
// how many it added: count when it did not stop. observed must not be NaN.
// Draws nothing.
int tally_until_stop(double observed, const double *statistics, int count, int stop_after,
                     replicate_tally *tally);

// True when the tally has reached stop_after (greater + equal).
inline bool tally_stopped(const replicate_tally &tally, int stop_after) {
    return stop_after > 0 && tally.greater + tally.equal >= stop_after;
}

// The p-value of a lag that stopped: H / V, H = greater + equal the
// replicates >= observed, V the defined ones. Draws nothing.
double stopped_p_value(const replicate_tally &tally);

}  // namespace npgc
