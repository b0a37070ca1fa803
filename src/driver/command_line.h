// The command line: options and operands, the delimited-table reader, the
// formats of the results and the progress line. Everything here uses the
// library through its public header only.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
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
};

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

// Two columns of a delimited table.
struct table_data {
    std::vector<double> series[2];
    std::string names[2];         // the header's names, or "column N"
    long long dropped_rows = 0;   // rows with a missing cell, dropped under drop_missing
    long long first_dropped_line = 0;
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
// rows. Returns true with *data filled, or false with the reason in
// *message, starting with the line and column where there is one ("line 12,
// column egg: ..."), or the system's reason when the stream failed.
bool read_table(std::FILE *file, const table_request &request, int capacity, table_data *data,
                std::string *message);

// What a report shows besides the result.
struct report_input {
    std::vector<std::string> inputs;  // the two file names, or the table's name and two column names
    std::string first_name, second_name;  // the series' names in a direction
    std::size_t n = 0;
    std::int32_t seed = 0;
    options scan_options;
};

// The result in a format: text, lines, csv or json, each line ending in a newline.
std::string format_report(output_format format, const report_input &input, const result &r);

// The shortest decimal that reads back as x (std::to_chars); "nan", "inf"
// and "-inf" for the others.
std::string shortest(double x);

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
