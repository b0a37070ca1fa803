/*
 * Stores per-replication results as CSV, reads them back and turns them into rejection rates. The
 * rate functions each build two parallel vectors, rejections and defined tests per replication,
 * and clustered_rate does the arithmetic for all of them. NaN means "no p-value" throughout: it is
 * written as nan, parsed back to NaN and left out of the test counts. The writer's column order
 * and the reader's field indexes must change together.
 */
#include "null_study.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "npgc/npgc.h"

namespace npgc {

namespace {

void put_p(std::FILE *out, double p) {
    // Written by hand because printf's text for a NaN varies between platforms and may carry a
    // sign.
    if (std::isnan(p))
        std::fputs("nan", out);
    else
        std::fprintf(out, "%.6g", p);
}

bool parse_double(const char *text, double *value) {
    if (std::strcmp(text, "nan") == 0) {
        *value = NAN;
        return true;
    }
    char *end = nullptr;
    *value = std::strtod(text, &end);
    // The whole field must be a number: an empty field fails on end == text, and one like 0.05x on
    // the leftover character.
    return end != text && *end == '\0';
}

bool parse_int(const char *text, int *value) {
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') return false;
    *value = static_cast<int>(v);
    return true;
}

}  // namespace

void write_replication_rows(std::FILE *out, const std::vector<replication_row> &rows) {
    std::fputs("r,autocorrelation_first,autocorrelation_second,correlation,p_lag_minus1,p_lag_1,"
               "defined_negative,rejected_negative,defined_positive,rejected_positive\n",
               out);
    for (const replication_row &row : rows) {
        std::fprintf(out, "%d,%.6f,%.6f,%.6f,", row.r, row.autocorrelation_first, row.autocorrelation_second,
                     row.correlation);
        put_p(out, row.p_minus1);
        std::fputc(',', out);
        put_p(out, row.p_plus1);
        std::fprintf(out, ",%d,%d,%d,%d\n", row.defined_negative, row.rejected_negative, row.defined_positive,
                     row.rejected_positive);
    }
}

bool read_replication_rows(const std::string &path, std::vector<replication_row> *rows) {
    rows->clear();
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    char line[1024];
    // Only the presence of the header is checked, not its text. An empty file fails, while a
    // header alone reads as zero rows.
    bool ok = std::fgets(line, sizeof line, f) != nullptr;  // the header
    while (ok && std::fgets(line, sizeof line, f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (s.empty()) continue;
        std::vector<std::string> c;
        std::string item;
        // The appended comma closes the last field, which would otherwise never be pushed.
        for (char ch : s + ",") {
            if (ch == ',') {
                c.push_back(item);
                item.clear();
            } else {
                item += ch;
            }
        }
        replication_row row;
        // The size test comes first so that short-circuiting protects the indexing of c. The first
        // bad row sets ok to false, which ends the loop, and the rows already read are then
        // cleared.
        ok = c.size() == 10 && parse_int(c[0].c_str(), &row.r) &&
             parse_double(c[1].c_str(), &row.autocorrelation_first) &&
             parse_double(c[2].c_str(), &row.autocorrelation_second) &&
             parse_double(c[3].c_str(), &row.correlation) && parse_double(c[4].c_str(), &row.p_minus1) &&
             parse_double(c[5].c_str(), &row.p_plus1) && parse_int(c[6].c_str(), &row.defined_negative) &&
             parse_int(c[7].c_str(), &row.rejected_negative) && parse_int(c[8].c_str(), &row.defined_positive) &&
             parse_int(c[9].c_str(), &row.rejected_positive);
        if (ok) rows->push_back(row);
    }
    std::fclose(f);
    if (!ok) rows->clear();
    return ok;
}

rate_figure clustered_rate(const std::vector<int> &rejected, const std::vector<int> &defined) {
    long long a = 0, b = 0;
    for (std::size_t i = 0; i < rejected.size(); ++i) {
        a += rejected[i];
        b += defined[i];
    }
    if (b == 0) return {NAN, NAN, 0, 0};
    const double p = static_cast<double>(a) / static_cast<double>(b);
    double squares = 0;
    for (std::size_t i = 0; i < rejected.size(); ++i) {
        // The residual is taken per replication, so rejections that occur together widen the
        // error. For rejected {2, 0} and defined {2, 2}, p = 0.5 and the residuals are 1 and -1,
        // giving sqrt(2) / 4, about 0.354; four independent tests would give 0.25.
        const double d = rejected[i] - p * defined[i];
        squares += d * d;
    }
    return {p, std::sqrt(squares) / static_cast<double>(b), b, a};
}

rate_figure first_lag_rate(const std::vector<replication_row> &rows, bool negative) {
    std::vector<int> a, b;
    for (const replication_row &row : rows) {
        const double p = negative ? row.p_minus1 : row.p_plus1;
        // A NaN compares false here, so a missing p-value adds neither a rejection nor a test.
        a.push_back(p <= 0.05);
        b.push_back(!std::isnan(p));
    }
    return clustered_rate(a, b);
}

rate_figure both_first_lags_rate(const std::vector<replication_row> &rows) {
    return both_first_lags_rate_where(rows, [](const replication_row &) { return true; });
}

rate_figure direction_rate(const std::vector<replication_row> &rows, bool negative) {
    std::vector<int> a, b;
    for (const replication_row &row : rows) {
        a.push_back(negative ? row.rejected_negative : row.rejected_positive);
        b.push_back(negative ? row.defined_negative : row.defined_positive);
    }
    return clustered_rate(a, b);
}

// n is the length of the simulated series, which the warning rule needs, not the number of rows.
double flagged_share(const std::vector<replication_row> &rows, int n) {
    if (rows.empty()) return NAN;
    int flagged = 0;
    for (const replication_row &row : rows)
        flagged += source_null_may_mislead(row.autocorrelation_first, row.autocorrelation_second, row.correlation, n);
    return static_cast<double>(flagged) / static_cast<double>(rows.size());
}

double quantile(std::vector<double> values, double q) {
    if (values.empty()) return NAN;
    // Sorts the by-value copy, so the caller's order is kept. The values must hold no NaN, which
    // has no place in the ordering.
    std::sort(values.begin(), values.end());
    // No interpolation: q = 0.5 takes the third of five sorted values, and the second of four.
    const double rank = std::ceil(q * static_cast<double>(values.size()));
    const std::size_t i = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
    return values[std::min(i, values.size() - 1)];
}

}  // namespace npgc
