// The command line: options and operands, the delimited-table reader, the
// formats of the results and the progress line. Everything here uses the
// library through its public header only.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "npgc/npgc.h"

namespace npgc::cli {

// Exit statuses of the command line.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILURE_DATA = 1;  // bad data, a file that cannot be read, output that cannot be written
constexpr int EXIT_USAGE = 2;         // unknown option, bad value, missing or extra operand

enum class output_format { text, lines, csv, json };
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
};

// The adjustment a command asks for (automatic resolved); nullopt for none.
std::optional<adjustment> adjustment_of(const command &c);

// The command line's name of an adjustment, "holm", "bh" or "bonferroni",
// and the words the text report uses for it.
const char *adjustment_spelling(adjustment a);
const char *adjustment_words(adjustment a);

// The words that refuse a series tested against itself, at the end of a
// message.
constexpr const char *SAME_SERIES = "a series tested against itself tells nothing";

// Parses argv[1..argc). Returns true with *parsed filled, or false with a
// message for the user (without "npgc: ") in *message.
bool parse_arguments(int argc, const char *const *argv, command *parsed, std::string *message);

// The text of --help.
std::string usage_text();

// Longest line of a table, in bytes, and most lines a table may have: a
// stream that never ends a line, or never ends, is refused.
constexpr long long TABLE_LINE_LIMIT = 1 << 20;
constexpr long long TABLE_LINES_MAX = 1 << 20;

// Two columns of a delimited table: one value per row of values, NaN for a
// missing cell (kept only under drop_missing, for pairs_of_columns to drop).
struct table_data {
    std::vector<double> series[2];
    std::string names[2];         // the header's names, or "column N"
    std::vector<long long> lines;  // the line of each row, in order
    // Line 1 was read as data (automatic header detection), yet its chosen
    // cells are all integers and none below is, or the reverse.
    bool line_1_looks_like_a_header = false;
};

// A column number of --columns: decimal digits, leading zeros allowed; 0
// for none, and at most COLUMN_NUMBER_MAX (larger numbers are that).
constexpr long long COLUMN_NUMBER_MAX = 1 << 30;
long long parse_column_number(const std::string &digits);

// True for a cell that stands for a missing value: empty, NA, N/A, #N/A,
// NaN, null or - (letters in either case).
bool is_missing_cell(const std::string &cell);

// Reads the two requested columns of a table from file: at most capacity
// rows without a missing cell. Returns true with *data filled, or false with the reason in
// *message, starting with the line and column where there is one ("line 12,
// column egg: ..."), or the system's reason when the stream failed.
bool read_table(std::FILE *file, const table_request &request, int capacity, table_data *data,
                std::string *message);

// What a report shows besides the result.
struct report_input {
    std::vector<std::string> inputs;  // the two file names, or the table's name and two column names
    std::string first_name, second_name;  // the series' names in a direction
    std::size_t n = 0;                // the values of each series as passed (before a transform)
    std::int32_t seed = 0;
    options scan_options;
    // With --adjust: each lag's adjusted p-value (the study's p_adjusted),
    // the adjustment and the study's family; empty without it, and the
    // report is then as it always was.
    std::vector<double> p_adjusted;
    adjustment adjusted_by = adjustment::holm;
    std::int64_t family = 0;
};

// The result in a format: text, lines, csv or json, each line ending in a newline.
std::string format_report(output_format format, const report_input &input, const result &r);

// The shortest decimal that reads back as x (std::to_chars); "nan", "inf"
// and "-inf" for the others.
std::string shortest(double x);

// The pieces of the formats, for the reports built of many scans: a field
// of csv (quoted where it must be), a number in csv (empty for NaN), a
// string and a number in json (null for NaN; 1 written 1.0), a p-value of
// the text table (six decimals, "nan"), and text padded to a width.
std::string csv_field(const std::string &s);
std::string csv_number(double x);
std::string json_string(const std::string &s);
std::string json_number(double x);
std::string json_real(double x);
std::string p_value_text(double p);
std::string padded_left(const std::string &s, std::size_t width);
std::string padded_right(const std::string &s, std::size_t width);

// Every record of a delimited table, for --all-pairs: its fields (blanks
// around them left out), the line each record starts on, and the
// delimiter, detected as read_table detects it. Returns false with the
// reason in *message ("line 12: ..." or the system's reason).
struct table_records {
    char delimiter = BLANKS;
    std::vector<std::vector<std::string>> fields;
    std::vector<std::vector<bool>> quoted;  // whether each field was quoted
    std::vector<long long> lines;
};
bool read_table_records(std::FILE *file, const table_request &request, table_records *records,
                        std::string *message);

// A cell of a table as read_table reads it: a number, missing
// (is_missing_cell), too large for a double, or not a number.
enum class cell_kind { number, missing, too_large, not_a_number };
cell_kind read_table_cell(const std::string &trimmed_text, bool decimal_comma, double *value);

