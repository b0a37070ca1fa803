// npgc_study_prefilter: the VAR prefilter's study, and the max lag's. Each
// cell (a variant at one length) runs its replications and is written to its
// own file as soon as it finishes, so a run that stops resumes where it
// stopped; the report (prefilter.md, prefilter.csv, max_lag.csv) is made
// from the cell files that exist.
//
//   npgc_study_prefilter [--workers W] [--out DIR] [--only KEY,KEY,...]
//                        [--replications R] [--sizes 500,2000]
//                        [--report-only]
//
// Two parts, on the extended study's designs and with its seeds (a
// variant's series and tool seed are those of the extended study's variant
// it names, so the raw cells here repeat that study's cells bit for bit):
//
// - the prefilter: 99 replicates, lags -5..5, epsilon 1, the default null,
//   each design raw and after prefilter var (its order by the Schwarz
//   criterion from 1..5); the rejection rate of each lag at 0.05 and 0.10,
//   and the orders chosen;
// - the max lag: designs (c), (f) and (a) raw, max lag L = 1..5, 999
//   replicates with stop_after 10, Benjamini and Hochberg's adjustment over
//   the 2 L lags of the pair; how often a lag of the causal direction is
//   found, how often lag 1 of it is, and how often a lag without causality
//   is (every lag of (a)). Each cell keeps a line per replication, so that
//   the five max lags can be taken together.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "more_designs.h"
#include "npgc/npgc.h"
#include "replicate.h"
#include "report.h"

using namespace npgc;

