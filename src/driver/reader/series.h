// The number reader of a series file, as the dialogue and FILE1 FILE2 read
// it, with the hints for a token that is not a number.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "../dialogue/capacity.h"

namespace npgc {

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
    READ_TOO_LARGE,     // a number whose correctly rounded value is an infinity
    READ_NOT_TEXT,      // the file starts with a UTF-16 or UTF-32 byte-order mark
    READ_IO_ERROR,      // the stream could not be read (a directory, say)
};

// The common cause a token that is not a number most likely has, if any.
enum token_hint {
    HINT_NONE = 0,
    HINT_MISSING,   // a word for a missing value: NA, N/A, #N/A, NaN, null, none, -, "", ''
    HINT_INFINITY,  // inf, infinity, +inf, -inf
    HINT_QUOTES,    // a number inside double or single quotes
    HINT_COMMA,     // digits, signs and points with one or more commas
    HINT_DATE,      // digit groups joined by -, / or . that form no number
    HINT_HEADER,    // any other token with a letter, on line 1
};

struct read_failure {
    read_failure_kind kind = READ_OK;
    long long line = 0;  // 1-based line of the offending token
    std::string token;   // the offending token: its first 40 bytes, then "..." if longer
    token_hint hint = HINT_NONE;  // for READ_NOT_A_NUMBER; HINT_NONE otherwise
};

// True when s[0..length) is a number: an optional sign, digits with an
// optional decimal point (at least one digit in all), then an optional
// exponent (e or E, optional sign, digits).
bool is_number_token(const char *s, int length);

// The hint for a token that is not a number, found on the given line: the
// first of the rules in the order of token_hint that matches, letters
// compared without regard to case; HINT_NONE when none does.
token_hint hint_for_token(const char *token, int length, long long line);

// Reads every number of an open text stream into series[0..], in order, until
// the end of the stream, and returns how many it read. Numbers are separated
// by space, tab, newline, vertical tab, form feed or carriage return; a number
// is what is_number_token accepts, and reads as its correctly rounded double
// (a value too small reads as 0 or a subnormal number). A UTF-8 byte-order
// mark at the very start is skipped. Never writes past
// series[SERIES_CAPACITY - 1]. Returns -1 and says why in *failure, stopping
// at the first of: a file that starts with a UTF-16 or UTF-32 byte-order mark
// (before any number is read), a token that is too long or not a number, a
// number beyond SERIES_CAPACITY, a number too large for a double (checked
// after the capacity), a read error.
int read_series(std::FILE *file, double *series, read_failure *failure);

// How the numbers of a file lie on its lines.
struct series_layout {
    long long rows = 0;     // lines that hold at least one number
    long long columns = 0;  // the count of numbers on each of them when it is the same, else -1
    // The count at least nine in ten of those lines hold (0 if none does),
    // how many lines hold another, and the first three of them.
    long long common = 0;
    long long differing = 0;
    long long differing_lines[3] = {0, 0, 0};
    bool last_shorter = false;  // the one differing line is the last, with fewer numbers
    // Each line that holds numbers, in order, with how many: (line, count).
    std::vector<std::pair<long long, long long>> counts;
};

// True when a file looks like a table read row by row as one series: at
// least two lines hold numbers, at least nine in ten of them the same count
// k >= 2, and the lines that differ are not just the last line holding
// fewer than k (one series wrapped at k a line).
bool looks_like_table(const series_layout &layout);

// For a file that looks like a table without being exactly regular: the
// lines whose count differs, as "line 7" or "lines 7, 12 and 15" (the first
// three, then ", ..." when there are more). Empty for a regular table.
std::string differing_lines_text(const series_layout &layout);

// read_series with room for capacity values (at most capacity are read, and
// one more is READ_TOO_MANY), and the layout of the numbers on the lines in
// *layout when it is not null.
int read_series(std::FILE *file, double *series, int capacity, read_failure *failure,
                series_layout *layout);

// The double a number token (is_number_token) denotes, correctly rounded: an
// infinity exactly when it is too large for a double.
double number_value(const char *token, int length);

// The words a hint adds to "is not a number", in parentheses; null for
// HINT_NONE.
const char *hint_text(token_hint hint);

// Parses a seed answer as npgc::seed_from_text does: an optional sign and
// decimal digits, any number of them, wrapping modulo 2^32 into a signed
// 32-bit value. Returns false for anything else.
bool parse_seed(const std::string &token, int *seed);

}  // namespace npgc
