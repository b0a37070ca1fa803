// The delimited-table reader: two columns of a text table, or every record
// of it, with RFC 4180 quoting, LF, CR LF or CR line ends, and a header line
// or none; and how its cells are read.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "../options.h"

namespace npgc::cli {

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

}  // namespace npgc::cli
