// The formats of the results: text, the dialogue's lines, csv and json, for
// one pair and for every pair of a table; and the pieces they are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "npgc/npgc.h"
#include "../options.h"

namespace npgc::cli {

// What a report shows besides the result.
struct report_input {
    std::vector<std::string> inputs;  // the two file names, or the table's name and two column names
    std::string first_name, second_name;  // the series' names in a direction
    std::size_t n = 0;                // the values of each series as passed (before a transform)
    std::int32_t seed = 0;
    options scan_options;
    // The conditioning series' names, in the order given; empty for none.
    std::vector<std::string> conditions;
    // With --adjust: each lag's adjusted p-value (the study's p_adjusted),
    // the adjustment and the study's family; empty without it, and the
    // report is then as it always was.
    std::vector<double> p_adjusted;
    adjustment adjusted_by = adjustment::holm;
    std::int64_t family = 0;
};

// The result of one pair in a format (format_results of that pair alone).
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
// A list of strings in json, ["a", "b"].
std::string json_list(const std::vector<std::string> &strings);
// The conditioning series' names joined by '+', as csv's conditions
// column writes them: empty for none.
std::string joined_conditions(const report_input &input);
// The text heading's lines of the conditions and of the prefilter (empty
// where there is none): "given: mkt, oil; condition lags: the lag's",
// "prefilter: VAR(2) residuals (lags by BIC)" for the prefilter lags of
// every pair.
std::string conditions_heading(const report_input &input);
std::string prefilter_heading(const options &o, const std::vector<int> &lags);
std::string p_value_text(double p);
std::string padded_left(const std::string &s, std::size_t width);
std::string padded_right(const std::string &s, std::size_t width);

// The first line of every csv of results, and the rows of a pair: every
// setting that decides the numbers, then the lag's own fields, then with an
// adjustment the adjusted p-value, the adjustment and the family.
std::string csv_header(bool adjusted);
std::string csv_rows(const report_input &input, const result &r);
// The json object of lag i of a pair, with the fields of its csv row.
std::string json_lag(const report_input &input, const result &r, std::size_t i);

// A run's results as the formats take them: the table's operand (empty for
// two files), its columns tested, the pairing and each pair's report and
// result in order, and the run's seed; many for --all-pairs (the report of
// every pair of a table), else the report of one pair.
struct results_view {
    std::string table;
    std::vector<std::string> tested;
    const column_pairs *made = nullptr;
    const std::vector<report_input> &reports;
    const std::vector<result> &results;
    std::int32_t seed = 0;
    bool many = false;
};

// The results in a format, each line ending in a newline. lines is the
// dialogue's result lines of one pair; csv one header and every pair's
// rows; json one object; text a heading and one table.
std::string format_results(output_format format, const results_view &v);
std::string csv_results(const results_view &v);
std::string json_results(const results_view &v);
// One json object a line, one line per lag of every pair (json_lag).
std::string jsonl_results(const results_view &v);
std::string text_results(const results_view &v);

// The direction a lag tests, with the pair's names ("egg -> chicken"),
// empty at lag 0; a lag as a field.
std::string direction(const report_input &input, int lag);
std::string lag_text(int lag);

}  // namespace npgc::cli
