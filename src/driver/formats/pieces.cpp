// The pieces every format is made of: numbers, strings and fields of csv
// and json, padded text, and a pair's csv rows and json lag objects.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "formats/formats.h"
#include "messages.h"

namespace npgc::cli {

std::string lag_text(int lag) { return std::to_string(lag); }

// A decimal with a point or an exponent, so that a reader of json takes
// it for a real number: 1 is written 1.0.
std::string json_real(double x) {
    std::string s = shortest(x);
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

// The direction a lag tests, spelt with the series' names.
std::string direction(const report_input &input, int lag) {
    if (lag < 0) return input.first_name + " -> " + input.second_name;
    if (lag > 0) return input.second_name + " -> " + input.first_name;
    return "";
}

// A string in json: quotes, backslashes and control characters escaped,
// valid UTF-8 kept, any other byte as U+FFFD.
std::string json_string(const std::string &s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t length = utf8_length(s, i);
        if (length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out.append(s, i, length);
        }
        i += length;
    }
    return out + "\"";
}

// A field of csv: quoted when it holds a comma, a quote or a line end. Names
// come to it as the text report shows them (shown()), so that no control
// byte or byte that is not UTF-8 reaches the file.
std::string csv_field(const std::string &s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

std::string json_list(const std::vector<std::string> &strings) {
    std::string t = "[";
    for (std::size_t i = 0; i < strings.size(); ++i) t += (i ? ", " : "") + json_string(strings[i]);
    return t + "]";
}

std::string joined_conditions(const report_input &input) {
    std::string t;
    for (std::size_t i = 0; i < input.conditions.size(); ++i) t += (i ? "+" : "") + input.conditions[i];
    return t;
}

std::string csv_number(double x) { return std::isnan(x) ? std::string() : shortest(x); }

std::string json_number(double x) { return std::isnan(x) ? std::string("null") : json_real(x); }

std::string p_value_text(double p) {
    if (std::isnan(p)) return "nan";
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, p, std::chars_format::fixed, 6);
    return std::string(text, r.ptr);
}

std::string padded_left(const std::string &s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string padded_right(const std::string &s, std::size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// Every csv row and json lag object says what it tested, so that files put
// together still tell their rows apart: the pair, its seed and length, every
// setting that decides the numbers, the lag's figures, then the adjustment.
std::string csv_header(bool adjusted) {
    return std::string("first,second,n,seed,transform,tested_length,max_lag,epsilon,restart_probability,"
                       "replicates,stop_after,null,conditions,prefilter,prefilter_lags,random_source,lag,direction,"
                       "statistic,p_value,defined_replicates,replicates_used") +
           (adjusted ? ",p_adjusted,adjustment,family" : "") + "\n";
}

std::string csv_rows(const report_input &input, const result &r) {
    const options &o = input.scan_options;
    const std::string settings =
        csv_field(shown(input.first_name)) + "," + csv_field(shown(input.second_name)) + "," +
        std::to_string(input.n) + "," + std::to_string(input.seed) + "," + transform_name(r.transform) + "," +
        std::to_string(r.tested_length) + "," + std::to_string(o.max_lag) + "," + shortest(o.epsilon) + "," +
        shortest(o.restart_probability) + "," + std::to_string(o.replicates) + "," +
        std::to_string(o.stop_after) + "," + null_name(r.null) + "," + csv_field(shown(joined_conditions(input))) + "," +
        prefilter_name(r.prefilter) + "," + std::to_string(r.prefilter_lags) + "," +
        random_source_name(r.random_source) + ",";
    const bool adjusted = !input.p_adjusted.empty();
    const std::string family = adjusted ? std::string(",") + adjustment_spelling(input.adjusted_by) + "," +
                                              std::to_string(input.family)
                                        : std::string();
    std::string t;
    for (std::size_t i = 0; i < r.lags.size(); ++i) {
        const lag_result &l = r.lags[i];
        t += settings + lag_text(l.lag) + "," + csv_field(shown(direction(input, l.lag))) + "," +
             csv_number(l.statistic) + "," + csv_number(l.p_value) + "," +
             std::to_string(l.defined_replicates) + "," + std::to_string(l.replicates_used) +
             (adjusted ? std::string(",") + csv_number(input.p_adjusted[i]) + family : std::string()) + "\n";
    }
    return t;
}

std::string json_lag(const report_input &input, const result &r, std::size_t i) {
    const options &o = input.scan_options;
    const lag_result &l = r.lags[i];
    std::string t = "{\"first\": " + json_string(input.first_name) + ", \"second\": " +
                    json_string(input.second_name) + ", \"n\": " + std::to_string(input.n) +
                    ", \"seed\": " + std::to_string(input.seed) +
                    ", \"transform\": " + json_string(transform_name(r.transform)) +
                    ", \"tested_length\": " + std::to_string(r.tested_length) +
                    ", \"max_lag\": " + std::to_string(o.max_lag) + ", \"epsilon\": " + json_real(o.epsilon) +
                    ", \"restart_probability\": " + json_real(o.restart_probability) +
                    ", \"replicates\": " + std::to_string(o.replicates) +
                    ", \"stop_after\": " + std::to_string(o.stop_after) +
                    ", \"null\": " + json_string(null_name(r.null)) + ", \"conditions\": " +
                    json_list(input.conditions) + ", \"prefilter\": " + json_string(prefilter_name(r.prefilter)) +
                    ", \"prefilter_lags\": " + std::to_string(r.prefilter_lags) +
                    ", \"random_source\": " + json_string(random_source_name(r.random_source)) +
                    ", \"lag\": " + lag_text(l.lag) +
                    ", \"direction\": " +
                    (l.lag == 0 ? std::string("null") : json_string(direction(input, l.lag))) +
                    ", \"statistic\": " + json_number(l.statistic) + ", \"p_value\": " + json_number(l.p_value) +
                    ", \"defined_replicates\": " + std::to_string(l.defined_replicates) +
                    ", \"replicates_used\": " + std::to_string(l.replicates_used);
    if (!input.p_adjusted.empty())
        t += ", \"p_adjusted\": " + json_number(input.p_adjusted[i]) + ", \"adjustment\": " +
             json_string(adjustment_spelling(input.adjusted_by)) + ", \"family\": " + std::to_string(input.family);
    return t + "}";
}

std::string shortest(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, x);
    return std::string(text, r.ptr);
}

}  // namespace npgc::cli