namespace {

constexpr int LAGS = 5;
constexpr int LAG_SLOTS = 2 * LAGS + 1;
constexpr int LAGS_REPLICATES = 999;
constexpr int LAGS_STOP_AFTER = 10;
constexpr double LEVEL = 0.05;

// A variant of the prefilter's part.
struct variant {
    std::string key;       // the cell's file name
    std::string seed_key;  // the extended study's variant whose series and seeds it takes
    std::string title;
    more_design design;
    design_id first = DESIGN_INDEPENDENT_AR;  // for MORE_FIRST_STUDY
    double rho = 0.0;
    prefilter filter = prefilter::none;
    // The design's causality is linear only: after the prefilter every lag
    // is a lag without causality (size), raw its causal lags are power.
    bool linear_only = false;
};

std::vector<variant> prefilter_variants() {
    std::vector<variant> v;
    struct base {
        const char *key, *seed_key, *title;
        more_design design;
        design_id first;
        double rho;
        bool linear_only = false;
    };
    const base bases[] = {
        {"o", "f-rho0", "(o) linear causality only, X -> Y: design (f), rho 0", MORE_CORRELATED_CAUSAL,
         DESIGN_INDEPENDENT_AR, 0.0, true},
        {"c", "c", "(c) nonlinear causality, X -> Y", MORE_FIRST_STUDY, DESIGN_NONLINEAR, 0.0},
        {"g", "g", "(g) volatility spillover, Y -> X in variance", MORE_SPILLOVER, DESIGN_INDEPENDENT_AR, 0.0},
        {"a", "a", "(a) independent AR(1)", MORE_FIRST_STUDY, DESIGN_INDEPENDENT_AR, 0.0},
        {"e-rho0.5", "e-rho0.5", "(e) correlated shocks, rho 0.5", MORE_CORRELATED, DESIGN_INDEPENDENT_AR, 0.5},
        {"e-rho0.8", "e-rho0.8", "(e) correlated shocks, rho 0.8", MORE_CORRELATED, DESIGN_INDEPENDENT_AR, 0.8},
    };
    for (const base &b : bases)
        for (prefilter f : {prefilter::var, prefilter::none})
            v.push_back({std::string(b.key) + "-" + (f == prefilter::var ? "var" : "raw"), b.seed_key,
                         std::string(b.title) + (f == prefilter::var ? ", prefilter var" : ", raw"), b.design,
                         b.first, b.rho, f, b.linear_only});
    return v;
}

// A variant of the max lag's part: raw, at max lag 1..5.
struct lags_variant {
    std::string key;
    std::string seed_key;
    std::string title;
    more_design design;
    design_id first = DESIGN_INDEPENDENT_AR;
    double rho = 0.0;
};

std::vector<lags_variant> lags_variants() {
    return {{"lags-c", "c", "(c) nonlinear causality, X -> Y", MORE_FIRST_STUDY, DESIGN_NONLINEAR, 0.0},
            {"lags-f", "f-rho0", "(f) linear causality, X -> Y, rho 0", MORE_CORRELATED_CAUSAL, DESIGN_INDEPENDENT_AR,
             0.0},
            {"lags-a", "a", "(a) independent AR(1), no causality", MORE_FIRST_STUDY, DESIGN_INDEPENDENT_AR, 0.0}};
}

bool is_causal(more_design design, design_id first, int lag) {
    const causal_direction d = more_direction(design, first);
    return (lag < 0 && d == CAUSAL_FIRST_TO_SECOND) || (lag > 0 && d == CAUSAL_SECOND_TO_FIRST);
}

// A lag at which the variant's test meets causality it can find.
bool is_power(const variant &v, int lag) {
    return is_causal(v.design, v.first, lag) && !(v.linear_only && v.filter == prefilter::var);
}

template <class Work>
void on_workers(int count, int workers, Work work) {
    std::atomic<int> next{0};
    auto loop = [&] {
        for (int i; (i = next.fetch_add(1)) < count;) work(i);
    };
    std::vector<std::thread> threads;
    for (int w = 1; w < std::min(workers, count); ++w) threads.emplace_back(loop);
    loop();
    for (auto &t : threads) t.join();
}

bool exists(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (f) std::fclose(f);
    return f != nullptr;
}

// Writes text to path through a file beside it, so a cell file is always
// whole.
bool write_whole(const std::string &path, const std::string &text) {
    const std::string partial = path + ".partial";
    std::FILE *f = std::fopen(partial.c_str(), "w");
    if (!f) return false;
    const bool wrote = std::fputs(text.c_str(), f) >= 0;
    if (std::fclose(f) != 0 || !wrote) return false;
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

std::string format(const char *pattern, ...) {
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

std::string cell_path(const std::string &out, const std::string &key, int n) {
    return out + "/cells/" + key + "_n" + std::to_string(n) + ".csv";
}
std::string orders_path(const std::string &out, const std::string &key, int n) {
    return out + "/cells/" + key + "_n" + std::to_string(n) + ".orders.csv";
}
std::string lags_path(const std::string &out, const std::string &key, int n, int max_lag,
                      const char *suffix = ".csv") {
    return out + "/cells/" + key + "_n" + std::to_string(n) + "_max" + std::to_string(max_lag) + suffix;
}
std::string lags_replications_path(const std::string &out, const std::string &key, int n, int max_lag) {
    return lags_path(out, key, n, max_lag, ".replications.csv");
}

// ---------------------------------------------------------------- the prefilter's part

struct replication {
    double p[LAG_SLOTS];
    int order = 0;  // the VAR's order, 0 for raw
    bool failed = false;
};

options prefilter_options(const variant &v) {
    options o;
    o.threads = 1;
    o.epsilon = 1.0;
    o.replicates = 99;
    o.max_lag = LAGS;
    o.prefilter = v.filter;
    return o;
}

void run_one(const variant &v, int n, int r, replication *out) {
    std::vector<double> x(n), y(n);
    simulate_more(v.design, v.rho, v.first, n, more_series_seed(v.seed_key.c_str(), n, r), x.data(), y.data());
    for (double &p : out->p) p = NAN;
    try {
        const result res = scan(x, y, more_tool_seed(v.seed_key.c_str(), n, r), prefilter_options(v));
        for (const lag_result &one : res.lags) out->p[one.lag + LAGS] = one.p_value;
        out->order = res.prefilter_lags;
    } catch (const error &e) {
        std::fprintf(stderr, "%s, n = %d, replication %d: %s\n", v.key.c_str(), n, r, e.what());
        out->failed = true;
    }
}

// The cell's file: a line per non-zero lag (as the extended study's cells),
// then the pooled size of the lags without causality; under the prefilter
// its orders' counts first, in a file of their own.
bool run_cell(const variant &v, int n, int replications, int workers, const std::string &out) {
    std::vector<replication> reps(replications);
    on_workers(replications, workers, [&](int r) { run_one(v, n, r, &reps[r]); });
    int with_p[LAG_SLOTS] = {}, rej[LAG_SLOTS][LEVEL_COUNT] = {}, orders[PREFILTER_LAGS_MAX + 1] = {};
    pooled_size_counts pooled;
    for (const replication &one : reps) {
        if (one.failed) return false;
        ++orders[one.order];
        long long size_lags = 0, size_rej[LEVEL_COUNT] = {};
        for (int l = 0; l < LAG_SLOTS; ++l) {
            const int lag = l - LAGS;
            if (lag == 0 || std::isnan(one.p[l])) continue;
            ++with_p[l];
            const bool size = !is_power(v, lag);
            size_lags += size;
            for (int k = 0; k < LEVEL_COUNT; ++k)
                if (one.p[l] <= LEVELS[k]) {
                    ++rej[l][k];
                    size_rej[k] += size;
                }
        }
        pooled.lags += size_lags;
        pooled.lags_squared += size_lags * size_lags;
        for (int k = 0; k < LEVEL_COUNT; ++k) {
            pooled.rejections[k] += size_rej[k];
            pooled.rejections_squared[k] += size_rej[k] * size_rej[k];
            pooled.rejections_times_lags[k] += size_rej[k] * size_lags;
        }
    }
    if (v.filter == prefilter::var) {
        std::string text = "key,n,order,replications\n";
        for (int p = 1; p <= PREFILTER_LAGS_MAX; ++p)
            if (orders[p] > 0) text += format("%s,%d,%d,%d\n", v.key.c_str(), n, p, orders[p]);
        if (!write_whole(orders_path(out, v.key, n), text)) return false;
    }
    std::string text =
        "key,n,lag,role,replications,with_p_value,rejections_05,rate_05,se_05,rejections_10,rate_10,se_10\n";
    for (int l = 0; l < LAG_SLOTS; ++l) {
        const int lag = l - LAGS;
        if (lag == 0) continue;
        const bool power = is_power(v, lag);
        text += format("%s,%d,%d,%s,%d,%d", v.key.c_str(), n, lag, power ? "power" : "size", replications, with_p[l]);
        for (int k = 0; k < LEVEL_COUNT; ++k)
            text += format(",%d,%.4f,%.4f", rej[l][k], rejection_rate(rej[l][k], with_p[l]),
                           power ? standard_error(rej[l][k], with_p[l]) : null_standard_error(LEVELS[k], with_p[l]));
        text += "\n";
    }
    text += format("%s,%d,pooled,size,%d,%lld", v.key.c_str(), n, replications, pooled.lags);
    for (int k = 0; k < LEVEL_COUNT; ++k)
        text += format(",%lld,%.4f,%.4f", pooled.rejections[k], pooled_rate(pooled, k), pooled_standard_error(pooled, k));
    text += "\n";
    return write_whole(cell_path(out, v.key, n), text);
}

// ---------------------------------------------------------------- the max lag's part

struct lags_replication {
    bool all_p = true;         // every lag of the family has a p-value
    bool causal = false;       // a lag of the causal direction rejected after the adjustment
    bool causal_one = false;   // lag 1 of the causal direction rejected after it
    bool false_found = false;  // a lag without causality rejected after it
    bool raw_one = false;      // lag 1 of the causal direction at p <= 0.05 before it
    long long used = 0;        // replicates used over the family's lags
    bool failed = false;
};

void run_lags_one(const lags_variant &v, int n, int max_lag, int r, lags_replication *out) {
    std::vector<double> x(n), y(n);
    simulate_more(v.design, v.rho, v.first, n, more_series_seed(v.seed_key.c_str(), n, r), x.data(), y.data());
    options o;
    o.threads = 1;
    o.epsilon = 1.0;
    o.replicates = LAGS_REPLICATES;
    o.stop_after = LAGS_STOP_AFTER;
    o.max_lag = max_lag;
    try {
        const result res = scan(x, y, more_tool_seed(v.seed_key.c_str(), n, r), o);
        std::vector<double> p;
        std::vector<int> lags;
        for (const lag_result &one : res.lags) {
            if (one.lag == 0) continue;
            out->all_p = out->all_p && !std::isnan(one.p_value);
            out->used += one.replicates_used;
            p.push_back(one.p_value);
            lags.push_back(one.lag);
        }
        const std::vector<double> q = adjust_p_values(p, adjustment::benjamini_hochberg);
        for (std::size_t i = 0; i < q.size(); ++i) {
            const bool causal = is_causal(v.design, v.first, lags[i]);
            const bool rejected = q[i] <= LEVEL;
            if (causal) out->causal = out->causal || rejected;
            if (!causal) out->false_found = out->false_found || rejected;
            if (causal && std::abs(lags[i]) == 1) {
                out->causal_one = rejected;
                out->raw_one = p[i] <= LEVEL;
            }
        }
    } catch (const error &e) {
        std::fprintf(stderr, "%s, n = %d, max lag %d, replication %d: %s\n", v.key.c_str(), n, max_lag, r, e.what());
        out->failed = true;
    }
}

std::string rate_fields(int count, int of) {
    return format(",%d,%.4f,%.4f", count, rejection_rate(count, of), standard_error(count, of));
}

bool run_lags_cell(const lags_variant &v, int n, int max_lag, int replications, int workers,
                   const std::string &out) {
    std::vector<lags_replication> reps(replications);
    on_workers(replications, workers, [&](int r) { run_lags_one(v, n, max_lag, r, &reps[r]); });
    int all_p = 0, causal = 0, causal_one = 0, false_found = 0, raw_one = 0;
    long long used = 0;
    for (const lags_replication &one : reps) {
        if (one.failed) return false;
        all_p += one.all_p;
        causal += one.causal;
        causal_one += one.causal_one;
        false_found += one.false_found;
        raw_one += one.raw_one;
        used += one.used;
    }
    // One line per replication first, so that the lengths can be taken
    // together (a choice of the max lag made after seeing the results).
    std::string lines = "r,found,found_lag1,found_false,raw_lag1\n";
    for (std::size_t r = 0; r < reps.size(); ++r)
        lines += format("%d,%d,%d,%d,%d\n", static_cast<int>(r), reps[r].causal, reps[r].causal_one, reps[r].false_found,
                        reps[r].raw_one);
    if (!write_whole(lags_replications_path(out, v.key, n, max_lag), lines)) return false;
    std::string text =
        "key,n,max_lag,family,replicates,stop_after,replications,with_every_p_value,found,found_rate,found_se,"
        "found_lag1,found_lag1_rate,found_lag1_se,found_false,found_false_rate,found_false_se,"
        "raw_lag1,raw_lag1_rate,raw_lag1_se,mean_replicates_used\n";
    text += format("%s,%d,%d,%d,%d,%d,%d,%d", v.key.c_str(), n, max_lag, 2 * max_lag, LAGS_REPLICATES,
                   LAGS_STOP_AFTER, replications, all_p);
    text += rate_fields(causal, replications) + rate_fields(causal_one, replications) +
            rate_fields(false_found, replications) + rate_fields(raw_one, replications);
    text += format(",%.2f\n", static_cast<double>(used) / (static_cast<double>(replications) * 2 * max_lag));
    return write_whole(lags_path(out, v.key, n, max_lag), text);
}

// ---------------------------------------------------------------- the report

std::vector<std::string> split(const std::string &text, char by) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == by) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// The data lines of a cell file (without its header), none when it is
// missing.
std::vector<std::vector<std::string>> rows_of(const std::string &path) {
    std::vector<std::vector<std::string>> rows;
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return rows;
    char line[4096];
    bool header = true;
    while (std::fgets(line, sizeof line, f)) {
        std::string s = line;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (header) {
            header = false;
            continue;
        }
        if (!s.empty()) rows.push_back(split(s, ','));
    }
    std::fclose(f);
    return rows;
}

// "0.0520 (0.0099)" from a cell's rate and error fields.
std::string entry(const std::vector<std::string> &row, int rate_field) {
    return row[rate_field] + " (" + row[rate_field + 1] + ")";
}

// The "any L" row of a length: the replications' lines of max lags 1..5
// taken together; empty unless all five are there with the same
// replications.
std::string any_lag_row(const std::string &out, const std::string &key, int n, bool causal) {
    std::vector<std::vector<std::string>> per_lag[LAGS];
    for (int max_lag = 1; max_lag <= LAGS; ++max_lag) {
        per_lag[max_lag - 1] = rows_of(lags_replications_path(out, key, n, max_lag));
        if (per_lag[max_lag - 1].empty() || per_lag[max_lag - 1].size() != per_lag[0].size()) return "";
    }
    const int replications = static_cast<int>(per_lag[0].size());
    int counts[4] = {};
    for (int r = 0; r < replications; ++r)
        for (int k = 0; k < 4; ++k) {
            bool any = false;
            for (const auto &rows : per_lag) any = any || rows[r][k + 1] == "1";
            counts[k] += any;
        }
    std::string row = "| " + std::to_string(n) + " | any L | 2..10 | " + std::to_string(replications);
    for (int k = 0; k < 4; ++k)
        row += causal || k == 2 ? format(" | %.4f (%.4f)", rejection_rate(counts[k], replications),
                                         standard_error(counts[k], replications))
                                : std::string(" | -");
    return row + " | |\n";
}

void write_report(const std::string &out, const std::vector<int> &sizes) {
    const std::vector<variant> variants = prefilter_variants();
    std::string csv = "key,n,lag,role,replications,with_p_value,rejections_05,rate_05,se_05,rejections_10,rate_10,"
                      "se_10\n";
    std::string md =
        "# The VAR prefilter and the max lag: figures\n\n"
        "Made by `npgc_study_prefilter` from the cell files in `cells/`; a length without a cell is left out, and "
        "every row says how many replications its cell ran. Rates at the 0.05 level, Monte Carlo standard errors "
        "in parentheses (for size, at the level; pooled size clustered by replication).\n\n"
        "## The prefilter\n\n"
        "99 replicates, lags -5..5, epsilon 1, the default null; var: `prefilter var` with its order chosen by the "
        "Schwarz criterion from 1..5. The series and tool seeds are the extended study's (its variant named in "
        "brackets).\n";
    for (std::size_t i = 0; i < variants.size(); i += 2) {
        const variant &filtered = variants[i], &raw = variants[i + 1];
        md += "\n### " + filtered.title.substr(0, filtered.title.find(", prefilter var")) + " [" + filtered.seed_key +
              "]\n\n| n | test | replications | lag -1 | lag -2 | lag 1 | lag 2 | pooled size | orders chosen |\n"
              "|---|---|---|---|---|---|---|---|---|\n";
        bool any = false;
        for (int n : sizes)
            for (const variant *v : {&raw, &filtered}) {
                const auto rows = rows_of(cell_path(out, v->key, n));
                if (rows.size() != 2 * LAGS + 1) continue;
                any = true;
                for (const auto &row : rows) {
                    for (std::size_t k = 0; k < row.size(); ++k) csv += (k ? "," : "") + row[k];
                    csv += "\n";
                }
                auto at = [&](int lag) {
                    const auto &row = rows[lag < 0 ? lag + LAGS : lag + LAGS - 1];
                    const bool causal = is_causal(v->design, v->first, lag);
                    return causal ? "**" + entry(row, 7) + "**" : entry(row, 7);
                };
                std::string orders;
                for (const auto &o : rows_of(orders_path(out, v->key, n)))
                    orders += (orders.empty() ? "" : ", ") + std::string("p=") + o[2] + ": " + o[3];
                md += "| " + std::to_string(n) + " | " + (v->filter == prefilter::var ? "var" : "raw") + " | " +
                      rows[0][4] + " | " + at(-1) + " | " + at(-2) + " | " + at(1) + " | " + at(2) + " | " +
                      entry(rows.back(), 7) + " | " + (orders.empty() ? "-" : orders) + " |\n";
            }
        if (!any) md += "| - | not run | | | | | | | |\n";
    }
    md += "\nThe lags of the design's causal direction in bold: power, but for (o) after the prefilter, where the "
          "causality is linear only, every lag is a size lag (its error at the level, and counted in the pooled "
          "size). Lags 3 to 5 are in `prefilter.csv`.\n";

    std::string lags_csv;
    md += "\n## The max lag\n\n"
          "Raw test, max lag L = 1..5, " +
          std::to_string(LAGS_REPLICATES) + " replicates with stop_after " + std::to_string(LAGS_STOP_AFTER) +
          ", Benjamini and Hochberg's adjustment over the family of the pair's 2 L lags at 0.05. found: a lag of "
          "the causal direction (X -> Y) rejected after the adjustment; lag 1: X -> Y at lag 1 rejected after it; "
          "false: a lag without causality rejected after it (Y -> X, or any lag of (a)); raw lag 1: X -> Y at lag "
          "1 at p <= 0.05 before any adjustment. The row \"any L\" takes the five max lags of a replication "
          "together, as when the max lag is chosen after seeing the results: the share of replications in which "
          "some L in 1..5 gives the discovery.\n";
    for (const lags_variant &v : lags_variants()) {
        md += "\n### " + v.title + " [" + v.seed_key + "]\n\n"
              "| n | max lag | family | replications | found | lag 1 | false | raw lag 1 | mean replicates used |\n"
              "|---|---|---|---|---|---|---|---|---|\n";
        bool any = false;
        for (int n : sizes)
            for (int max_lag = 1; max_lag <= LAGS; ++max_lag) {
                const auto rows = rows_of(lags_path(out, v.key, n, max_lag));
                if (rows.size() != 1) continue;
                any = true;
                const auto &row = rows[0];
                if (lags_csv.empty())
                    lags_csv = "key,n,max_lag,family,replicates,stop_after,replications,with_every_p_value,found,"
                               "found_rate,found_se,found_lag1,found_lag1_rate,found_lag1_se,found_false,"
                               "found_false_rate,found_false_se,raw_lag1,raw_lag1_rate,raw_lag1_se,"
                               "mean_replicates_used\n";
                for (std::size_t k = 0; k < row.size(); ++k) lags_csv += (k ? "," : "") + row[k];
                lags_csv += "\n";
                // A design without causality has only false discoveries.
                const bool causal = more_direction(v.design, v.first) != CAUSAL_NONE;
                const auto shown = [&](int field) { return causal ? entry(row, field) : std::string("-"); };
                md += "| " + row[1] + " | " + row[2] + " | " + row[3] + " | " + row[6] + " | " + shown(9) + " | " +
                      shown(12) + " | " + entry(row, 15) + " | " + shown(18) + " | " + row[20] + " |\n";
                if (max_lag == LAGS) md += any_lag_row(out, v.key, n, causal);
            }
        if (!any) md += "| - | not run | | | | | | | |\n";
    }
    write_whole(out + "/prefilter.csv", csv);
    write_whole(out + "/max_lag.csv", lags_csv);
    write_whole(out + "/prefilter.md", md);
}

int fail(const std::string &message) {
    std::fprintf(stderr, "npgc_study_prefilter: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    int workers = available_cpus(), replications = STUDY_REPLICATIONS;
    std::string out = ".";
    std::vector<std::string> only;
    std::vector<int> sizes = {500, 2000, 5000};
    bool report_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--report-only") {
            report_only = true;
            continue;
        }
        if (i + 1 >= argc) return fail("option " + arg + " is unknown or lacks a value");
        const std::string value = argv[++i];
        if (arg == "--workers") {
            workers = std::atoi(value.c_str());
            if (workers < 1 || workers > 4096) return fail("--workers wants an integer from 1 to 4096");
        } else if (arg == "--out") {
            out = value;
        } else if (arg == "--only") {
            only = split(value, ',');
        } else if (arg == "--replications") {
            replications = std::atoi(value.c_str());
            if (replications < 1) return fail("--replications wants a positive integer");
        } else if (arg == "--sizes") {
            sizes.clear();
            for (const std::string &s : split(value, ',')) {
                const int n = std::atoi(s.c_str());
                if (n < 50 || n > SERIES_LENGTH_MAX) return fail("--sizes wants lengths from 50 to the tool's most");
                sizes.push_back(n);
            }
        } else {
            return fail("unknown option " + arg);
        }
    }
    std::error_code made;
    std::filesystem::create_directories(out + "/cells", made);
    if (made) return fail("cannot make " + out + "/cells: " + made.message());
    auto chosen = [&](const std::string &key) {
        return only.empty() || std::find(only.begin(), only.end(), key) != only.end();
    };
    // The report covers every length a cell file may hold.
    std::vector<int> reported = {500, 2000, 5000};
    for (int n : sizes)
        if (std::find(reported.begin(), reported.end(), n) == reported.end()) reported.push_back(n);
    std::sort(reported.begin(), reported.end());
    auto took_since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    if (!report_only) {
        // At each length the prefiltered cells first, then the max lag's,
        // then the raw cells (which repeat the extended study's).
        for (int n : sizes) {
            for (prefilter f : {prefilter::var, prefilter::none}) {
                for (const variant &v : prefilter_variants()) {
                    if (v.filter != f || !chosen(v.key) || exists(cell_path(out, v.key, n))) continue;
                    const auto start = std::chrono::steady_clock::now();
                    if (!run_cell(v, n, replications, workers, out)) return fail("cell " + v.key + " failed");
                    std::fprintf(stderr, "%s, n = %d: %.1f s\n", v.key.c_str(), n, took_since(start));
                    write_report(out, reported);
                }
                if (f != prefilter::var) continue;
                for (const lags_variant &v : lags_variants())
                    for (int max_lag = 1; max_lag <= LAGS; ++max_lag) {
                        if (!chosen(v.key) || (exists(lags_path(out, v.key, n, max_lag)) &&
                                                exists(lags_replications_path(out, v.key, n, max_lag))))
                            continue;
                        const auto start = std::chrono::steady_clock::now();
                        if (!run_lags_cell(v, n, max_lag, replications, workers, out))
                            return fail("cell " + v.key + " failed");
                        std::fprintf(stderr, "%s, n = %d, max lag %d: %.1f s\n", v.key.c_str(), n, max_lag,
                                     took_since(start));
                        write_report(out, reported);
                    }
            }
        }
    }
    write_report(out, reported);
    return 0;
}
