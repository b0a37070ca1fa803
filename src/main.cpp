// npgc: a nonparametric Granger-causality test in both directions, with
// stationary-bootstrap p-values. The dialogue reads two series and a seed;
// the lag scan writes one line per lag on standard error.
#include <cstdio>

#include "driver/driver.h"

int main() {
    static npgc::run_input input;  // two full-capacity series: too large for the stack
    if (npgc::run_dialogue(stdin, stdout, stderr, &input) != 0) return 1;
    const int status = npgc::run_lag_scan(input.first.values, input.second.values, input.n,
                                          input.seed, input.statistics, stderr);
    if (status != 0) return status;
    return npgc::check_prompts_written(stdout, input, stderr);
}
