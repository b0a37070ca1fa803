// The dialogue: two file names and a seed read as answers, both series read
// and checked, and the lag scan with its result lines.
#pragma once

#include <cstdio>

#include "capacity.h"

namespace npgc {

// What the dialogue hands to the lag scan.
struct run_input {
    Series first;
    Series second;
    int n = 0;
    int seed = 0;
    int output_errno = 0;          // errno of the first failed prompt or count line, or 0
};

// Runs the dialogue: prompts on out for the two file names and the seed read
// from in, reads and checks both series (equal lengths, then the library's
// checks for the default options: at least MIN_SERIES_LENGTH values, each
// series usable by standardization) and writes the count lines. Returns 0 with *input filled,
// or writes one error line on err and returns 1. A failed write on out does
// not stop the dialogue; it is kept in input->output_errno.
int run_dialogue(std::FILE *in, std::FILE *out, std::FILE *err, run_input *input);

// After the results: returns 0 when every prompt and count line reached out
// (flushing it once more), or writes one error line on err and returns 1.
int check_prompts_written(std::FILE *out, const run_input &input, std::FILE *err);

// Runs the whole scan with the default options and writes the result lines
// on err (npgc::result_line, "nan" for a lag without a p-value). Returns the
// process exit status: 0 when every line was written and err flushed; 1
// after a "Malloc failed..." line, or when a result line could not be
// written (with one error line, where err can still take it).
int run_lag_scan(const double *first, const double *second, int n, int seed, std::FILE *err);

}  // namespace npgc
