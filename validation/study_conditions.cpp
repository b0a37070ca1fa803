// npgc_study_conditions: the conditional tests' study. Each variant (a
// design, the series it is tested given and condition_lags) runs 500
// replications at each length; each (variant, n) is one cell, written to its
// own file as soon as it finishes, so a run that stops resumes where it
// stopped. The variants of one design share its series and tool seeds, so
// they differ only by what they condition on. The panel (design (k) of the
// extended study) runs its 100 panels pairwise and given the driver S7, on
// the series and seeds of the extended study's panel with 999 replicates.
// The report (conditions.md, conditions.csv) is made from the cell files
// that exist.
//
//   npgc_study_conditions [--workers W] [--out DIR] [--only KEY,KEY,...]
//                         [--replications R] [--sizes 200,500] [--report-only]
//
// --replications and --sizes replace every variant's own (for trials; the
// panels keep n = 1000 and take --replications as their count).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "condition_designs.h"
#include "more_designs.h"
#include "npgc/npgc.h"
#include "null_study.h"
#include "replicate.h"

using namespace npgc;

namespace {

constexpr int LAGS = 5;
constexpr int LAG_SLOTS = 2 * LAGS + 1;

struct variant {
    std::string key;         // the cell files' name
    std::string series_key;  // the seeds' key, shared by the variants of a design
    std::string group;       // the design letter of the report
    std::string title;
    condition_design design;
    int conditions = 0;      // the first so many of the design's extra series
    int condition_lags = 0;  // options.condition_lags (0: each lag's m)
};

std::vector<variant> all_variants() {
    return {
        {"l-pairwise", "cond-l", "l", "(l) common driver, pairwise", CONDITION_COMMON_DRIVER, 0, 0},
        {"l-given-z-k1", "cond-l", "l", "(l) common driver, given Z, K = 1", CONDITION_COMMON_DRIVER, 1, 1},
        {"l-given-z-k2", "cond-l", "l", "(l) common driver, given Z, K = 2", CONDITION_COMMON_DRIVER, 1, 2},
        {"l-given-z-k3", "cond-l", "l", "(l) common driver, given Z, K = 3", CONDITION_COMMON_DRIVER, 1, 3},
        {"l-given-z-lagm", "cond-l", "l", "(l) common driver, given Z, K = the lag's m", CONDITION_COMMON_DRIVER, 1,
         0},
        {"m-pairwise", "cond-m", "m", "(m) chain X -> Z -> Y, pairwise", CONDITION_CHAIN, 0, 0},
        {"m-given-z-lagm", "cond-m", "m", "(m) chain X -> Z -> Y, given Z, K = the lag's m", CONDITION_CHAIN, 1, 0},
        {"n-link-c0", "cond-n-link", "n", "(n) direct link X -> Y, no condition", CONDITION_DIRECT_LINK, 0, 0},
        {"n-link-c1", "cond-n-link", "n", "(n) direct link X -> Y, given 1 unrelated series", CONDITION_DIRECT_LINK, 1,
         0},
        {"n-link-c3", "cond-n-link", "n", "(n) direct link X -> Y, given 3 unrelated series", CONDITION_DIRECT_LINK,
         3, 0},
        {"n-indep-c0", "cond-n-indep", "n", "(n) independent X, Y, no condition", CONDITION_INDEPENDENT, 0, 0},
        {"n-indep-c1", "cond-n-indep", "n", "(n) independent X, Y, given 1 unrelated series", CONDITION_INDEPENDENT,
         1, 0},
        {"n-indep-c2", "cond-n-indep", "n", "(n) independent X, Y, given 2 unrelated series", CONDITION_INDEPENDENT,
         2, 0},
        {"n-indep-c3", "cond-n-indep", "n", "(n) independent X, Y, given 3 unrelated series", CONDITION_INDEPENDENT,
         3, 0},
    };
}

const std::vector<int> SIZES = {200, 500, 2000, 5000};
// Longer lengths that some variants ran at: in the report where a cell exists.
const std::vector<int> LONGER_SIZES = {10803};

struct panel_variant {
    const char *key;
    const char *title;
    bool given_driver;
};
const panel_variant PANELS[] = {
    {"k-pairwise", "(k) panel, 999 replicates, pairwise", false},
    {"k-given-s7", "(k) panel, 999 replicates, each pair without S7 given S7, K = 2", true},
};
// The extended study's panel: its key gives the series and seeds, so the
// pairwise variant is that study's k-999 again.
const char *const PANEL_SERIES_KEY = "k-999";
constexpr int PANEL_N = 1000;
constexpr int PANEL_COUNT = 100;
constexpr int PANEL_REPLICATES = 999;
constexpr int PANEL_DRIVER = 7;  // 1-based
constexpr int PANEL_CONDITION_LAGS = 2;

// What one replication leaves: its p-values by lag slot.
struct replication {
    double p[LAG_SLOTS];
    bool failed = false;
};

void run_one(const variant &v, int n, int r, replication *out) {
    const int extras = condition_design_extras(v.design);
    std::vector<double> x(n), y(n), z(static_cast<std::size_t>(extras) * n);
    simulate_condition_design(v.design, n, more_series_seed(v.series_key.c_str(), n, r), x.data(), y.data(),
                              z.data());
    std::vector<std::span<const double>> given;
    for (int j = 0; j < v.conditions; ++j)
        given.emplace_back(z.data() + static_cast<long>(j) * n, static_cast<std::size_t>(n));
    options o;
    o.threads = 1;
    o.condition_lags = v.condition_lags;
    for (double &p : out->p) p = NAN;
    try {
        const result res = scan(x, y, more_tool_seed(v.series_key.c_str(), n, r), o, given);
        for (const lag_result &one : res.lags) out->p[one.lag + LAGS] = one.p_value;
    } catch (const error &e) {
        std::fprintf(stderr, "%s, n = %d, replication %d: %s\n", v.key.c_str(), n, r, e.what());
        out->failed = true;
    }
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

std::string cell_path(const std::string &out, const std::string &key, int n) {
    return out + "/cells/" + key + "_n" + std::to_string(n) + ".csv";
}

bool exists(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (f) std::fclose(f);
    return f != nullptr;
}

bool write_whole(const std::string &path, const std::string &text) {
    const std::string partial = path + ".partial";
    std::FILE *f = std::fopen(partial.c_str(), "w");
    if (!f) return false;
    const bool wrote = std::fputs(text.c_str(), f) >= 0;
    if (std::fclose(f) != 0 || !wrote) return false;
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

std::string format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *pattern, ...) {
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

const char *const CELL_HEADER = "key,n,measure,replications,tests,rejections_05,rate_05,se_05,rejections_10,rate_10,se_10\n";

// A cell's file: a line per non-zero lag ("lag -1" ...; one test per
// replication with a p-value, binomial error), then the five lags of each
// direction together ("x_to_y": lags -5..-1, "y_to_x": lags 1..5) and all
// ten ("both"), with the error clustered by replication.
bool run_cell(const variant &v, int n, int replications, int workers, const std::string &out) {
    std::vector<replication> reps(replications);
    on_workers(replications, workers, [&](int r) { run_one(v, n, r, &reps[r]); });
    for (const replication &one : reps)
        if (one.failed) return false;
    std::string text = CELL_HEADER;
    for (int lag = -LAGS; lag <= LAGS; ++lag) {
        if (lag == 0) continue;
        rate_figure at[LEVEL_COUNT];
        for (int k = 0; k < LEVEL_COUNT; ++k) {
            std::vector<int> a, b;
            for (const replication &one : reps) {
                const double p = one.p[lag + LAGS];
                a.push_back(p <= LEVELS[k]);
                b.push_back(!std::isnan(p));
            }
            at[k] = clustered_rate(a, b);  // one test per replication: the binomial error
        }
        text += format("%s,%d,lag %d,%d,%lld", v.key.c_str(), n, lag, replications, at[0].tests);
        for (const rate_figure &r : at) text += format(",%lld,%.4f,%.4f", r.rejections, r.rate, r.se);
        text += "\n";
    }
    // -1: lags -5..-1; 1: lags 1..5; 0: all ten.
    for (int side : {-1, 1, 0}) {
        rate_figure at[LEVEL_COUNT];
        for (int k = 0; k < LEVEL_COUNT; ++k) {
            std::vector<int> a, b;
            for (const replication &one : reps) {
                int rejected = 0, defined = 0;
                for (int lag = -LAGS; lag <= LAGS; ++lag) {
                    if (lag == 0 || (side < 0 && lag > 0) || (side > 0 && lag < 0)) continue;
                    const double p = one.p[lag + LAGS];
                    rejected += p <= LEVELS[k];
                    defined += !std::isnan(p);
                }
                a.push_back(rejected);
                b.push_back(defined);
            }
            at[k] = clustered_rate(a, b);
        }
        text += format("%s,%d,%s,%d,%lld", v.key.c_str(), n, side < 0 ? "x_to_y" : side > 0 ? "y_to_x" : "both",
                       replications, at[0].tests);
        for (const rate_figure &r : at) text += format(",%lld,%.4f,%.4f", r.rejections, r.rate, r.se);
        text += "\n";
    }
    return write_whole(cell_path(out, v.key, n), text);
}

// One panel: all 45 pairs through one scan_many, pair k with seed base + k;
// given the driver, every pair without S7 has S7 as its condition (a pair
// with S7 is tested as it is: S7 given itself says nothing). BH at 0.05 over
// every tested lag of the panel.
struct panel_outcome {
    int discoveries = 0, false_discoveries = 0, common_driver = 0, links_found = 0;
    bool found[PANEL_LINKS] = {};
    bool failed = false;
};

// The planted links in a fixed order, cause and effect (1-based).
constexpr int LINKS[PANEL_LINKS][2] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {7, 9}};

void run_panel(const panel_variant &v, int panel, scanner *s, panel_outcome *out) {
    std::vector<double> data(static_cast<std::size_t>(PANEL_SERIES) * PANEL_N);
    simulate_panel(PANEL_N, more_series_seed(PANEL_SERIES_KEY, PANEL_N, panel), data.data());
    const std::int32_t base = more_tool_seed(PANEL_SERIES_KEY, PANEL_N, panel);
    auto series = [&](int k) {  // 1-based
        return std::span<const double>(data.data() + static_cast<long>(k - 1) * PANEL_N, PANEL_N);
    };
    const std::span<const double> driver[1] = {series(PANEL_DRIVER)};
    std::vector<pair_input> pairs;
    std::vector<std::pair<int, int>> which;
    for (int a = 1; a <= PANEL_SERIES; ++a)
        for (int b = a + 1; b <= PANEL_SERIES; ++b) {
            const auto k = static_cast<std::uint32_t>(pairs.size());
            pair_input p{series(a), series(b), static_cast<std::int32_t>(static_cast<std::uint32_t>(base) + k)};
            if (v.given_driver && a != PANEL_DRIVER && b != PANEL_DRIVER) p.conditions = driver;
            pairs.push_back(p);
            which.emplace_back(a, b);
        }
    options o;
    o.replicates = PANEL_REPLICATES;
    // condition_lags applies to the pairs with a condition only; the others
    // are scanned with their own options.
    options given = o;
    given.condition_lags = PANEL_CONDITION_LAGS;
    try {
        std::vector<pair_input> with, without;
        std::vector<std::size_t> with_at, without_at;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (pairs[i].conditions.empty()) {
                without.push_back(pairs[i]);
                without_at.push_back(i);
            } else {
                with.push_back(pairs[i]);
                with_at.push_back(i);
            }
        }
        std::vector<result> results(pairs.size());
        if (!without.empty()) {
            std::vector<result> r = s->scan_many(without, o);
            for (std::size_t i = 0; i < r.size(); ++i) results[without_at[i]] = std::move(r[i]);
        }
        if (!with.empty()) {
            std::vector<result> r = s->scan_many(with, given);
            for (std::size_t i = 0; i < r.size(); ++i) results[with_at[i]] = std::move(r[i]);
        }
        std::vector<double> p;
        std::vector<std::pair<int, int>> tests;  // cause, effect
        for (std::size_t i = 0; i < results.size(); ++i)
            for (const lag_result &one : results[i].lags) {
                if (one.lag == 0) continue;
                // Negative lags: the first series as the cause.
                const int cause = one.lag < 0 ? which[i].first : which[i].second;
                const int effect = one.lag < 0 ? which[i].second : which[i].first;
                p.push_back(one.p_value);
                tests.emplace_back(cause, effect);
            }
        const std::vector<double> adjusted = adjust_p_values(p, adjustment::benjamini_hochberg);
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (!(adjusted[i] <= 0.05)) continue;
            const auto [cause, effect] = tests[i];
            ++out->discoveries;
            if (panel_common_driver_pair(cause, effect))
                ++out->common_driver;
            else if (!panel_link(cause, effect))
                ++out->false_discoveries;
            for (int l = 0; l < PANEL_LINKS; ++l)
                if (LINKS[l][0] == cause && LINKS[l][1] == effect) out->found[l] = true;
        }
        for (bool f : out->found) out->links_found += f;
    } catch (const error &e) {
        std::fprintf(stderr, "%s, panel %d: %s\n", v.key, panel, e.what());
        out->failed = true;
    }
}

