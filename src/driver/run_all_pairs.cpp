// --all-pairs: the columns of a table read for the library's study of their
// pairs, and its results and notices worded for the command line.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "messages.h"
#include "reader/input.h"
#include "reader/table.h"
#include "run.h"

namespace npgc::cli {

namespace {

struct column_data {
    std::string name;
    int index = 0;            // 0-based column of the table
    bool header_named = false;
    // One per row of values: NaN where missing. A cell that is not a number
    // below the first holds 0 here; the run refuses it before any scan.
    std::vector<double> values;
    std::string not_a_number;  // the first value, shown, when it is not a number
    std::ptrdiff_t not_a_number_row = -1;
};

bool is_digit_text(const std::string &s) {
    if (s.empty()) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

std::string quoted_name(const std::string &s) { return std::string("'") + shown(s) + "'"; }

// A column as a message names it: "column egg", or "column 3" in a table
// without a header.
std::string column_words(const column_data &column) {
    return column.header_named ? "column " + shown_name(column.name) : column.name;
}

// A pair as its messages name it: "columns a and b" ("column 2 and column 4"
// without a header).
std::string pair_name(const std::vector<column_data> &columns, const named_pair &p) {
    const column_data &a = columns[static_cast<std::size_t>(p.first_column)];
    const column_data &b = columns[static_cast<std::size_t>(p.second_column)];
    if (a.header_named && b.header_named) return "columns " + shown_name(a.name) + " and " + shown_name(b.name);
    return column_words(a) + " and " + column_words(b);
}

// A cell's text as a message shows it: its first 40 bytes, then "...".
std::string cell_shown(const std::string &text) {
    return shown_token(text.substr(0, 40)) + (text.size() > 40 ? "..." : "");
}

}  // namespace

int run_all_pairs(const command &c, std::FILE *in, std::FILE *out, std::FILE *err) {
    const std::string &operand = c.operands[0];
    const std::string name = message_name(operand);
    const table_request &request = c.columns;
    table_records table;
    {
        input_file f;
        std::string reason;
        if (!open_input(operand, in, &f, &reason)) return failure(err, name + ": " + reason);
        errno = 0;
        if (!read_table_records(f.file, request, &table, &reason))
            return failure(err, name + (reason.rfind("line ", 0) == 0 ? ", " : ": ") + reason);
    }
    const auto &rows = table.fields;
    const auto kind = [&](const std::string &text) {
        double ignored;
        return read_table_cell(text, request.decimal_comma, &ignored);
    };

    // Line 1 names the columns when asked, when a column is named, or when a
    // cell of it that is not a number stands above a number.
    bool named = false;
    for (const std::string &column : c.column_list) named = named || !is_digit_text(column);
    bool header = request.header == header_rule::present || named;
    if (request.header == header_rule::automatic && !named && rows.size() > 1) {
        for (std::size_t i = 0; i < rows[0].size() && i < rows[1].size(); ++i)
            if (kind(rows[0][i]) == cell_kind::not_a_number && kind(rows[1][i]) == cell_kind::number)
                header = true;
    }
    std::vector<std::string> head;
    if (header) {
        head = rows[0];
        // A header one cell shorter than the rows: row names first, as R's
        // write.table writes them, without a header cell.
        if (rows.size() > 1 && rows[1].size() == head.size() + 1 &&
            (table.quoted[1][0] || kind(rows[1][0]) == cell_kind::not_a_number))
            head.insert(head.begin(), std::string());
    }
    const std::size_t first_row = header ? 1 : 0;
    const std::size_t width = header ? head.size() : rows[0].size();
    const long long line_1 = table.lines[0];
    for (std::size_t r = first_row; r < rows.size(); ++r) {
        std::size_t used = rows[r].size();
        while (used > width && !table.quoted[r][used - 1] && rows[r][used - 1].empty()) --used;
        if (used > width)
            return failure(err, name + ", line " + std::to_string(table.lines[r]) + " has " +
                                    std::to_string(used) + " cells, more than " +
                                    (header ? "the header's " : "line " + std::to_string(line_1) + "'s ") +
                                    std::to_string(width));
    }

    // The columns asked for, in their order.
    std::vector<int> chosen;
    if (c.column_list.empty()) {
        for (std::size_t i = 0; i < width; ++i) chosen.push_back(static_cast<int>(i));
    } else {
        for (const std::string &column : c.column_list) {
            if (is_digit_text(column)) {
                const long long number = parse_column_number(column);
                if (number > static_cast<long long>(width))
                    return failure(err, name + ", line " + std::to_string(line_1) + " has " +
                                            std::to_string(width) + (width == 1 ? " column" : " columns") +
                                            "; there is no column " + column);
                chosen.push_back(static_cast<int>(number - 1));
                continue;
            }
            int found = -1;
            for (std::size_t i = 0; i < head.size(); ++i) {
                if (head[i] != column) continue;
                if (found >= 0)
                    return failure(err, name + ", line " + std::to_string(line_1) + ": two columns are named " +
                                            quoted_name(column) + "; give a column number instead");
                found = static_cast<int>(i);
            }
            if (found < 0) {
                std::string names;
                for (std::size_t i = 0; i < head.size() && i < 20; ++i) names += (i ? ", " : "") + shown_name(head[i]);
                if (head.size() > 20) names += ", ...";
                return failure(err, name + ", line " + std::to_string(line_1) + " names no column " +
                                        quoted_name(column) + " (its columns: " + names + ")");
            }
            chosen.push_back(found);
        }
        for (std::size_t i = 0; i < chosen.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (chosen[i] == chosen[j])
                    return failure(err, name + ": --columns " + shown(c.column_list[j] + "," + c.column_list[i]) +
                                            " names one column twice: " + SAME_SERIES);
    }

    // Each column's values; a column whose first cell that is not missing
    // is not a number is marked so, for the study to leave it out.
    std::vector<column_data> columns;
    for (const int index : chosen) {
        column_data column;
        column.index = index;
        const std::string header_name = header && index < static_cast<int>(head.size()) ? head[index] : "";
        column.header_named = !header_name.empty();
        column.name = column.header_named ? header_name : "column " + std::to_string(index + 1);
        bool any_value = false;  // a cell above that is not missing
        for (std::size_t r = first_row; r < rows.size(); ++r) {
            const std::string text = index < static_cast<int>(rows[r].size()) ? rows[r][index] : std::string();
            double value = 0.0;
            const cell_kind k = read_table_cell(text, request.decimal_comma, &value);
            if (k == cell_kind::missing) {
                column.values.push_back(std::numeric_limits<double>::quiet_NaN());
                continue;
            }
            if (k == cell_kind::not_a_number && !any_value) {
                column.not_a_number = cell_shown(text);
                column.not_a_number_row = static_cast<std::ptrdiff_t>(r - first_row);
            }
            any_value = true;
            column.values.push_back(k == cell_kind::number ? value : 0.0);
        }
        columns.push_back(std::move(column));
    }
    std::vector<named_column> table_columns;
    for (const column_data &column : columns)
        table_columns.push_back({column.name, column.values, column.not_a_number, column.not_a_number_row});
    const std::int32_t seed = c.seed_given ? c.seed : random_seed();
    const column_pairs made = pairs_of_columns(table_columns, seed, request.drop_missing);
    const auto line_of = [&](std::ptrdiff_t row) { return "line " + std::to_string(table.lines[first_row + row]); };
    for (const notice &n : made.notices) {
        if (n.kind != notice_kind::column_left_out) continue;
        notice_wording w;
        w.first = column_words(columns[static_cast<std::size_t>(n.column)]) + " of " + name;
        if (n.row >= 0) w.position = line_of(n.row);
        warn(err, c, describe(n, w));
    }
    if (made.kept.size() < 2)
        return failure(err, name + ": " + (made.kept.empty() ? std::string("no column") : "only one column") +
                                " of it holds numbers; --all-pairs needs two or more");

    // Every cell of the columns kept, row by row: a missing cell is refused
    // unless --drop-missing drops it pair by pair.
    for (std::size_t r = first_row; r < rows.size(); ++r) {
        const long long line = table.lines[r];
        for (const int kept : made.kept) {
            const column_data &column = columns[static_cast<std::size_t>(kept)];
            const bool present = column.index < static_cast<int>(rows[r].size());
            const std::string text = present ? rows[r][column.index] : std::string();
            double value = 0.0;
            const cell_kind k = read_table_cell(text, request.decimal_comma, &value);
            const std::string where = name + ", line " + std::to_string(line) + ", column " +
                                      (column.header_named ? shown_name(column.name) : std::to_string(column.index + 1)) +
                                      ": ";
            if (k == cell_kind::missing && !request.drop_missing)
                return failure(err, where +
                                        (!present ? "no cell (the line has " + std::to_string(rows[r].size()) +
                                                        (rows[r].size() == 1 ? " column)" : " columns)")
                                         : text.empty() ? std::string("empty cell")
                                                        : "missing value '" + shown_token(text) + "'") +
                                        "; give --drop-missing to drop the rows with a missing cell");
            if (k == cell_kind::too_large || k == cell_kind::not_a_number)
                return failure(err, where + "'" + cell_shown(text) +
                                        (k == cell_kind::too_large ? "' is too large for a double"
                                                                   : "' is not a number" +
                                                                         table_cell_hint(text, request.decimal_comma)));
        }
    }
    for (const notice &n : made.notices) {
        if (n.kind != notice_kind::rows_dropped) continue;
        notice_wording w;
        w.position = line_of(n.row);
        const named_pair &p = made.pairs[static_cast<std::size_t>(n.pair)];
        std::fputs(("npgc: " + name + ", " + pair_name(columns, p) + ": " + describe(n, w) + "\n").c_str(), err);
    }

    study_result study;
    try {
        study = run_command_study(c, made.pairs, err);
    } catch (const error &e) {
        wording w;
        if (!e.option.empty()) w.option = option_spelling(e.option);
        if (e.pair < 0 || e.pair >= static_cast<std::ptrdiff_t>(made.pairs.size())) return failure(err, describe(e, w));
        const std::size_t k = static_cast<std::size_t>(e.pair);
        const named_pair &p = made.pairs[k];
        w.first = column_words(columns[static_cast<std::size_t>(p.first_column)]);
        w.second = column_words(columns[static_cast<std::size_t>(p.second_column)]);
        if (e.index >= 0 && e.index < static_cast<std::ptrdiff_t>(p.x.size())) w.position = line_of(made.row(k, e.index));
        return failure(err, name + ", " + pair_name(columns, p) + ": " + describe(e, w));
    } catch (const std::bad_alloc &) {
        return failure(err, "not enough memory for the scan");
    }

    std::vector<pair_words> words;
    std::vector<report_input> reports;
    const std::optional<adjustment> adjusted = adjustment_of(c);
    for (std::size_t k = 0; k < made.pairs.size(); ++k) {
        const named_pair &p = made.pairs[k];
        words.push_back(table_pair_words(operand, p.first, p.second));
        report_input report;
        report.inputs = {operand, p.first, p.second};
        report.first_name = p.first;
        report.second_name = p.second;
        report.n = p.x.size();
        report.seed = p.seed;
        report.scan_options = c.scan_options;
        if (adjusted) {
            report.p_adjusted = study.p_adjusted[k];
            report.adjusted_by = *adjusted;
        }
        report.family = study.family;
        reports.push_back(std::move(report));
    }
    warn_of_notices(err, c, study.notices, words);

    std::vector<std::string> tested;
    for (const int kept : made.kept) tested.push_back(columns[static_cast<std::size_t>(kept)].name);
    std::string text;
    switch (c.format) {
        case output_format::csv: text = csv_all_pairs(reports, study.results); break;
        case output_format::json: text = json_all_pairs(c, operand, tested, made, reports, study.results, seed); break;
        default: text = text_all_pairs(c, operand, tested, reports, study.results, seed); break;
    }
    return write_output(out, err, text);
}

}  // namespace npgc::cli
