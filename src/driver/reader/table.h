// The delimited-table reader: two columns of a text table, or every record
// of it, with RFC 4180 quoting, LF, CR LF or CR line ends, and a header line
// or none; and how its cells are read.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "../options.h"

namespace npgc::cli {

// Longest line of a table, in bytes, and most lines a table may have: a
// stream that never ends a line, or never ends, is refused.
constexpr long long TABLE_LINE_LIMIT = 1 << 20;
constexpr long long TABLE_LINES_MAX = 1 << 20;

// True for a column given by number: decimal digits only (at least one).
bool is_digits(const std::string &s);

// A column number of --columns: decimal digits, leading zeros allowed; 0
// for none, and at most COLUMN_NUMBER_MAX (larger numbers are that).
constexpr long long COLUMN_NUMBER_MAX = 1 << 30;
long long parse_column_number(const std::string &digits);

// True for a cell that stands for a missing value: empty, NA, N/A, #N/A,
// NaN, null or - (letters in either case).
bool is_missing_cell(const std::string &cell);

// What a column's name is and where it came from, so that no message
// guesses it from the name's text: a header's cell (its text; empty for an
// empty cell, as R's write.csv and pandas write over the row names), the
// column's number where the table has no header, or a file of one series.
struct column_name {
    enum class origin { header, number, file };
    origin from = origin::number;
    std::string text;      // the header's cell, trimmed, or the file's operand
    long long number = 0;  // the column's 1-based number in its table; 0 for a file
    // The name in a report, a pair and a direction: the header's cell,
    // "column 3", or the file's operand as given.
    std::string label() const;
    // The name in a sentence: "column egg", "column 3", or the file as a
    // message names it ("standard input" for "-").
    std::string subject() const;
    // The column after "line 12, column ": the header's cell, or its number.
    std::string place() const;
};

// A cell of a table as read_table reads it: a number, missing
// (is_missing_cell), too large for a double, or not a number.
enum class cell_kind { number, missing, too_large, not_a_number };

// A column of a table, read once: one value per row of values, NaN where
// the cell is missing, 0 where it is too large or not a number (such a
// column is left out or refused before any scan); and what a refusal or a
// warning says of it.
struct table_column {
    column_name name;
    std::vector<double> values;
    std::ptrdiff_t first_value_row = -1;  // its first cell that is not missing
    // Its first cell that is too large or not a number: row, kind, trimmed text.
    std::ptrdiff_t bad_row = -1;
    cell_kind bad_kind = cell_kind::number;
    std::string bad_text;
    // Its first missing cell: row, trimmed text, and the row's count of
    // cells where the row has no cell for the column (else -1).
    std::ptrdiff_t missing_row = -1;
    std::string missing_text;
    long long missing_row_cells = -1;
    bool constant = true;  // every number in it is the same (true for none)
    // Its first value is not a number: the library leaves the column out
    // where every column of a table is taken.
    bool first_value_not_a_number() const { return bad_row >= 0 && bad_row == first_value_row && bad_kind == cell_kind::not_a_number; }
};

// The columns of a table asked for, each stored once, whatever becomes of
// them (two for --columns, every one or a list for --all-pairs), with the
// line of each row.
struct table {
    std::vector<table_column> columns;
    std::vector<long long> lines;  // the line each row of values starts on
    char delimiter = BLANKS;
    bool delimiter_detected = true;  // no --delimiter given
    bool header = false;             // line 1 names the columns
    bool row_names = false;          // the header has no cell over column 1 (R's write.table)
    long long first_line = 0;        // the line of the first record
    std::size_t width = 0;           // the cells of a row: line 1's, and one more with row_names
    // With a capacity, the row at which the rows without a missing cell
    // first exceeded it (reading stopped there); -1 if they never did.
    std::ptrdiff_t over_capacity_row = -1;
    // Line 1 was read as data (automatic header detection), yet its chosen
    // cells are all integers and none below is, or the reverse.
    bool line_1_looks_like_a_header = false;
};

// Reads the columns asked for (each a header name or a 1-based number, as
// given; none for every column) of a delimited table once, with one header
// rule for every mode: line 1 names the columns when --header is given,
// when a column is asked for by name, or (automatic) when a chosen cell of
// it is not a number and the chosen cell below it is a number, missing or
// absent. Stops after capacity rows without a missing cell (0: no limit).
// Returns false with the reason in *message ("line 12: ...", the system's
// reason): a table that is empty or not text, a cell boundary lost, a
// column that is not there, a column asked for twice, two columns taken
// that have one name (naming their numbers).
bool read_columns(std::FILE *file, const table_request &request, const std::vector<std::string> &wanted,
                  long long capacity, table *t, std::string *message);

// The first refusal of the columns kept (indexes into t.columns), in the
// order of the rows and then of the columns: a missing cell (unless
// drop_missing), a cell too large or not a number; then a table past the
// capacity. Empty when there is none. "line 12, column egg: ...".
std::string table_refusal(const table &t, const std::vector<int> &kept, const table_request &request,
                          long long capacity);

// The bytes a table's columns and lines hold (their vectors' capacities):
// k columns of n rows hold (k + 1) n values and the columns' small parts.
std::size_t bytes_held(const table &t);

// Two columns of a delimited table: one value per row of values, NaN for a
// missing cell (kept only under drop_missing, for pairs_of_columns to drop).
struct table_data {
    std::vector<double> series[2];
    std::string names[2];         // the header's names, or "column N"
    column_name name_of[2];       // the same, with where each came from
    std::vector<long long> lines;  // the line of each row, in order
    // Line 1 was read as data (automatic header detection), yet its chosen
    // cells are all integers and none below is, or the reverse.
    bool line_1_looks_like_a_header = false;
};

// Reads the two requested columns of a table from file (read_columns, then
// table_refusal for both): at most capacity rows without a missing cell.
// Returns true with *data filled, or false with the reason in *message,
// starting with the line and column where there is one ("line 12, column
// egg: ..."), or the system's reason when the stream failed.
bool read_table(std::FILE *file, const table_request &request, int capacity, table_data *data,
                std::string *message);

// The hint a cell that is not a number gets, " (...)", or empty.
std::string table_cell_hint(const std::string &text, bool decimal_comma);

}  // namespace npgc::cli