const char *const PANEL_HEADER =
    "key,n,panels,replicates,condition_lags,mean_discoveries,mean_false_discoveries,mean_s8_s9_discoveries,"
    "mean_false_discovery_proportion,share_with_a_false_discovery,mean_fdp_s8_s9_false,"
    "share_with_a_false_discovery_s8_s9_false,share_of_links_found,found_s1_s2,found_s3_s4,found_s5_s6,"
    "found_s7_s8,found_s7_s9\n";

// The panels' cell: means over the panels. The false discovery proportion
// as the extended study counts it (discoveries between S8 and S9 left out),
// and with them counted as false (S8 and S9 share S7 and have no link of
// their own, which the test given S7 should see).
bool run_panels(const panel_variant &v, int panels, int workers, const std::string &out) {
    std::vector<panel_outcome> outcomes(panels);
    std::atomic<int> next{0};
    auto loop = [&] {
        scanner s(1);
        for (int i; (i = next.fetch_add(1)) < panels;) run_panel(v, i, &s, &outcomes[i]);
    };
    std::vector<std::thread> threads;
    for (int w = 1; w < std::min(workers, panels); ++w) threads.emplace_back(loop);
    loop();
    for (auto &t : threads) t.join();
    double fdp = 0, fdp_strict = 0, found = 0, discoveries = 0, false_discoveries = 0, common = 0;
    int any_false = 0, any_false_strict = 0, found_link[PANEL_LINKS] = {};
    for (const panel_outcome &o : outcomes) {
        if (o.failed) return false;
        const int counted = o.discoveries - o.common_driver;
        fdp += counted > 0 ? static_cast<double>(o.false_discoveries) / counted : 0.0;
        const int strict_false = o.false_discoveries + o.common_driver;
        fdp_strict += o.discoveries > 0 ? static_cast<double>(strict_false) / o.discoveries : 0.0;
        found += static_cast<double>(o.links_found) / PANEL_LINKS;
        discoveries += o.discoveries;
        false_discoveries += o.false_discoveries;
        common += o.common_driver;
        any_false += o.false_discoveries > 0;
        any_false_strict += strict_false > 0;
        for (int l = 0; l < PANEL_LINKS; ++l) found_link[l] += o.found[l];
    }
    const double P = panels;
    std::string text = PANEL_HEADER;
    text += format("%s,%d,%d,%d,%d,%.3f,%.3f,%.3f,%.4f,%.4f,%.4f,%.4f,%.4f", v.key, PANEL_N, panels,
                   PANEL_REPLICATES, v.given_driver ? PANEL_CONDITION_LAGS : 0, discoveries / P,
                   false_discoveries / P, common / P, fdp / P, any_false / P, fdp_strict / P, any_false_strict / P,
                   found / P);
    for (int l = 0; l < PANEL_LINKS; ++l) text += format(",%.4f", found_link[l] / P);
    text += "\n";
    return write_whole(cell_path(out, v.key, PANEL_N), text);
}

