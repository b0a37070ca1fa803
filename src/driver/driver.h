// The console driver: the question-and-answer dialogue, reading and checking
// the two series, and the scan over lags with its report.
#pragma once

#include <cstdio>
#include <string>

#include "stats/constants.h"

// Longest number token the reader accepts, in characters.
constexpr int TOKEN_LIMIT = 4096;

// True for the six characters that separate answers and numbers: space,
// tab, newline, vertical tab, form feed and carriage return.
bool is_blank(int c);

// Why read_series stopped before the end of a file.
enum read_failure_kind {
    READ_OK = 0,
    READ_NOT_A_NUMBER,  // a token outside the number grammar
    READ_TOO_LONG,      // a token longer than TOKEN_LIMIT characters
    READ_TOO_MANY,      // more than SERIES_CAPACITY numbers
    READ_IO_ERROR,      // the stream could not be read (a directory, say)
};

struct read_failure {
    read_failure_kind kind = READ_OK;
    long long line = 0;  // 1-based line of the offending token
    std::string token;   // the offending token: its first 40 bytes, then "..." if longer
};

// Reads every number of an open text stream into series[0..], in order, until
// the end of the stream, and returns how many it read. Numbers are separated
// by space, tab, newline, vertical tab, form feed or carriage return. A number
// is an optional sign, digits with an optional decimal point (at least one
// digit), then an optional exponent (e or E, optional sign, digits); a value
// too large for a double reads as an infinity of its sign. Never writes past
// series[SERIES_CAPACITY - 1]. On any other token, on more than
// SERIES_CAPACITY numbers or on a read error it returns -1 and says why in
// *failure.
int read_series(std::FILE *file, double *series, read_failure *failure);

// Parses a seed answer: an optional sign and decimal digits, wrapping modulo
// 2^32 into a signed 32-bit value. Returns false for anything else.
bool parse_seed(const std::string &token, int *seed);

// What the dialogue hands to the lag scan.
struct run_input {
    Series first;
    Series second;
    int n = 0;
    int seed = 0;
    double *statistics = nullptr;  // BOOTSTRAP_COUNT doubles, held to the end
};

// Runs the dialogue: obtains the statistics buffer, prompts on out for the
// two file names and the seed read from in, reads and checks both series and
// writes the count lines. Returns 0 with *input filled, or writes one error
// line on err and returns 1.
int run_dialogue(std::FILE *in, std::FILE *out, std::FILE *err, run_input *input);

// How the statistics of a lag are computed. Both give the same values.
enum scan_method {
    SCAN_PLAIN,  // replicate by replicate through the reference kernels
    SCAN_FAST,   // all replicates of a lag at once through the fast engine
};

constexpr int LAG_COUNT = 2 * MAX_LAG + 1;

// Computes the p-value of every lag -MAX_LAG..MAX_LAG into p_values[l +
// MAX_LAG]; lag 0 has no test and gets NaN, though it makes its draws.
// Seeds the random source once with seed and draws in the run's fixed order.
// statistics holds BOOTSTRAP_COUNT doubles. threads is the fast engine's
// thread count, 0 for as many as the work keeps busy (at most the CPUs the
// process may use); the p-values do not depend on it. Returns false only
// when working memory cannot be obtained.
bool lag_scan_p_values(const double *first, const double *second, int n, int seed,
                       double *statistics, scan_method method, double *p_values,
                       int threads = 0);

// Runs the whole scan and writes the eleven result lines on err. Returns the
// process exit status: 0, or 1 after a "Malloc failed..." line.
int run_lag_scan(const double *first, const double *second, int n, int seed,
                 double *statistics, std::FILE *err);
