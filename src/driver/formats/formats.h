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

// The first line of every csv of results, and the rows of a pair: every
// setting that decides the numbers, then the lag's own fields, then with an
// adjustment the adjusted p-value, the adjustment and the family.
std::string csv_header(bool adjusted);
std::string csv_rows(const report_input &input, const result &r);
// The json object of lag i of a pair, with the fields of its csv row.
std::string json_lag(const report_input &input, const result &r, std::size_t i);

// The reports of --all-pairs: the table's name, the names of the columns
// tested (in their order), each pair's report and result, and the run's
// seed. json also gives each column's KPSS statistic, from made.
std::string text_all_pairs(const command &c, const std::string &table, const std::vector<std::string> &tested,
                           const std::vector<report_input> &reports, const std::vector<result> &results,
                           std::int32_t seed);
std::string csv_all_pairs(const std::vector<report_input> &reports, const std::vector<result> &results);
std::string json_all_pairs(const command &c, const std::string &table, const std::vector<std::string> &tested,
                           const column_pairs &made, const std::vector<report_input> &reports,
                           const std::vector<result> &results, std::int32_t seed);

}  // namespace npgc::cli
