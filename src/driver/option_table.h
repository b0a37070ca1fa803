// The command line's options, each written once: the parser, --help, the
// manual page's OPTIONS section and the README's table are made from this
// table. tests/option_docs.cpp writes the two generated documents into the
// checked-in files (the build's option_docs target), and a test fails when
// they are stale.
#pragma once

#include <string>
#include <vector>

namespace npgc::cli {

enum class option_id {
    operands, help, version, seed, replicates, max_lag, epsilon, restart_probability, threads, format,
    columns, delimiter, decimal_comma, header, no_header, drop_missing, one_series, progress,
    no_progress, no_warnings, stop_after, transform, null, all_pairs, adjust, condition, condition_lags,
    prefilter, prefilter_lags, random_source,
};

// The headings --help and the manual page group the options under.
enum class option_group { inputs, test, output };

struct option_spec {
    option_id id;
    std::string name;       // "--seed"; empty for the operands' entry, which the parser never takes
    std::string letter;     // "-h": a one-letter spelling, or empty
    option_group group;
    std::string value;      // --help's and the README's placeholder, "N"; empty for a flag
    std::string man_value;  // the manual page's, "n"
    // Listed with the entry before it (--no-header with --header): one
    // paragraph in the manual page and one row in the README, which the
    // entry before it writes.
    bool with_previous;
    // What {range} and {default} stand for in the texts below.
    std::string range, fallback;
    std::string help;  // --help's words, filled to its width
    std::string man;   // the manual page's paragraph, in roff
    std::string readme, readme_default;  // the README's row; no row when readme is empty
    // Spellings where the name and value do not say it: --help's ("FILE1
    // FILE2") and the manual page's tag line.
    std::string help_spelling, man_tag;
};

// Every option, in the order --help and the manual page list them.
const std::vector<option_spec> &option_table();

// A text of the entry with {range}, {default} and {version} put in.
std::string expanded_text(std::string text, const option_spec &o);

// The manual page's OPTIONS section from ".SS Inputs" to its end (the
// version as version() gives it), and the README's option table.
std::string man_options();
std::string readme_options();

// The lines that mark the generated part of each file: it lies between
// them, the lines themselves excluded.
extern const char *const MAN_BEGIN, *const MAN_END, *const README_BEGIN, *const README_END;

// A file's text with the part between the lines begin and end replaced by
// generated (which ends in a line end); empty when the file lacks either
// line.
std::string with_generated(const std::string &text, const std::string &begin, const std::string &end,
                           const std::string &generated);

}  // namespace npgc::cli
