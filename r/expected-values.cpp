// The R package's expected values, made with the C++ library through its
// public header (r/build-package.sh builds and runs it):
//
//   expected-values values IN OUT
//       IN's numbers (separated by whitespace, read with std::from_chars,
//       which rounds correctly as the tool's reader does), one a line in
//       OUT as exact hexadecimal doubles ("%a"), which R reads exactly.
//       Exit status 1 if a word of IN is not a number.
//   expected-values options TABLE FOLDER OUT
//       For each row "name first second seed [option=value ...]" of TABLE
//       (files relative to FOLDER; options as npgc::options names them, each
//       left out at its default; condition=FILE, repeatable, a conditioning
//       series read from FILE of FOLDER; # starts a comment line), npgc::scan's
//       result: "== name", "kpss K1 K2" (the KPSS statistic of each series
//       as tested), "tested LENGTH PREFILTER P" (the values tested, the
//       prefilter and the VAR's order as fitted), then one line per lag: "lag p_value statistic
//       defined_replicates replicates_used", then a line for each notice
//       of the pair as a study of one (npgc::run_study, the series named x
//       and y): "notice KIND series direction undefined kpss
//       autocorrelation_first autocorrelation_second correlation
//       tested_length lags", lags comma-separated or "-"; the doubles in
//       hexadecimal and "NaN" where there is none.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "npgc/npgc.h"

namespace {

bool read_values(const std::string &path, std::vector<double> &values) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && blank(s[i])) ++i;
        if (i == s.size()) break;
        std::size_t end = i;
        while (end < s.size() && !blank(s[end])) ++end;
        const char *first = s.data() + i;
        if (*first == '+') ++first;  // from_chars takes no plus sign
        double value = 0;
        const auto [ptr, ec] = std::from_chars(first, s.data() + end, value);
        if (ec != std::errc() || ptr != s.data() + end || !std::isfinite(value)) return false;
        values.push_back(value);
        i = end;
    }
    return true;
}

void print_double(std::FILE *out, double value) {
    if (std::isnan(value))
        std::fputs("NaN", out);
    else
        std::fprintf(out, "%a", value);
}

int values_command(const std::string &in, const std::string &out) {
    std::vector<double> values;
    if (!read_values(in, values)) {
        std::cerr << "expected-values: " << in << ": not a file of numbers\n";
        return 1;
    }
    std::FILE *file = std::fopen(out.c_str(), "w");
    if (!file) return 1;
    for (double v : values) {
        print_double(file, v);
        std::fputc('\n', file);
    }
    return std::fclose(file) == 0 ? 0 : 1;
}

template <typename T>
bool number(const std::string &text, T &out) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// One word "option=value" of a row into opts, or "condition=FILE" (FILE in
// folder) onto conditions; false for anything else.
bool set_option(npgc::options &opts, std::vector<std::vector<double>> &conditions, const std::string &folder,
                const std::string &word) {
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos) return false;
    const std::string name = word.substr(0, eq), value = word.substr(eq + 1);
    if (name == "condition") {
        conditions.emplace_back();
        return read_values(folder + "/" + value, conditions.back());
    }
    if (name == "condition_lags") return number(value, opts.condition_lags);
    if (name == "replicates") return number(value, opts.replicates);
    if (name == "max_lag") return number(value, opts.max_lag);
    if (name == "epsilon") return number(value, opts.epsilon);
    if (name == "restart_probability") return number(value, opts.restart_probability);
    if (name == "stop_after") return number(value, opts.stop_after);
    if (name == "transform") {
        opts.transform = npgc::parse_transform(value);
        return true;
    }
    if (name == "null") {
        opts.null = npgc::parse_null(value);
        return true;
    }
    if (name == "prefilter") {
        opts.prefilter = npgc::parse_prefilter(value);
        return true;
    }
    if (name == "prefilter_lags") return number(value, opts.prefilter_lags);
    return false;
}

int options_command(const std::string &table, const std::string &folder, const std::string &out) {
    std::ifstream rows(table);
    if (!rows) {
        std::cerr << "expected-values: cannot read " << table << "\n";
        return 1;
    }
    std::FILE *file = std::fopen(out.c_str(), "w");
    if (!file) return 1;
    std::string line;
    while (std::getline(rows, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, first, second;
        long long seed = 0;
        npgc::options opts;
        std::vector<std::vector<double>> conditions;
        bool read = static_cast<bool>(fields >> name >> first >> second >> seed);
        for (std::string word; read && fields >> word;) read = set_option(opts, conditions, folder, word);
        if (!read) {
            std::cerr << "expected-values: bad row: " << line << "\n";
            return 1;
        }
        std::vector<double> x, y;
        if (!read_values(folder + "/" + first, x) || !read_values(folder + "/" + second, y)) {
            std::cerr << "expected-values: " << name << ": cannot read its series\n";
            return 1;
        }
        const std::vector<std::span<const double>> condition_spans(conditions.begin(), conditions.end());
        const npgc::result result = npgc::scan(x, y, static_cast<std::int32_t>(seed), opts, condition_spans);
        std::fprintf(file, "== %s\nkpss ", name.c_str());
        print_double(file, result.kpss_first);
        std::fputc(' ', file);
        print_double(file, result.kpss_second);
        std::fprintf(file, "\ntested %d %s %d\n", result.tested_length, npgc::prefilter_name(result.prefilter),
                     result.prefilter_lags);
        for (const npgc::lag_result &r : result.lags) {
            std::fprintf(file, "%d ", r.lag);
            print_double(file, r.p_value);
            std::fputc(' ', file);
            print_double(file, r.statistic);
            std::fprintf(file, " %d %d\n", r.defined_replicates, r.replicates_used);
        }
        std::vector<npgc::named_pair> pairs = {{"x", "y", x, y, static_cast<std::int32_t>(seed)}};
        pairs[0].conditions = condition_spans;
        for (const npgc::notice &n : npgc::run_study(pairs, opts).notices) {
            std::fprintf(file, "notice %s %d %d %d ", npgc::notice_kind_name(n.kind), n.series, n.direction,
                         n.undefined ? 1 : 0);
            for (const double figure : {n.kpss, n.autocorrelation_first, n.autocorrelation_second, n.correlation}) {
                print_double(file, figure);
                std::fputc(' ', file);
            }
            std::fprintf(file, "%d ", n.tested_length);
            if (n.lags.empty()) std::fputc('-', file);
            for (std::size_t i = 0; i < n.lags.size(); ++i) std::fprintf(file, "%s%d", i ? "," : "", n.lags[i]);
            std::fputc('\n', file);
        }
    }
    return std::fclose(file) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 3 && args[0] == "values") return values_command(args[1], args[2]);
        if (args.size() == 4 && args[0] == "options")
            return options_command(args[1], args[2], args[3]);
    } catch (const std::exception &e) {
        std::cerr << "expected-values: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "usage: expected-values values IN OUT | options TABLE FOLDER OUT\n";
    return 2;
}
