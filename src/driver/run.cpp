// The command line's one runner: reads the inputs the operands name (two
// files, two columns of a table, or the pairs of a table's columns), runs
// them through the library as one study and writes its report and warnings.
#include "run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define npgc_isatty _isatty
#define npgc_fileno _fileno
#else
#include <unistd.h>
#define npgc_isatty isatty
#define npgc_fileno fileno
#endif

#include "formats/formats.h"
#include "messages.h"
#include "progress.h"
#include "reader/input.h"
#include "reader/series.h"
#include "reader/table.h"

namespace npgc::cli {

namespace {

// Why read_series refused a file, as one message after "npgc: ".
std::string read_error(const std::string &name, const read_failure &failure, int io_errno, int most) {
    const std::string at = name + ", line " + std::to_string(failure.line) + ": ";
    switch (failure.kind) {
        case READ_NOT_A_NUMBER: {
            // Zero bytes in a token: text of two or four bytes a character
            // without the mark that says so.
            if (failure.token.find('\0') != std::string::npos)
                return name + ": not plain text (it holds zero bytes: UTF-16 or UTF-32 without a byte-order "
                              "mark); save it as plain text or UTF-8";
            std::string m = at + "'" + shown_token(failure.token) + "' is not a number";
            if (const char *hint = hint_text(failure.hint)) {
                m += std::string(" (") + hint;
                if (failure.hint == HINT_HEADER || failure.hint == HINT_COMMA ||
                    failure.hint == HINT_DATE)
                    m += "; for two columns of a table, give --columns A,B";
                m += ")";
            }
            return m;
        }
        case READ_TOO_LARGE:
            return at + "'" + shown_token(failure.token) + "' is too large for a double";
        case READ_TOO_LONG:
            return at + "a token is longer than " + std::to_string(TOKEN_LIMIT) + " characters";
        case READ_TOO_MANY:
            return name + ": holds more than " + std::to_string(most) + " values" +
                   (most == SERIES_LENGTH_MAX ? "; --random-source wide takes up to " +
                                                    std::to_string(WIDE_SERIES_LENGTH_MAX)
                                              : std::string());
        case READ_NOT_TEXT:
            return name + ": not plain text (it starts with a UTF-16 or UTF-32 byte-order mark); "
                          "save it as plain text or UTF-8";
        default:
            return name + ": " + std::strerror(io_errno != 0 ? io_errno : EIO);
    }
}

// Reads one series from a file operand. Returns 0, or the exit status
// after an error line.
int read_one_series(const command &c, const std::string &operand, std::FILE *in, std::FILE *err,
                    std::vector<double> *series, std::vector<long long> *lines) {
    const std::string name = message_name(operand);
    input_file f;
    std::string reason;
    if (!open_input(operand, in, &f, &reason)) return failure(err, name + ": " + reason);
    // The most values a series may hold under the run's random source.
    const int most = series_length_max(c.scan_options.random_source);
    series->assign(static_cast<std::size_t>(most), 0.0);
    read_failure why;
    series_layout layout;
    errno = 0;
    const int count = read_series(f.file, series->data(), most, &why, &layout);
    const int io_errno = errno;
    if (count < 0) return failure(err, read_error(name, why, io_errno, most));
    series->resize(static_cast<std::size_t>(count));
    lines->clear();
    for (const auto &[line, numbers] : layout.counts) lines->insert(lines->end(), numbers, line);
    if (looks_like_table(layout) && !c.one_series) {
        std::string lines = std::to_string(layout.rows) + " lines";
        if (layout.differing > 0)
            lines += ", " + std::to_string(layout.differing) + " of them with another count of numbers: " +
                     differing_lines_text(layout);
        return failure(err, name + ": looks like a table of " + std::to_string(layout.common) +
                                " columns (" + lines +
                                "); give --columns A,B to test two of its columns, or "
                                "--one-series to read it row by row as one series");
    }
    return 0;
}

}  // namespace

bool is_terminal(std::FILE *stream) { return npgc_isatty(npgc_fileno(stream)) != 0; }

std::int32_t random_seed() {
    try {
        std::random_device source;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(source()));
    } catch (...) {
        // No random device: a seed from the clock, shown like any other.
        return static_cast<std::int32_t>(std::random_device::result_type(
            std::chrono::steady_clock::now().time_since_epoch().count()));
    }
}

