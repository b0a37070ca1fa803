// The command line's options and operands: what a parsed command asks for,
// the parser and the text of --help. The options themselves are written once,
// in option_table.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "npgc/npgc.h"

namespace npgc::cli {

enum class output_format { text, lines, csv, json, jsonl };
enum class header_rule { automatic, present, absent };
enum class progress_rule { automatic, always, never };
// --adjust: automatic is bh with --all-pairs and none otherwise.
enum class adjust_rule { automatic, none, holm, bh, bonferroni };

// Delimiter of a table: BLANKS splits at runs of spaces and tabs.
constexpr char DETECT_DELIMITER = '\0';
constexpr char BLANKS = ' ';

struct table_request {
    std::string columns[2];  // each a header name or a 1-based number, as given
    char delimiter = DETECT_DELIMITER;
    bool decimal_comma = false;
    header_rule header = header_rule::automatic;
    bool drop_missing = false;
};

struct command {
    enum class action { run, help, version };
    action what = action::run;
    std::vector<std::string> operands;  // FILE1 FILE2, or TABLE with --columns
    bool seed_given = false;
    std::int32_t seed = 0;
    options scan_options;  // without a progress callback
    output_format format = output_format::text;
    bool table = false;  // --columns given
    table_request columns;
    bool one_series = false;
    progress_rule progress = progress_rule::automatic;
    bool warnings = true;  // false: no "npgc: warning:" line is written
    bool all_pairs = false;  // --all-pairs TABLE
    std::vector<std::string> column_list;  // --columns with --all-pairs: two or more, as given
    adjust_rule adjust = adjust_rule::automatic;
    // --condition, each as given: a file with FILE1 FILE2; with --columns
    // or --all-pairs columns A,B,... (split in condition_columns).
    std::vector<std::string> conditions;
    std::vector<std::string> condition_columns;
    bool condition_lags_given = false;
};

// The adjustment a command asks for (automatic resolved); nullopt for none.
std::optional<adjustment> adjustment_of(const command &c);

// The command line's name of an adjustment, "holm", "bh" or "bonferroni",
// and the words the text report uses for it.
const char *adjustment_spelling(adjustment a);
const char *adjustment_words(adjustment a);

// Parses argv[1..argc). Returns true with *parsed filled, or false with a
// message for the user (without "npgc: ") in *message.
bool parse_arguments(int argc, const char *const *argv, command *parsed, std::string *message);

// The text of --help.
std::string usage_text();

}  // namespace npgc::cli