// The hint a cell that is not a number gets, " (...)", or empty.
std::string table_cell_hint(const std::string &text, bool decimal_comma);

// The pieces of a run shared by its files. A usage error: the message and
// "Try 'npgc --help'." on err, returning EXIT_USAGE; a failure: the message
// on err, returning EXIT_FAILURE_DATA; a warning: "npgc: warning: " and the
// text, unless --no-warnings.
int usage_error(std::FILE *err, const std::string &message);
int failure(std::FILE *err, const std::string &message);
void warn(std::FILE *err, const command &c, const std::string &text);
// Writes text on out; EXIT_OK, or a failure naming standard output.
int write_output(std::FILE *out, std::FILE *err, const std::string &text);
// An operand in a message: shown(), "standard input" for "-".
std::string message_name(const std::string &operand);
// An input stream: the named file, or standard input for "-".
struct input_file {
    std::FILE *file = nullptr;
    bool owned = false;
    input_file() = default;
    input_file(const input_file &) = delete;
    input_file &operator=(const input_file &) = delete;
    ~input_file() {
        if (owned && file != nullptr) std::fclose(file);
    }
};
bool open_input(const std::string &operand, std::FILE *in, input_file *f, std::string *reason);
// Whether a stream is a terminal.
bool is_terminal(std::FILE *stream);
// A seed from the system's random source (the clock where it has none).
std::int32_t random_seed();
// The command line's name of a library option: "max_lag" is --max-lag; an
// environment variable's name (upper case) is kept as it is.
std::string option_spelling(const std::string &name);

// How the warnings of a run name the series of one of its pairs: as the
// subjects of a sentence ("egg.txt", "t.csv column egg"), the second after
// the first in "A and B" ("chicken.txt", "column chicken": the table named
// once), and in a direction ("egg -> chicken").
struct pair_words {
    std::string first, second, second_after_first;
    std::string first_name, second_name;
};

// The words of two files' series ("egg.txt", "standard input"), and of the
// two series of a table's pair ("t.csv column egg").
pair_words file_pair_words(const std::string &first, const std::string &second);
pair_words table_pair_words(const std::string &table, const std::string &first, const std::string &second);

// Writes the notices of a study (run_study's, in its order) as warnings,
// each worded by the library for the pair's words[notice.pair].
void warn_of_notices(std::FILE *err, const command &c, const std::vector<notice> &notices,
                     const std::vector<pair_words> &words);

// Runs a study of the pairs with the command's options and adjustment, and
// its progress line on err (in the pairs' terms for more than one pair).
// Throws what run_study throws.
study_result run_command_study(const command &c, std::span<const named_pair> pairs, std::FILE *err);

// The first line of every csv of results, and the rows of a pair: every
// setting that decides the numbers, then the lag's own fields, then with an
// adjustment the adjusted p-value, the adjustment and the family.
std::string csv_header(bool adjusted);
std::string csv_rows(const report_input &input, const result &r);
// The json object of lag i of a pair, with the fields of its csv row.
std::string json_lag(const report_input &input, const result &r, std::size_t i);

// Runs --all-pairs for a parsed command, as run_command_line does a pair.
int run_all_pairs(const command &c, std::FILE *in, std::FILE *out, std::FILE *err);

// A progress line on a stream, rewritten in place and erased at the end.
// It appears at the first update once delay has passed since it was made
// (zero: at the first update), and never when shown is false.
class progress_line {
public:
    progress_line(std::FILE *stream, bool shown,
                  std::chrono::steady_clock::duration delay = std::chrono::steady_clock::duration::zero())
        : stream_(stream), shown_(shown), shown_from_(std::chrono::steady_clock::now() + delay) {}
    ~progress_line() { erase(); }
    progress_line(const progress_line &) = delete;
    progress_line &operator=(const progress_line &) = delete;
    // Shows how far a scan has come; always returns true (it never cancels).
    bool update(const progress_info &info);
    // Removes the line, if one is shown.
    void erase();
    // The text of the line for info.
    static std::string text(const progress_info &info);
    // The text of the line for a scan of many pairs: how far the whole run
    // has come ("npgc: 14% of 3 pairs"); lags of pairs scanned side by side
    // end in no order a count could follow.
    static std::string text(const progress_info &info, int pairs);
    // Pairs of the run (its study); the line is text(info, pairs) above 1.
    int pairs = 1;

private:
    std::FILE *stream_;
    bool shown_;
    std::chrono::steady_clock::time_point shown_from_;
    std::size_t width_ = 0;  // characters of the line now shown
    std::string last_;       // the text last written
};

// How long a scan runs before the progress line appears on a terminal
// without --progress.
constexpr std::chrono::milliseconds PROGRESS_DELAY{1000};

// Runs the command line and returns the exit status: results on out,
// errors (one line, "npgc: ...") and the progress line on err; in is read
// for an operand "-".
int run_command_line(int argc, const char *const *argv, std::FILE *in, std::FILE *out,
                     std::FILE *err);

}  // namespace npgc::cli
