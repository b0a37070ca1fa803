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

// A column as a message names it: "column egg", or "column 3".
std::string column_words(const table &t, int column) {
    return t.columns[static_cast<std::size_t>(column)].name.subject();
}

// A pair as its messages name it: "columns a and b" ("column 2 and column 4"
// without a header).
std::string pair_name(const table &t, const named_pair &p) {
    const column_name &a = t.columns[static_cast<std::size_t>(p.first_column)].name;
    const column_name &b = t.columns[static_cast<std::size_t>(p.second_column)].name;
    const auto headed = [](const column_name &n) { return n.from == column_name::origin::header && !n.text.empty(); };
    if (headed(a) && headed(b)) return "columns " + a.place() + " and " + b.place();
    return a.subject() + " and " + b.subject();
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
    table t;
    {
        input_file f;
        std::string reason;
        if (!open_input(operand, in, &f, &reason)) return failure(err, name + ": " + reason);
        errno = 0;
        if (!read_columns(f.file, request, c.column_list, 0, &t, &reason))
            return failure(err, name + (reason.rfind("line ", 0) == 0 ? ", " : ": ") + reason);
    }
    if (t.line_1_looks_like_a_header)
        warn(err, c, "line 1 of " + name + " was read as data; if it names the columns, give --header");

    // Each column's values, as read once; a column whose first value that
    // is not missing is not a number is marked so, for the study to leave
    // it out.
    // With no list every column is taken, and the library leaves out those
    // that hold a time or an index (an empty header cell's name is empty).
    const bool every_column = c.column_list.empty();
    std::vector<named_column> table_columns;
    for (const table_column &column : t.columns) {
        const bool empty_header_cell = column.name.from == column_name::origin::header && column.name.text.empty();
        named_column n{every_column && empty_header_cell ? std::string() : column.name.label(), column.values, "", -1};
        if (column.first_value_not_a_number()) {
            n.not_a_number = cell_shown(column.bad_text);
            n.not_a_number_row = column.bad_row;
        }
        table_columns.push_back(std::move(n));
    }
    const std::int32_t seed = c.seed_given ? c.seed : random_seed();
    const column_pairs made = pairs_of_columns(table_columns, seed, request.drop_missing, every_column);
    const auto line_of = [&](std::ptrdiff_t row) { return "line " + std::to_string(t.lines[static_cast<std::size_t>(row)]); };
    std::string hint;  // why no column may hold numbers: a cell's hint, or the delimiter's
    for (const notice &n : made.notices) {
        if (n.kind != notice_kind::column_left_out) continue;
        notice_wording w;
        w.first = column_words(t, n.column) + " of " + name;
        if (n.row >= 0) w.position = line_of(n.row);
        warn(err, c, describe(n, w));
        const table_column &column = t.columns[static_cast<std::size_t>(n.column)];
        // The hints of a number written with a comma (a decimal comma, a
        // thousands separator), which may be why no column holds numbers.
        const char mark = request.decimal_comma ? '.' : ',';
        if (hint.empty() && column.first_value_not_a_number() && column.bad_text.find(mark) != std::string::npos)
            hint = table_cell_hint(column.bad_text, request.decimal_comma);
    }
    if (made.kept.size() < 2) {
        if (t.width == 1 && t.delimiter == BLANKS && t.delimiter_detected)
            hint = " (no tab, semicolon or comma in line " + std::to_string(t.first_line) + ": give --delimiter)";
        return failure(err, name + ": " + (made.kept.empty() ? std::string("no column") : "only one column") +
                                " of it holds numbers" + hint + "; --all-pairs needs two or more");
    }

    // Every cell of the columns kept, row by row: a missing cell is refused
    // unless --drop-missing drops it pair by pair.
    const std::string refusal = table_refusal(t, made.kept, request, 0);
    if (!refusal.empty()) return failure(err, name + ", " + refusal);
    for (const notice &n : made.notices) {
        if (n.kind != notice_kind::rows_dropped) continue;
        notice_wording w;
        w.position = line_of(n.row);
        const named_pair &p = made.pairs[static_cast<std::size_t>(n.pair)];
        std::fputs(("npgc: " + name + ", " + pair_name(t, p) + ": " + describe(n, w) + "\n").c_str(), err);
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
        w.first = column_words(t, p.first_column);
        w.second = column_words(t, p.second_column);
        if (e.index >= 0 && e.index < static_cast<std::ptrdiff_t>(p.x.size())) w.position = line_of(made.row(k, e.index));
        return failure(err, name + ", " + pair_name(t, p) + ": " + describe(e, w));
    } catch (const std::bad_alloc &) {
        return failure(err, "not enough memory for the scan");
    }

    std::vector<pair_words> words;
    std::vector<report_input> reports;
    const std::optional<adjustment> adjusted = adjustment_of(c);
    for (std::size_t k = 0; k < made.pairs.size(); ++k) {
        const named_pair &p = made.pairs[k];
        words.push_back(table_pair_words(operand, t.columns[static_cast<std::size_t>(p.first_column)].name,
                                         t.columns[static_cast<std::size_t>(p.second_column)].name));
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
    for (const int kept : made.kept) tested.push_back(t.columns[static_cast<std::size_t>(kept)].name.label());
    std::string text;
    switch (c.format) {
        case output_format::csv: text = csv_all_pairs(reports, study.results); break;
        case output_format::json: text = json_all_pairs(c, operand, tested, made, reports, study.results, seed); break;
        default: text = text_all_pairs(c, operand, tested, reports, study.results, seed); break;
    }
    return write_output(out, err, text);
}

}  // namespace npgc::cli
