// Running a parsed command: the inputs read, the library's study of their
// pairs, its notices worded as warnings and its report written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "npgc/npgc.h"
#include "options.h"
#include "reader/table.h"

namespace npgc::cli {

// Whether a stream is a terminal.
bool is_terminal(std::FILE *stream);
// A seed from the system's random source (the clock where it has none).
std::int32_t random_seed();
// How the warnings of a run name the series of one of its pairs: as the
// subjects of a sentence ("egg.txt", "t.csv column egg"), the second after
// the first in "A and B" ("chicken.txt", "column chicken": the table named
// once), and in a direction ("egg -> chicken").
struct pair_words {
    std::string first, second, second_after_first;
    std::string first_name, second_name;
    // A table's two columns without the table's name ("column egg").
    std::string first_column, second_column;
};

// The words of two files' series ("egg.txt", "standard input"), and of the
// two series of a table's pair ("t.csv column egg").
pair_words file_pair_words(const std::string &first, const std::string &second);
pair_words table_pair_words(const std::string &table, const column_name &first, const column_name &second);

// Writes the notices of a study (run_study's, in its order) as warnings,
// each worded by the library for the pair's words[notice.pair].
void warn_of_notices(std::FILE *err, const command &c, const std::vector<notice> &notices,
                     const std::vector<pair_words> &words);

// Runs a study of the pairs with the command's options and adjustment, and
// its progress line on err (in the pairs' terms for more than one pair).
// Throws what run_study throws.
study_result run_command_study(const command &c, std::span<const named_pair> pairs, std::FILE *err);


// Runs the command line and returns the exit status: results on out,
// errors (one line, "npgc: ...") and the progress line on err; in is read
// for an operand "-".
int run_command_line(int argc, const char *const *argv, std::FILE *in, std::FILE *out,
                     std::FILE *err);
}  // namespace npgc::cli