pair_words table_pair_words(const std::string &table, const column_name &first, const column_name &second) {
    const std::string name = message_name(table);
    return {name + " " + first.subject(), name + " " + second.subject(), second.subject(),
            shown(first.label()), shown(second.label()), first.subject(), second.subject()};
}

pair_words file_pair_words(const std::string &first, const std::string &second) {
    return {message_name(first), message_name(second), message_name(second), shown(first), shown(second), "", ""};
}

void warn_of_notices(std::FILE *err, const command &c, const std::vector<notice> &notices,
                     const std::vector<pair_words> &words) {
    for (const notice &n : notices) {
        notice_wording w;
        if (n.pair >= 0 && static_cast<std::size_t>(n.pair) < words.size()) {
            const pair_words &p = words[static_cast<std::size_t>(n.pair)];
            // A sentence on both series names them "A and B".
            const bool both = n.kind == notice_kind::persistent_comovement || n.kind == notice_kind::no_null;
            w.first = p.first;
            w.second = both ? p.second_after_first : p.second;
            w.first_name = p.first_name;
            w.second_name = p.second_name;
        }
        warn(err, c, describe(n, w));
    }
}

study_result run_command_study(const command &c, std::span<const named_pair> pairs, std::FILE *err) {
    // On a terminal the line appears once the scan has run for a while;
    // --progress shows it on any stream from the start.
    const bool automatic = c.progress == progress_rule::automatic && is_terminal(err);
    const bool shown = c.progress == progress_rule::always || automatic;
    progress_line line(err, shown,
                       automatic ? std::chrono::steady_clock::duration(PROGRESS_DELAY)
                                 : std::chrono::steady_clock::duration::zero());
    line.pairs = static_cast<int>(pairs.size());
    options opts = c.scan_options;
    if (shown) opts.progress = [&line](const progress_info &info) { return line.update(info); };
    return run_study(pairs, opts, adjustment_of(c));
}


namespace {

// What a run tests, read once: the columns (a table's, or two files' series
// as columns named by their files), the pairs the library made of them, and
// where each value came from.
struct run_inputs {
    bool many = false;     // --all-pairs
    std::string operand;   // the table's operand; empty for two files
    std::string name;      // the table as a message names it
    table t;               // the table's columns
    std::vector<double> series[2];          // two files' series
    std::vector<long long> file_lines[2];   // the line of each of their values
    column_name file_names[2];
    // The conditioning series: files' (their values and lines) or the
    // table's columns (indexes into t.columns), in the order given.
    std::vector<std::vector<double>> condition_values;
    std::vector<std::vector<long long>> condition_lines;
    std::vector<column_name> condition_files;
    std::vector<int> condition_columns;
    column_pairs made;
    std::int32_t seed = 0;

