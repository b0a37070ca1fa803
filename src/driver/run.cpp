// The command line: reads the inputs the operands name, runs them through
// the library as a study of one pair and writes its report and warnings.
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
std::string read_error(const std::string &name, const read_failure &failure, int io_errno) {
    const std::string at = name + ", line " + std::to_string(failure.line) + ": ";
    switch (failure.kind) {
        case READ_NOT_A_NUMBER: {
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
            return name + ": holds more than " + std::to_string(SERIES_LENGTH_MAX) + " values";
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
    series->assign(SERIES_LENGTH_MAX, 0.0);
    read_failure why;
    series_layout layout;
    errno = 0;
    const int count = read_series(f.file, series->data(), SERIES_LENGTH_MAX, &why, &layout);
    const int io_errno = errno;
    if (count < 0) return failure(err, read_error(name, why, io_errno));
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

namespace {

// The library's refusal of the series, as one message after "npgc: ", in
// the library's words for the command line's subjects: the files as the
// messages name them, or the table's columns after the table's name.
// lines[k] holds the line of each value of series k + 1 as passed to the
// library (after the rows --drop-missing dropped), for the place of e.index.
std::string series_error(const error &e, const report_input &report, const pair_words &words, bool table,
                         const std::vector<long long> lines[2]) {
    wording w;
    if ((e.series == 1 || e.series == 2) && e.index >= 0 &&
        static_cast<std::size_t>(e.index) < lines[e.series - 1].size())
        w.position = "line " + std::to_string(lines[e.series - 1][static_cast<std::size_t>(e.index)]);
    w.first = table ? words.first_column : words.first;
    w.second = table ? words.second_column : words.second;
    if (!e.option.empty()) w.option = option_spelling(e.option);
    const std::string sentence = describe(e, w);
    return table ? message_name(report.inputs[0]) + ": " + sentence : sentence;
}

}  // namespace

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

    if (c.all_pairs) return run_all_pairs(c, in, out, err);

    // One pair: a study of one, of two files or of two columns of a table.
    const std::int32_t seed = c.seed_given ? c.seed : random_seed();
    std::vector<double> series[2];
    std::vector<long long> lines[2];  // the line of each value of the pair
    table_data data;  // the table's columns, which the pair's values may be
    column_pairs made;
    pair_words words;
    report_input report;
    report.scan_options = c.scan_options;
    if (c.table) {
        const std::string &operand = c.operands[0];
        const std::string name = message_name(operand);
        input_file f;
        std::string reason;
        if (!open_input(operand, in, &f, &reason)) return failure(err, name + ": " + reason);
        errno = 0;
        if (!read_table(f.file, c.columns, SERIES_LENGTH_MAX, &data, &reason)) {
            // "t.csv, line 12, column egg: ..." or "t.csv: the table is empty".
            return failure(err, name + (reason.rfind("line ", 0) == 0 ? ", " : ": ") + reason);
        }
        const named_column columns[2] = {{data.names[0], data.series[0], "", -1},
                                         {data.names[1], data.series[1], "", -1}};
        words = table_pair_words(operand, data.name_of[0], data.name_of[1]);
        made = pairs_of_columns(columns, seed, c.columns.drop_missing);
        for (const notice &n : made.notices) {
            notice_wording w;
            if (n.row >= 0) w.position = "line " + std::to_string(data.lines[static_cast<std::size_t>(n.row)]);
            // The two columns asked for are the pair: one left out leaves
            // nothing to test.
            if (n.column >= 0) w.first = n.column == 0 ? words.first_column : words.second_column;
            if (n.kind == notice_kind::column_left_out) return failure(err, name + ": " + describe(n, w));
            std::fputs(("npgc: " + name + ": " + describe(n, w) + "\n").c_str(), err);
        }
        if (data.line_1_looks_like_a_header)
            warn(err, c, "line 1 of " + name + " was read as data; if it names the columns, give --header");
        for (std::size_t i = 0; i < made.pairs[0].x.size(); ++i)
            lines[0].push_back(data.lines[static_cast<std::size_t>(made.row(0, static_cast<std::ptrdiff_t>(i)))]);
        lines[1] = lines[0];
        report.inputs = {operand, data.names[0], data.names[1]};
        report.first_name = data.names[0];
        report.second_name = data.names[1];
    } else {
        std::error_code ignored;
        if (c.operands[0] != "-" && c.operands[1] != "-" &&
            std::filesystem::equivalent(c.operands[0], c.operands[1], ignored)) {
            return failure(err, message_name(c.operands[0]) + " and " + message_name(c.operands[1]) +
                                    " are the same file: " + SAME_SERIES);
        }
        for (int k = 0; k < 2; ++k) {
            const int status = read_one_series(c, c.operands[k], in, err, &series[k], &lines[k]);
            if (status != 0) return status;
        }
        named_pair p;
        p.first = c.operands[0];
        p.second = c.operands[1];
        p.x = series[0];
        p.y = series[1];
        p.seed = seed;
        made.pairs.push_back(std::move(p));
        report.inputs = {c.operands[0], c.operands[1]};
        report.first_name = c.operands[0];
        report.second_name = c.operands[1];
        words = file_pair_words(c.operands[0], c.operands[1]);
    }
    report.n = made.pairs[0].x.size();
    report.seed = made.pairs[0].seed;

    std::string text;
    try {
        const study_result study = run_command_study(c, made.pairs, err);
        warn_of_notices(err, c, study.notices, {words});
        if (const std::optional<adjustment> a = adjustment_of(c)) {
            report.p_adjusted = study.p_adjusted[0];
            report.adjusted_by = *a;
        }
        report.family = study.family;
        text = format_report(c.format, report, study.results[0]);
    } catch (const error &e) {
        return failure(err, series_error(e, report, words, c.table, lines));
    } catch (const std::bad_alloc &) {
        return failure(err, "not enough memory for the scan");
    }
    // The seed of a run without --seed, where the format does not show it.
    // csv writes it in every row.
    if (!c.seed_given && c.format == output_format::lines)
        std::fputs(("npgc: seed " + std::to_string(report.seed) + "\n").c_str(), err);
    return write_output(out, err, text);
}

}  // namespace npgc::cli