std::vector<std::string> split(const std::string &text, char by = ',') {
    std::vector<std::string> parts;
    std::string item;
    for (char c : text + by) {
        if (c == by) {
            parts.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    return parts;
}

// The file's lines after its header; none when it is missing.
std::vector<std::string> rows_of(const std::string &path) {
    std::vector<std::string> rows;
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return rows;
    char line[4096];
    bool header = true;
    while (std::fgets(line, sizeof line, f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (!header && !s.empty()) rows.push_back(s);
        header = false;
    }
    std::fclose(f);
    return rows;
}

// "rate (se)" of a cell line's 0.05 columns, "" when it has no test.
std::string rate_text(const std::vector<std::string> &c) {
    if (c.size() < 8 || c[4] == "0") return "";
    return c[6] + " (" + c[7] + ")";
}

// The report: every cell's lines in conditions.csv, and in conditions.md a
// table per variant with a row per n (the five lags of X -> Y, then both
// directions together), then the panels.
void write_report(const std::string &out, const std::vector<variant> &variants, const std::vector<int> &sizes) {
    if (std::FILE *all = std::fopen((out + "/conditions.csv").c_str(), "w")) {
        std::fputs(CELL_HEADER, all);
        for (const variant &v : variants)
            for (int n : sizes)
                for (const std::string &row : rows_of(cell_path(out, v.key, n))) std::fprintf(all, "%s\n", row.c_str());
        std::fclose(all);
    }
    if (std::FILE *all = std::fopen((out + "/conditions_panels.csv").c_str(), "w")) {
        std::fputs(PANEL_HEADER, all);
        for (const panel_variant &v : PANELS)
            for (const std::string &row : rows_of(cell_path(out, v.key, PANEL_N)))
                std::fprintf(all, "%s\n", row.c_str());
        std::fclose(all);
    }
    std::FILE *f = std::fopen((out + "/conditions.md").c_str(), "w");
    if (!f) return;
    std::fputs("# The conditional tests: figures\n\nMade by `validation/run_conditions.sh` from the cell files in "
               "`cells/`. Rejection rates at 0.05 with their Monte Carlo standard errors in parentheses: a lag's "
               "binomial error sqrt(p (1 - p) / R), a direction's five lags together clustered by replication. "
               "Every scan has the tool's defaults (99 replicates, lags up to 5, epsilon 1) and the default null; "
               "K is `condition_lags`. X -> Y: lags -5..-1; Y -> X: lags 1..5; both: all ten; a rate counts the lags "
               "with a p-value. \"no p-value\": lags that lacked one in some replications (lag: how many), where "
               "too few pairs of delay vectors are close in so many dimensions. \"not run\": no cell.\n",
               f);
    std::string group;
    for (const variant &v : variants) {
        if (group != v.group) {
            group = v.group;
            std::fprintf(f, "\n## (%s)\n", v.group.c_str());
        }
        std::fprintf(f, "\n### %s\n\n| n | replications | lag -1 | lag -2 | lag -3 | lag -4 | lag -5 | X -> Y | "
                        "Y -> X | both | lag 1 | lag 2 | no p-value |\n|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n",
                     v.title.c_str());
        for (int n : sizes) {
            const std::vector<std::string> rows = rows_of(cell_path(out, v.key, n));
            if (rows.empty()) {
                if (std::find(SIZES.begin(), SIZES.end(), n) != SIZES.end())
                    std::fprintf(f, "| %d | not run | | | | | | | | | | | |\n", n);
                continue;
            }
            std::string lag[LAG_SLOTS], xy, yx, both, count, missing;
            for (const std::string &row : rows) {
                const std::vector<std::string> c = split(row);
                if (c.size() < 11) continue;
                if (c[2] == "x_to_y") xy = rate_text(c);
                if (c[2] == "y_to_x") yx = rate_text(c);
                if (c[2] == "both") both = rate_text(c);
                if (c[2].rfind("lag ", 0) == 0) {
                    const int l = std::atoi(c[2].c_str() + 4);
                    if (l >= -LAGS && l <= LAGS) lag[l + LAGS] = rate_text(c);
                    if (l == -1) count = c[3];
                    const int lacking = std::atoi(c[3].c_str()) - std::atoi(c[4].c_str());
                    if (lacking > 0)
                        missing += (missing.empty() ? "" : ", ") + c[2].substr(4) + ": " + std::to_string(lacking);
                }
            }
            std::fprintf(f, "| %d | %s |", n, count.c_str());
            for (int l = -1; l >= -LAGS; --l) std::fprintf(f, " %s |", lag[l + LAGS].c_str());
            std::fprintf(f, " %s | %s | %s | %s | %s | %s |\n", xy.c_str(), yx.c_str(), both.c_str(),
                         lag[1 + LAGS].c_str(), lag[2 + LAGS].c_str(), missing.c_str());
        }
    }
    std::fputs("\n## (k) panel\n\nThe extended study's panel (100 panels of ten series, n = 1000, the same series and "
               "seeds as its k-999): all 45 pairs, Benjamini-Hochberg at 0.05 over every tested lag of a panel. "
               "Given S7: every pair without S7 is tested given S7 with K = 2 (S8 and S9 take S7 at lags 1 and 2). "
               "False discoveries leave out those between S8 and S9 (as the extended study counts them); \"S8/S9 "
               "false\": the same with them counted as false.\n\n"
               "| variant | panels | discoveries | false discoveries | S8/S9 discoveries | FDP | panels with a false "
               "discovery | FDP, S8/S9 false | panels with a false discovery, S8/S9 false | links found | S1->S2 | "
               "S3->S4 | S5->S6 | S7->S8 | S7->S9 |\n|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
               "---:|---:|\n",
               f);
    for (const panel_variant &v : PANELS) {
        const std::vector<std::string> rows = rows_of(cell_path(out, v.key, PANEL_N));
        if (rows.empty()) {
            std::fprintf(f, "| %s | not run | | | | | | | | | | | | | |\n", v.title);
            continue;
        }
        const std::vector<std::string> c = split(rows[0]);
        if (c.size() < 18) continue;
        std::fprintf(f, "| %s | %s |", v.title, c[2].c_str());
        for (int i = 5; i < 18; ++i) std::fprintf(f, " %s |", c[i].c_str());
        std::fputc('\n', f);
    }
    std::fclose(f);
}

int fail(const std::string &message) {
    std::fprintf(stderr, "npgc_study_conditions: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    int workers = available_cpus(), replications = STUDY_REPLICATIONS, panels = PANEL_COUNT;
    std::string out = ".";
    std::vector<std::string> only;
    std::vector<int> sizes = SIZES;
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
            only = split(value);
        } else if (arg == "--replications") {
            replications = panels = std::atoi(value.c_str());
            if (replications < 1) return fail("--replications wants a positive integer");
        } else if (arg == "--sizes") {
            sizes.clear();
            for (const std::string &s : split(value)) {
                const int n = std::atoi(s.c_str());
                if (n < 30 || n > SERIES_LENGTH_MAX) return fail("--sizes wants lengths from 30 to the tool's most");
                sizes.push_back(n);
            }
        } else {
            return fail("unknown option " + arg);
        }
    }
    const std::vector<variant> variants = all_variants();
    const std::string cells = out + "/cells";
    std::error_code made;
    std::filesystem::create_directories(cells, made);
    if (made) return fail("cannot make " + cells + ": " + made.message());
    auto chosen = [&](const std::string &key) {
        return only.empty() || std::find(only.begin(), only.end(), key) != only.end();
    };
    // The report's lengths: the study's, the longer ones, and any other given.
    std::vector<int> report_sizes = SIZES;
    report_sizes.insert(report_sizes.end(), LONGER_SIZES.begin(), LONGER_SIZES.end());
    for (int n : sizes)
        if (std::find(report_sizes.begin(), report_sizes.end(), n) == report_sizes.end()) report_sizes.push_back(n);
    std::sort(report_sizes.begin(), report_sizes.end());
    if (!report_only) {
        // Length by length, so that the short cells of every variant come first.
        for (int n : sizes)
            for (const variant &v : variants) {
                if (!chosen(v.key) || exists(cell_path(out, v.key, n))) continue;
                const auto start = std::chrono::steady_clock::now();
                if (!run_cell(v, n, replications, workers, out)) return fail("cell " + v.key + " failed");
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                std::fprintf(stderr, "%s, n = %d: %.1f s\n", v.key.c_str(), n, took.count());
                write_report(out, variants, report_sizes);
            }
        for (const panel_variant &v : PANELS) {
            if (!chosen(v.key) || exists(cell_path(out, v.key, PANEL_N))) continue;
            const auto start = std::chrono::steady_clock::now();
            if (!run_panels(v, panels, workers, out)) return fail(std::string("panels ") + v.key + " failed");
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            std::fprintf(stderr, "%s: %.1f s\n", v.key, took.count());
        }
    }
    write_report(out, variants, report_sizes);
    return 0;
}