    bool files() const { return operand.empty(); }
    const column_name &first_of(std::size_t k) const {
        return files() ? file_names[0] : t.columns[static_cast<std::size_t>(made.pairs[k].first_column)].name;
    }
    const column_name &second_of(std::size_t k) const {
        return files() ? file_names[1] : t.columns[static_cast<std::size_t>(made.pairs[k].second_column)].name;
    }
    // The line of a table's row.
    std::string line_of(std::ptrdiff_t row) const { return "line " + std::to_string(t.lines[static_cast<std::size_t>(row)]); }
    // The conditioning series' names in a report, and as the subjects of a
    // sentence ("z.txt", "column mkt").
    std::vector<std::string> condition_labels() const {
        std::vector<std::string> out;
        if (files())
            for (const column_name &n : condition_files) out.push_back(n.label());
        else
            for (const int c : condition_columns) out.push_back(t.columns[static_cast<std::size_t>(c)].name.label());
        return out;
    }
    std::vector<std::string> condition_subjects() const {
        std::vector<std::string> out;
        if (files())
            for (const column_name &n : condition_files) out.push_back(n.subject());
        else
            for (const int c : condition_columns) out.push_back(t.columns[static_cast<std::size_t>(c)].name.subject());
        return out;
    }
    // The place of value index of series (1 or 2), or of conditioning
    // series condition (1..k), of pair k, or empty.
    std::string position(std::size_t k, int series, std::ptrdiff_t index, int condition = 0) const {
        if (index < 0) return "";
        if (files()) {
            const bool conditioning = condition >= 1 && static_cast<std::size_t>(condition) <= condition_lines.size();
            if (!conditioning && series != 1 && series != 2) return "";
            const std::vector<long long> &lines =
                conditioning ? condition_lines[static_cast<std::size_t>(condition - 1)] : file_lines[series - 1];
            return static_cast<std::size_t>(index) < lines.size()
                       ? "line " + std::to_string(lines[static_cast<std::size_t>(index)])
                       : std::string();
        }
        if (!many && series != 1 && series != 2 && condition == 0) return "";
        if (static_cast<std::size_t>(index) >= made.pairs[k].x.size()) return "";
        return line_of(made.row(k, index));
    }
    // How pair k's errors and notices are introduced: nothing for two
    // files, "t.csv: " for one pair of a table, "t.csv, columns a and b: "
    // ("column 2 and column 4" without a header) for one of many.
    std::string prefix(std::size_t k) const {
        if (files()) return "";
        if (!many) return name + ": ";
        const column_name &a = first_of(k), &b = second_of(k);
        const auto headed = [](const column_name &n) { return n.from == column_name::origin::header && !n.text.empty(); };
        return name + ", " +
               (headed(a) && headed(b) ? "columns " + a.place() + " and " + b.place() : a.subject() + " and " + b.subject()) +
               ": ";
    }
    pair_words words(std::size_t k) const {
        return files() ? file_pair_words(file_names[0].text, file_names[1].text)
                       : table_pair_words(operand, first_of(k), second_of(k));
    }
};

// A cell's text as a message shows it: its first 40 bytes, then "...".
std::string cell_shown(const std::string &text) {
    return shown_token(text.substr(0, 40)) + (text.size() > 40 ? "..." : "");
}

// Reads FILE1 FILE2 into r, each series a column named by its file.
// Returns EXIT_OK, or the exit status after an error line.
int read_files(const command &c, std::FILE *in, std::FILE *err, run_inputs *r) {
    std::error_code ignored;
    if (c.operands[0] != "-" && c.operands[1] != "-" &&
        std::filesystem::equivalent(c.operands[0], c.operands[1], ignored)) {
        return failure(err, message_name(c.operands[0]) + " and " + message_name(c.operands[1]) +
                                " are the same file: " + SAME_SERIES);
    }
    for (int k = 0; k < 2; ++k) {
        const int status = read_one_series(c, c.operands[k], in, err, &r->series[k], &r->file_lines[k]);
        if (status != 0) return status;
        r->file_names[k] = {column_name::origin::file, c.operands[k], 0};
    }
    r->condition_values.resize(c.conditions.size());
    r->condition_lines.resize(c.conditions.size());
    for (std::size_t j = 0; j < c.conditions.size(); ++j) {
        const int status = read_one_series(c, c.conditions[j], in, err, &r->condition_values[j], &r->condition_lines[j]);
        if (status != 0) return status;
        r->condition_files.push_back({column_name::origin::file, c.conditions[j], 0});
    }
    named_pair p;
    p.first = c.operands[0];
    p.second = c.operands[1];
    p.x = r->series[0];
    p.y = r->series[1];
    p.seed = r->seed;
    for (std::size_t j = 0; j < r->condition_values.size(); ++j) {
        p.conditions.push_back(r->condition_values[j]);
        p.condition_names.push_back(c.conditions[j]);
    }
    r->made.pairs.push_back(std::move(p));
    r->made.rows.emplace_back();
    return EXIT_OK;
}

// Reads the table's columns into r and makes their pairs: two for
// --columns, every one or those listed for --all-pairs. Writes the notices
// of the pairing (columns left out, rows dropped) and refuses a cell or a
// column that cannot be tested. Returns EXIT_OK, or the exit status after
// an error line.
int read_table_pairs(const command &c, std::FILE *in, std::FILE *err, run_inputs *r) {
    table_request request = c.columns;
    // Every column taken, a condition given by name means a header, as a
    // column given by name does.
    const bool every_column = r->many && c.column_list.empty();
    if (every_column && request.header == header_rule::automatic)
        for (const std::string &column : c.condition_columns)
            if (!is_digits(column)) request.header = header_rule::present;
    r->operand = c.operands[0];
    r->name = message_name(r->operand);
    const std::string &name = r->name;
    // --columns stops at the most rows a series may have; --all-pairs leaves
    // a pair too long to the library.
    const long long capacity = r->many ? 0 : series_length_max(c.scan_options.random_source);
    {
        input_file f;
        std::string reason;
        if (!open_input(r->operand, in, &f, &reason)) return failure(err, name + ": " + reason);
        errno = 0;
        std::vector<std::string> wanted =
            r->many ? c.column_list : std::vector<std::string>{request.columns[0], request.columns[1]};
        if (!wanted.empty()) wanted.insert(wanted.end(), c.condition_columns.begin(), c.condition_columns.end());
        if (!read_columns(f.file, request, wanted, capacity, &r->t, &reason)) {
            // A condition that is also a column of --columns, by its name
            // and its number: the reader names the two as --columns'.
            const std::string twice = " names one column twice: ";
            if (!c.condition_columns.empty() && reason.rfind("--columns ", 0) == 0 &&
                reason.find(twice) != std::string::npos)
                reason = "--columns and --condition " + reason.substr(10, reason.find(twice) - 10) +
                         " name one column twice";
            // "t.csv, line 12, column egg: ..." or "t.csv: the table is empty".
            return failure(err, name + (reason.rfind("line ", 0) == 0 ? ", " : ": ") + reason);
        }
    }
    const table &t = r->t;
    // The conditioning columns: after the columns named, or found among
    // every column of the table.
    for (std::size_t j = 0; j < c.condition_columns.size(); ++j) {
        const std::string &wanted = c.condition_columns[j];
        if (!every_column) {
            r->condition_columns.push_back(static_cast<int>(t.columns.size() - c.condition_columns.size() + j));
            continue;
        }
        int found = -1;
        for (std::size_t i = 0; i < t.columns.size() && found < 0; ++i) {
            const column_name &n = t.columns[i].name;
            if (is_digits(wanted) ? n.number == parse_column_number(wanted)
                                  : n.from == column_name::origin::header && n.text == wanted)
                found = static_cast<int>(i);
        }
        if (found < 0)
            return failure(err, name + ": no column " + quoted(wanted) + " for --condition (" +
                                    (is_digits(wanted) ? "it has " + std::to_string(t.columns.size()) + " columns)"
                                                       : std::string("not a name in its header)")));
        r->condition_columns.push_back(found);
    }
    // Two columns asked for are the pair: any cell of them, or of a
    // condition, that cannot be tested is refused before anything else.
    std::vector<int> both = {0, 1};
    both.insert(both.end(), r->condition_columns.begin(), r->condition_columns.end());
    if (!r->many) {
        const std::string refusal = table_refusal(t, both, request, capacity);
        if (!refusal.empty()) return failure(err, name + ", " + refusal);
    }
    // With no list every column of a table is taken, and the library leaves
    // out those that hold a time or an index (an empty header cell's name is
    // empty); a column whose first value is not a number is marked so, for
    // the library to leave it out.
    std::vector<named_column> columns;
    for (const table_column &column : t.columns) {
        const bool empty_header_cell = column.name.from == column_name::origin::header && column.name.text.empty();
        named_column n{every_column && empty_header_cell ? std::string() : column.name.label(), column.values, "", -1};
        if (r->many && column.first_value_not_a_number()) {
            n.not_a_number = cell_shown(column.bad_text);
            n.not_a_number_row = column.bad_row;
        }
        columns.push_back(std::move(n));
    }
    r->made = pairs_of_columns(columns, r->seed, request.drop_missing, r->condition_columns, every_column);
    const column_pairs &made = r->made;

    // The columns left out: with --all-pairs a warning each (and, when too
    // few are left, the hint of why); of two columns asked for, a refusal.
    std::string hint;
    for (const notice &n : made.notices) {
        if (n.kind != notice_kind::column_left_out) continue;
        notice_wording w;
        if (n.row >= 0) w.position = r->line_of(n.row);
        const table_column &column = t.columns[static_cast<std::size_t>(n.column)];
        if (!r->many) {
            w.first = column.name.subject();
            return failure(err, name + ": " + describe(n, w));
        }
        w.first = column.name.subject() + " of " + name;
        warn(err, c, describe(n, w));
        // The hints of a number written with a comma (a decimal comma, a
        // thousands separator), which may be why no column holds numbers.
        const char mark = request.decimal_comma ? '.' : ',';
        if (hint.empty() && column.first_value_not_a_number() && column.bad_text.find(mark) != std::string::npos)
            hint = table_cell_hint(column.bad_text, request.decimal_comma);
    }
    if (r->many) {
        if (made.kept.size() < 2) {
            if (t.width == 1 && t.delimiter == BLANKS && t.delimiter_detected)
                hint = " (no tab, semicolon or comma in line " + std::to_string(t.first_line) + ": give --delimiter)";
            return failure(err, name + ": " + (made.kept.empty() ? std::string("no column") : "only one column") +
                                    " of it holds numbers" + hint + "; --all-pairs needs two or more");
        }
        // Every cell of the columns kept, row by row: a missing cell is
        // refused unless --drop-missing drops it pair by pair.
        std::vector<int> kept = made.kept;
        kept.insert(kept.end(), r->condition_columns.begin(), r->condition_columns.end());
        const std::string refusal = table_refusal(t, kept, request, capacity);
        if (!refusal.empty()) return failure(err, name + ", " + refusal);
    }
    for (const notice &n : made.notices) {
        if (n.kind != notice_kind::rows_dropped) continue;
        notice_wording w;
        w.position = r->line_of(n.row);
        std::fputs(("npgc: " + r->prefix(static_cast<std::size_t>(n.pair)) + describe(n, w) + "\n").c_str(), err);
    }
    if (t.line_1_looks_like_a_header)
        warn(err, c, "line 1 of " + name + " was read as data; if it names the columns, give --header");
    return EXIT_OK;
}

}  // namespace

int run_command_line(int argc, const char *const *argv, std::FILE *in, std::FILE *out,
                     std::FILE *err) {
    command c;
    std::string message;
    if (!parse_arguments(argc, argv, &c, &message)) return usage_error(err, message);
    if (c.what == command::action::help) return write_output(out, err, usage_text());
    if (c.what == command::action::version)
        return write_output(out, err, std::string("npgc ") + version() + "\n");
    try {
        check(c.scan_options);
    } catch (const error &e) {
        wording w;
        w.option = option_spelling(e.option);
        return usage_error(err, describe(e, w));
    }

    // The inputs, read once: two files, two columns of a table, or every
    // pair of a table's columns; each a study of its pairs.
    run_inputs r;
    r.many = c.all_pairs;
    r.seed = c.seed_given ? c.seed : random_seed();
    const int status = c.table || c.all_pairs ? read_table_pairs(c, in, err, &r) : read_files(c, in, err, &r);
    if (status != EXIT_OK) return status;
    const column_pairs &made = r.made;

    study_result study;
    try {
        study = run_command_study(c, made.pairs, err);
    } catch (const error &e) {
        wording w;
        if (!e.option.empty()) w.option = option_spelling(e.option);
        if (e.pair < 0 || e.pair >= static_cast<std::ptrdiff_t>(made.pairs.size())) return failure(err, describe(e, w));
        const std::size_t k = static_cast<std::size_t>(e.pair);
        const pair_words words = r.words(k);
        w.first = r.files() ? words.first : words.first_column;
        w.second = r.files() ? words.second : words.second_column;
        w.position = r.position(k, e.series, e.index, e.condition);
        w.conditions = r.condition_subjects();
        return failure(err, r.prefix(k) + describe(e, w));
    } catch (const std::bad_alloc &) {
        return failure(err, "not enough memory for the scan");
    }

    // Each pair's report, and the notices of the study worded for its pairs.
    std::vector<pair_words> words;
    std::vector<report_input> reports;
    const std::optional<adjustment> adjusted = adjustment_of(c);
    for (std::size_t k = 0; k < made.pairs.size(); ++k) {
        const named_pair &p = made.pairs[k];
        words.push_back(r.words(k));
        report_input report;
        report.inputs = r.files() ? std::vector<std::string>{r.file_names[0].text, r.file_names[1].text}
                                  : std::vector<std::string>{r.operand, r.first_of(k).label(), r.second_of(k).label()};
        report.first_name = r.first_of(k).label();
        report.second_name = r.second_of(k).label();
        report.n = p.x.size();
        report.seed = p.seed;
        report.scan_options = c.scan_options;
        report.conditions = r.condition_labels();
        if (adjusted) {
            report.p_adjusted = study.p_adjusted[k];
            report.adjusted_by = *adjusted;
        }
        report.family = study.family;
        reports.push_back(std::move(report));
    }
    warn_of_notices(err, c, study.notices, words);

    std::vector<std::string> tested;
    for (const int kept : made.kept) tested.push_back(r.t.columns[static_cast<std::size_t>(kept)].name.label());
    const std::string text =
        format_results(c.format, results_view{r.operand, tested, &made, reports, study.results, r.seed, r.many});
    // The seed of a run without --seed, where the format does not show it.
    // csv writes it in every row.
    if (!c.seed_given && c.format == output_format::lines)
        std::fputs(("npgc: seed " + std::to_string(r.seed) + "\n").c_str(), err);
    return write_output(out, err, text);
}

}  // namespace npgc::cli
