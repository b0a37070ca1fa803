// npgc_study_more: the extended study, on the data studies bring. Each
// variant (a design with its settings) runs 500 replications at each of its
// lengths; each (variant, n, null) is one cell, written to its own file as
// soon as it finishes, so a run that stops resumes where it stopped. The
// reports (extended.md for the first variants under the default null,
// nulls.md for the two nulls' part) are made from the cell files that exist.
//
//   npgc_study_more [--workers W] [--out DIR] [--only KEY,KEY,...]
//                   [--null source|residual] [--replications R]
//                   [--sizes 200,500] [--report-only]
//
// --null picks the null of the cells to run (default source); under
// residual only the variants of the two nulls' part run, unless --only
// names others. --replications and --sizes replace every variant's own (for
// trials; the panel keeps n = 1000 and takes --replications as its panel
// count).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "more_designs.h"
#include "npgc/npgc.h"
#include "null_study.h"
#include "replicate.h"
#include "report.h"

using namespace npgc;

namespace {

// Also the offset that turns a lag into an array index, so a variant's max_lag must not be above
// it: run_one writes p[lag + LAGS] without a bounds check.
constexpr int LAGS = 5;  // the tool's default max_lag, which every variant keeps but the long ones
// One slot per lag from -LAGS to LAGS, with lag 0 in the middle: lag -5 is slot 0, lag -1 slot 4,
// lag 0 slot 5, lag 1 slot 6 and lag 5 slot 10. Slot 0 therefore does not mean lag 0, and loops
// over slots must skip the middle one themselves.
constexpr int LAG_SLOTS = 2 * LAGS + 1;
// The text at the head of extended.md spells this number out again, so a change here has to be
// made there too. The comparison in run_warnings is strict: a statistic equal to the limit does
// not warn.
constexpr double KPSS_LIMIT = 0.739;

enum class series_change { none, diff, log_diff };

// One row of the study plan. The rows are built by position (key, group, title, design, first,
// rho), so a new field belongs after rho; put earlier, it would shift the values of the calls in
// all_variants. Fields past rho are set by name on a local before it is added.
struct variant {
    // Goes into the seeds of the series and of the scans as well as into the file names. Renaming
    // a key therefore leaves its finished cells behind and draws other data, and two variants
    // sharing a key would share cell files. It must not hold a comma, since the cell files are
    // split at commas without quoting.
    std::string key;    // file name and seed key
    // write_report starts a heading whenever this differs from the variant before, so variants of
    // one group that it reports have to stand next to each other. write_nulls_report picks its
    // tables by the names grid, grid-long, asymmetric and signs.
    std::string group;  // the design letter of the report
    std::string title;
    more_design design;
    design_id first = DESIGN_INDEPENDENT_AR;  // for MORE_FIRST_STUDY
    double rho = 0.0;
    double epsilon = 1.0;
    int replicates = 99;
    int stop_after = 0;
    series_change change = series_change::none;
    std::vector<int> sizes = {200, 500, 2000, 5000};
    more_coefficients a = {};
    // Lags -max_lag..max_lag; LAGS but for the longest series, which scan
    // lags -1..1 only (lag 1's statistic and null do not depend on the
    // lags scanned with it; only the draws that its replicates take do).
    int max_lag = LAGS;
    // Part of the two nulls' study: run under both nulls (by default), and
    // its cells keep a line per replication (null_study.h). Those of the
    // first variants that are part of it keep their cells; their lines are
    // made by running such a cell again, which gives the same cell file.
    bool nulls = false;
    // Made for the two nulls' study (reported in nulls.md only).
    bool new_in_nulls = false;
};

// The grid of design (e)'s AR coefficient a (both series) and shock
// correlation rho in the two nulls' study.
constexpr double GRID_A[] = {0.3, 0.45, 0.6, 0.7, 0.8, 0.9, 0.97};
// Rows and columns of the grid's tables in nulls.md, and the a_index and rho_index of
// nulls_heat.csv. Adding a value in the middle shifts the indices after it.
constexpr double GRID_RHO[] = {0.0, 0.2, 0.35, 0.5, 0.65, 0.8};
constexpr int GRID_A_COUNT = sizeof GRID_A / sizeof GRID_A[0];
constexpr int GRID_RHO_COUNT = sizeof GRID_RHO / sizeof GRID_RHO[0];
// The grid's longest series, scanned at lags -1..1 only (the dearest cells:
// a replicate's work grows as n^2): every cell at n = 12000, and at the
// tool's most, 32767, the cells near the edge of the default null's zone at
// n = 12000 (a, rho).
constexpr int LONG_N = 12000, LONGEST_N = SERIES_LENGTH_MAX;
// Pairs of (a, rho), compared with the grid by exact equality. That works because both tables
// spell the numbers as the same literals; a pair that is not on the grid would simply never match
// and add no cell.
constexpr double LONGEST_CELLS[][2] = {{0.45, 0.5}, {0.45, 0.65}, {0.45, 0.8}, {0.6, 0.35}, {0.7, 0.2},
                                       {0.7, 0.35}, {0.8, 0.2},   {0.9, 0.0},  {0.97, 0.0}};
bool at_longest(double a, double rho) {
    for (const auto &cell : LONGEST_CELLS)
        if (cell[0] == a && cell[1] == rho) return true;
    return false;
}

// Shortest form for keys and titles: %g drops trailing zeros, so 0.30 gives "0.3", 0.0 gives "0"
// and -0.8 gives "-0.8". File names and seeds depend on this text, so another format would make
// finished cells unreachable.
std::string number_text(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

// Builds the whole plan in the order in which it is run and reported. The first variants come
// first, then some of them are marked for the two nulls' study, then the variants made for that
// study are added. The marking loop only sees what was pushed before it.
std::vector<variant> all_variants() {
    std::vector<variant> v;
    const std::vector<int> up_to_2000 = {200, 500, 2000};
    // Takes a copy, so a variant must be complete before it is added; changing the local
    // afterwards has no effect on the list.
    auto add = [&](variant x) { v.push_back(x); };
    add({"e-rho0.5", "e", "(e) correlated shocks, rho 0.5", MORE_CORRELATED, DESIGN_INDEPENDENT_AR, 0.5});
    add({"e-rho0.8", "e", "(e) correlated shocks, rho 0.8", MORE_CORRELATED, DESIGN_INDEPENDENT_AR, 0.8});
    add({"f-rho0", "f", "(f) X -> Y, rho 0", MORE_CORRELATED_CAUSAL, DESIGN_INDEPENDENT_AR, 0.0});
    add({"f-rho0.5", "f", "(f) X -> Y, rho 0.5", MORE_CORRELATED_CAUSAL, DESIGN_INDEPENDENT_AR, 0.5});
    add({"f-rho0.8", "f", "(f) X -> Y, rho 0.8", MORE_CORRELATED_CAUSAL, DESIGN_INDEPENDENT_AR, 0.8});
    add({"g", "g", "(g) volatility spillover, Y -> X in variance", MORE_SPILLOVER});
    add({"h-walks", "h", "(h) random walks, raw", MORE_RANDOM_WALKS});
    variant diffed{"h-walks-diff", "h", "(h) random walks, --transform diff", MORE_RANDOM_WALKS};
    diffed.change = series_change::diff;
    add(diffed);
    add({"h-geometric", "h", "(h) geometric random walks, raw", MORE_GEOMETRIC_WALKS});
    variant logged{"h-geometric-log-diff", "h", "(h) geometric random walks, --transform log-diff",
                   MORE_GEOMETRIC_WALKS};
    logged.change = series_change::log_diff;
    add(logged);
    add({"h-ar0.9", "h", "(h) independent AR(1) 0.9: false alarms of the warning", MORE_PERSISTENT_AR});
    // The first study's designs again, for the warning's rate and as
    // epsilon 1.0 of (i).
    add({"a", "i", "(a) independent AR(1), epsilon 1", MORE_FIRST_STUDY, DESIGN_INDEPENDENT_AR});
    add({"c", "i", "(c) nonlinear, epsilon 1", MORE_FIRST_STUDY, DESIGN_NONLINEAR});
    add({"d", "i", "(d) independent GARCH, epsilon 1", MORE_FIRST_STUDY, DESIGN_GARCH});
    // Each pass adds four variants, so epsilon 0.5 and 1.5 give eight. Each has its own key and
    // thus its own seed input: a-eps0.5 is not set up to rerun the series of a, and the comparison
    // across epsilon is between separate sets of replications.
    for (double eps : {0.5, 1.5}) {
        const bool low = eps < 1.0;
        variant a{low ? "a-eps0.5" : "a-eps1.5", "i", low ? "(a), epsilon 0.5" : "(a), epsilon 1.5",
                  MORE_FIRST_STUDY, DESIGN_INDEPENDENT_AR};
        variant c{low ? "c-eps0.5" : "c-eps1.5", "i", low ? "(c), epsilon 0.5" : "(c), epsilon 1.5",
                  MORE_FIRST_STUDY, DESIGN_NONLINEAR};
        variant d{low ? "d-eps0.5" : "d-eps1.5", "i", low ? "(d), epsilon 0.5" : "(d), epsilon 1.5",
                  MORE_FIRST_STUDY, DESIGN_GARCH};
        variant e{low ? "e-rho0.8-eps0.5" : "e-rho0.8-eps1.5", "i",
                  low ? "(e) rho 0.8, epsilon 0.5" : "(e) rho 0.8, epsilon 1.5", MORE_CORRELATED,
                  DESIGN_INDEPENDENT_AR, 0.8};
        // The loop goes over pointers to the four locals, so that epsilon is written into the
        // objects themselves before add copies them.
        for (variant *x : {&a, &c, &d, &e}) {
            x->epsilon = eps;
            add(*x);
        }
    }
    // Three variants for each of the two designs, differing in replicates and stop_after only. r99
    // keeps the default of 99 replicates but still has its own key, so it is a cell apart from
    // variant a or c.
    for (design_id d : {DESIGN_INDEPENDENT_AR, DESIGN_NONLINEAR}) {
        const bool a = d == DESIGN_INDEPENDENT_AR;
        variant r99{a ? "j-a-99" : "j-c-99", "j", a ? "(a), 99 replicates" : "(c), 99 replicates",
                    MORE_FIRST_STUDY, d};
        variant r999{a ? "j-a-999" : "j-c-999", "j", a ? "(a), 999 replicates" : "(c), 999 replicates",
                     MORE_FIRST_STUDY, d};
        variant seq{a ? "j-a-999-stop10" : "j-c-999-stop10", "j",
                    a ? "(a), 999 replicates, stop_after 10" : "(c), 999 replicates, stop_after 10",
                    MORE_FIRST_STUDY, d};
        r999.replicates = seq.replicates = 999;
        seq.stop_after = 10;
        for (variant *x : {&r99, &r999, &seq}) {
            x->sizes = up_to_2000;
            add(*x);
        }
    }
    // Marks by exact key: "a" does not match "a-eps0.5" or "j-a-99". A key misspelled here is not
    // reported; its variant would just stay out of the residual runs and keep no lines per
    // replication.
    for (variant &x : v)
        for (const char *key : {"f-rho0", "f-rho0.5", "f-rho0.8", "g", "h-walks", "h-walks-diff", "h-geometric",
                                "h-geometric-log-diff", "h-ar0.9", "a", "c", "d"})
            if (x.key == key) x.nulls = true;
    // Sets both flags: nulls makes the cells keep lines per replication and run under the residual
    // null by default, new_in_nulls keeps them out of extended.md and extended.csv.
    auto add_new = [&](variant x) {
        x.nulls = x.new_in_nulls = true;
        v.push_back(x);
    };
    // The grid of persistence and shock correlation.
    for (double a : GRID_A)
        for (double rho : GRID_RHO) {
            // For a 0.9 and rho 0.5 the key is "e-a0.9-rho0.5". The long grid below adds "-lags1"
            // to the same text, which keeps its files and seeds apart from these.
            variant x{"e-a" + number_text(a) + "-rho" + number_text(rho), "grid",
                      "(e) a " + number_text(a) + ", rho " + number_text(rho), MORE_CORRELATED,
                      DESIGN_INDEPENDENT_AR, rho};
            x.a = {a, a};
            add_new(x);
        }
    // The same grid on the longest series, lags -1..1 only.
    for (double a : GRID_A)
        for (double rho : GRID_RHO) {
            variant x{"e-a" + number_text(a) + "-rho" + number_text(rho) + "-lags1", "grid-long",
                      "(e) a " + number_text(a) + ", rho " + number_text(rho) + ", lags up to 1", MORE_CORRELATED,
                      DESIGN_INDEPENDENT_AR, rho};
            x.a = {a, a};
            x.max_lag = 1;
            // Replaces the default lengths instead of adding to them, so a pair (a, rho) has its
            // short lengths under group grid and its long ones under grid-long. grid_variant in
            // the report relies on this to find one variant per length.
            x.sizes = {LONG_N};
            if (at_longest(a, rho)) x.sizes.push_back(LONGEST_N);
            add_new(x);
        }
    // X persistent, Y less so.
    struct pair_of {
        double a_first, a_second, rho;
    };
    for (pair_of c : {pair_of{0.9, 0.3, 0.8}, pair_of{0.9, 0.3, 0.5}, pair_of{0.9, 0.0, 0.8}, pair_of{0.9, 0.0, 0.5},
                      pair_of{0.9, 0.6, 0.8}, pair_of{0.9, 0.6, 0.5}, pair_of{0.97, 0.3, 0.8},
                      pair_of{0.97, 0.3, 0.5}, pair_of{0.8, 0.0, 0.8}, pair_of{0.8, 0.0, 0.5},
                      pair_of{0.7, 0.0, 0.8}, pair_of{0.7, 0.0, 0.5}, pair_of{0.6, 0.0, 0.8},
                      pair_of{0.6, 0.0, 0.5}}) {
        // Both coefficients go into the key, as in "e-a0.9-0.3-rho0.8" for X 0.9 and Y 0.3, so it
        // cannot collide with the grid's "e-a0.9-rho0.8".
        variant x{"e-a" + number_text(c.a_first) + "-" + number_text(c.a_second) + "-rho" + number_text(c.rho),
                  "asymmetric",
                  "(e) X a " + number_text(c.a_first) + ", Y a " + number_text(c.a_second) + ", rho " +
                      number_text(c.rho),
                  MORE_CORRELATED, DESIGN_INDEPENDENT_AR, c.rho};
        x.a = {c.a_first, c.a_second};
        add_new(x);
    }
    // Signs: a negative shock correlation, and negative coefficients.
    for (pair_of c : {pair_of{0.9, 0.9, -0.8}, pair_of{-0.9, -0.9, 0.8}}) {
        // Only a_first is in the key, which is enough because both pairs have equal coefficients;
        // a pair with unequal ones would need the second in its key too. The keys here are
        // "e-a0.9-rho-0.8" and "e-a-0.9-rho0.8", where the place of the minus sign tells them
        // apart.
        variant x{"e-a" + number_text(c.a_first) + "-rho" + number_text(c.rho), "signs",
                  "(e) a " + number_text(c.a_first) + ", rho " + number_text(c.rho), MORE_CORRELATED,
                  DESIGN_INDEPENDENT_AR, c.rho};
        x.a = {c.a_first, c.a_second};
        x.sizes = {500, 2000};
        add_new(x);
    }
    add_new({"b", "i", "(b) linear causality X -> Y, epsilon 1", MORE_FIRST_STUDY, DESIGN_LINEAR});
    add_new({"d-pair-rho0.5", "d", "(d) GARCH pair, shocks correlated 0.5", MORE_CORRELATED_GARCH,
             DESIGN_INDEPENDENT_AR, 0.5});
    for (double a : {0.3, 0.9}) {
        variant x{"sq-a" + number_text(a), "squared",
                  "squared same-time link, Y += 0.5 (u^2 - 1), a " + number_text(a), MORE_SQUARED_LINK};
        x.a = {a, a};
        add_new(x);
    }
    return v;
}

// Panels are not variants: they have one length, go through run_panels and write a cell file with
// other columns, so their files must be read with the positions of that header and not with those
// of run_cell.
struct panel_variant {
    const char *key;
    const char *title;
    int replicates;
    int stop_after;
};

const panel_variant PANELS[] = {
    {"k-999", "(k) panel, 999 replicates", 999, 0},
    {"k-9999-stop10", "(k) panel, 9999 replicates, stop_after 10", 9999, 10},
};
constexpr int PANEL_N = 1000;
constexpr int PANEL_COUNT = 100;

// The library's newer options, in one place.
npgc::transform transform_of(const variant &v) {
    // A change that is neither diff nor log_diff falls through to none, so a new value of
    // series_change needs a branch here or it would run on the raw series.
    return v.change == series_change::diff       ? npgc::transform::diff
           : v.change == series_change::log_diff ? npgc::transform::log_diff
                                                 : npgc::transform::none;
}
void set_newer_options(const variant &v, options *o) {
    o->transform = transform_of(v);
    o->stop_after = v.stop_after;
}
// The KPSS statistics of the series as the variant tests them, as a scan
// reports them: a scan of one replicate at lag 1 is the cheapest that does.
bool kpss_of_tested(const variant &v, const std::vector<double> &x, const std::vector<double> &y, double *kx,
                    double *ky) {
    options o;
    // One thread for the same reason as in options_of: run_warnings already spreads the
    // replications over its workers. The p-value of this scan is thrown away, so the fixed seed 0
    // does no harm. The transform is the one option that must agree with the variant's real scan.
    o.threads = 1;
    o.replicates = 1;
    o.max_lag = 1;
    o.transform = transform_of(v);
    try {
        const result r = scan(x, y, 0, o);
        *kx = r.kpss_first;
        *ky = r.kpss_second;
        return true;
    } catch (const error &e) {
        std::fprintf(stderr, "%s: %s\n", v.key.c_str(), e.what());
        return false;
    }
}
void set_panel_options(const panel_variant &v, options *o) { o->stop_after = v.stop_after; }
std::vector<double> benjamini_hochberg(const std::vector<double> &p) {
    return adjust_p_values(p, adjustment::benjamini_hochberg);
}

// The options of a variant's scans: one thread each, since the study spreads
// replications over the CPUs.
options options_of(const variant &v, null_model null) {
    // Whatever is not set here keeps the library's default. Everything that makes one variant's
    // scan differ from another's has to pass through this function; the data come from
    // simulate_more and the seeds from run_one.
    options o;
    o.threads = 1;
    o.epsilon = v.epsilon;
    o.replicates = v.replicates;
    o.null = null;
    o.max_lag = v.max_lag;
    set_newer_options(v, &o);
    return o;
}

// What one replication leaves: its p-values, the replicates its lags used
// and the series' figures as the scan reports them.
struct replication {
    // Left unset until the scan has returned, so it must not be read when failed is true; run_cell
    // gives up on a failed replication before it looks at any p-value. After a good scan, NaN
    // marks a lag that was not scanned or has no p-value.
    double p[LAG_SLOTS];
    long long used = 0;  // over the lags with a statistic
    int used_lags = 0;
    bool failed = false;
    double autocorrelation_first = NAN, autocorrelation_second = NAN, correlation = NAN;
};

// Decides whether rejections at a lag count as power or as size. A negative lag has the first
// series as the cause, so X -> Y makes lags -5..-1 power and leaves 1..5 as size. Only the sign of
// the lag matters, and with no causal direction every lag is a size lag.
bool is_power(const variant &v, int lag) {
    const causal_direction d = more_direction(v.design, v.first);
    return (lag < 0 && d == CAUSAL_FIRST_TO_SECOND) || (lag > 0 && d == CAUSAL_SECOND_TO_FIRST);
}

// Simulates and scans one replication. The result depends on the arguments alone, not on which
// worker runs it or when, so the number of workers does not change a cell. It writes to *out and
// nothing else that is shared.
void run_one(const variant &v, null_model null, int n, int r, replication *out) {
    std::vector<double> x(n), y(n);
    // The null is not part of either seed, so the source and the residual cell of a variant scan
    // the same series with the same tool seed. write_nulls_report counts on this when it takes the
    // estimates from the residual cell's rows.
    simulate_more(v.design, v.rho, v.first, n, more_series_seed(v.key.c_str(), n, r), x.data(), y.data(), v.a);
    try {
        const result res = scan(x, y, more_tool_seed(v.key.c_str(), n, r), options_of(v, null));
        out->autocorrelation_first = res.autocorrelation_first;
        out->autocorrelation_second = res.autocorrelation_second;
        out->correlation = res.correlation;
        // Fills every slot first because a scan with max_lag 1 returns lags -1..1 only: slots 4 to
        // 6 are then overwritten and 0..3 and 7..10 stay NaN, which the tallies skip.
        for (double &p : out->p) p = NAN;
        for (const lag_result &one : res.lags) out->p[one.lag + LAGS] = one.p_value;
        for (const lag_result &one : res.lags)
            if (one.lag != 0 && !std::isnan(one.statistic)) {
                // Lag 0 is left out, as it is in the cell's rows. Sum and count are kept apart so
                // that run_cell can take the mean over all lags of all replications, weighting
                // every lag equally.
                out->used += one.replicates_used;
                ++out->used_lags;
            }
    } catch (const error &e) {
        std::fprintf(stderr, "%s, n = %d, replication %d: %s\n", v.key.c_str(), n, r, e.what());
        out->failed = true;
    }
}

// Calls work(i) once for each i in 0..count-1 and returns when all are finished. Order is not
// fixed, so work must write to a place of its own for each i. It should also record failures
// there: an exception that leaves a started thread ends the whole program.
template <class Work>
void on_workers(int count, int workers, Work work) {
    std::atomic<int> next{0};
    auto loop = [&] {
        // fetch_add hands each index to exactly one worker, and a worker that gets a long task
        // does not hold up the others. Every worker stops at its first index at or past count, so
        // the counter ends above count.
        for (int i; (i = next.fetch_add(1)) < count;) work(i);
    };
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread is a worker as well: 4 workers and 500 tasks start 3
    // threads. With fewer tasks than workers only as many as there are tasks take part.
    for (int w = 1; w < std::min(workers, count); ++w) threads.emplace_back(loop);
    loop();
    // The joins are what make the results readable: after them every slot written by a worker is
    // visible to the caller.
    for (auto &t : threads) t.join();
}

// A cell's files: KEY_nN.csv under the default null (the first cells'
// names), KEY_nN.residual.csv under the residual null; the lines per
// replication in KEY_nN[.residual].replications.csv.
std::string cell_path(const std::string &out, const std::string &key, int n,
                      null_model null = null_model::source) {
    return out + "/cells/" + key + "_n" + std::to_string(n) +
           (null == null_model::source ? "" : std::string(".") + null_name(null)) + ".csv";
}
std::string replications_path(const std::string &out, const std::string &key, int n, null_model null) {
    return out + "/cells/" + key + "_n" + std::to_string(n) +
           (null == null_model::source ? "" : std::string(".") + null_name(null)) + ".replications.csv";
}

// Tells only whether the file can be opened for reading; its content is not looked at. Resuming
// rests on this, so a file may get its final name only when it is complete.
bool exists(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (f) std::fclose(f);
    return f != nullptr;
}

// Writes the lines per replication of a variant of the two nulls' study.
bool write_replications(const variant &v, int n, null_model null, const std::vector<replication> &reps,
                        const std::string &out) {
    std::vector<replication_row> rows;
    for (std::size_t r = 0; r < reps.size(); ++r) {
        const replication &one = reps[r];
        replication_row row;
        row.r = static_cast<int>(r);
        row.autocorrelation_first = one.autocorrelation_first;
        row.autocorrelation_second = one.autocorrelation_second;
        row.correlation = one.correlation;
        row.p_minus1 = one.p[LAGS - 1];
        row.p_plus1 = one.p[LAGS + 1];
        for (int l = 0; l < LAG_SLOTS; ++l) {
            const int lag = l - LAGS;
            // A lag without a p-value counts neither as defined nor as rejected, so rates taken
            // from these rows have the tests that exist as their denominator.
            if (lag == 0 || std::isnan(one.p[l])) continue;
            const bool rejected = one.p[l] <= 0.05;
            if (lag < 0) {
                ++row.defined_negative;
                // A bool adds as 0 or 1. With p-values 0.01, 0.05 and 0.20 at three negative lags
                // this gives rejected_negative 2 and defined_negative 3, since a p-value equal to
                // the level rejects.
                row.rejected_negative += rejected;
            } else {
                ++row.defined_positive;
                row.rejected_positive += rejected;
            }
        }
        rows.push_back(row);
    }
    const std::string path = replications_path(out, v.key, n, null), partial = path + ".partial";
    std::FILE *f = std::fopen(partial.c_str(), "w");
    if (!f) return false;
    write_replication_rows(f, rows);
    // fclose flushes what is still buffered, so a full disk may show only here. Returning before
    // the rename leaves a .partial file, a name that neither the resume check nor the reports look
    // for, and the next run overwrites it.
    if (std::fclose(f) != 0) return false;
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

// Writes the cell's file: a line per non-zero lag, then the pooled size of
// the lags without causality; every line carries the mean replicates used
// per lag. Written beside and renamed, so a cell file is always whole; a
// variant of the two nulls' study writes its lines per replication first.
bool run_cell(const variant &v, int n, null_model null, int replications, int workers, const std::string &out) {
    std::vector<replication> reps(replications);
    on_workers(replications, workers, [&](int r) { run_one(v, null, n, r, &reps[r]); });
    // One failed replication drops the whole cell instead of shrinking its count. Nothing is
    // written, so the cell is still open for a later run.
    for (const replication &one : reps)
        if (one.failed) return false;
    // Comes before the cell file, and done() in main asks for both. A run stopped between the two
    // writes leaves the cell undone and makes it again from the same seeds.
    if (v.nulls && !write_replications(v, n, null, reps, out)) return false;
    int with_p[LAG_SLOTS] = {}, rej[LAG_SLOTS][LEVEL_COUNT] = {};
    pooled_size_counts pooled;
    long long used = 0, used_lags = 0;
    for (const replication &one : reps) {
        if (one.failed) return false;
        // Counts of this one replication, kept apart from the pooled sums because the lags of a
        // replication share their series and are not independent tests. The clustered error needs
        // sums of squares and products per replication, which totals alone could not give.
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
        // Example without causality: 10 size lags of which 2 reject at a level add 10 to lags, 100
        // to lags_squared, 2 to rejections, 4 to rejections_squared and 20 to
        // rejections_times_lags. In a design with one causal direction a full scan has 5 size lags
        // instead.
        pooled.lags += size_lags;
        pooled.lags_squared += size_lags * size_lags;
        for (int k = 0; k < LEVEL_COUNT; ++k) {
            pooled.rejections[k] += size_rej[k];
            pooled.rejections_squared[k] += size_rej[k] * size_rej[k];
            pooled.rejections_times_lags[k] += size_rej[k] * size_lags;
        }
        used += one.used;
        used_lags += one.used_lags;
    }
    const std::string path = cell_path(out, v.key, n, null), partial = path + ".partial";
    std::FILE *f = std::fopen(partial.c_str(), "w");
    if (!f) return false;
    // NaN when no lag of any replication had a statistic, which avoids a division by zero; it is
    // then printed as text in the last column.
    const double mean_used = used_lags > 0 ? static_cast<double>(used) / used_lags : NAN;
    // The readers take columns by position: 2 is the lag, 3 the role, 5 with_p_value, 6
    // rejections_05, 7 rate_05, 8 se_05 and 12 the mean replicates. The level loops below must
    // fill exactly two groups of three, in the order 0.05 then 0.10, to match this header.
    std::fputs("key,n,lag,role,replications,with_p_value,rejections_05,rate_05,se_05,rejections_10,rate_10,"
               "se_10,mean_replicates_used\n",
               f);
    auto tail = [&] { std::fprintf(f, ",%.2f\n", mean_used); };
    for (int l = 0; l < LAG_SLOTS; ++l) {
        const int lag = l - LAGS;
        // Lags beyond the variant's max_lag were not scanned and get no row; without this test
        // they would appear as lags with zero p-values. A lag that was scanned but lacks p-values
        // keeps its row.
        if (lag == 0 || std::abs(lag) > v.max_lag) continue;
        std::fprintf(f, "%s,%d,%d,%s,%d,%d", v.key.c_str(), n, lag, is_power(v, lag) ? "power" : "size", replications,
                     with_p[l]);
        for (int k = 0; k < LEVEL_COUNT; ++k) {
            const bool power = is_power(v, lag);
            // A size lag gets the error its rate would have if the level were true, a power lag
            // the error at its observed rate. lag_figure in the nulls report uses the observed
            // rate for both, so the two reports can show different errors for the same lag.
            std::fprintf(f, ",%d,%.4f,%.4f", rej[l][k], rejection_rate(rej[l][k], with_p[l]),
                         power ? standard_error(rej[l][k], with_p[l]) : null_standard_error(LEVELS[k], with_p[l]));
        }
        tail();
    }
    // Has the same columns as the lag rows, with the word "pooled" in place of the lag and the
    // number of size tests in place of with_p_value. Readers must test for the word before they
    // convert, since atoi would turn it into lag 0.
    std::fprintf(f, "%s,%d,pooled,size,%d,%lld", v.key.c_str(), n, replications, pooled.lags);
    for (int k = 0; k < LEVEL_COUNT; ++k)
        std::fprintf(f, ",%lld,%.4f,%.4f", pooled.rejections[k], pooled_rate(pooled, k),
                     pooled_standard_error(pooled, k));
    tail();
    if (std::fclose(f) != 0) return false;
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

// The name carries no null: the statistics depend on the series and the transform only, so a run
// under the second null finds the file and does not repeat the pass.
std::string warned_path(const std::string &out, const std::string &key, int n) {
    return out + "/cells/" + key + "_n" + std::to_string(n) + ".warned.csv";
}

// The stationarity warning's rate: the share of replications in which the
// KPSS statistic of the first, the second or either series as tested (after
// the variant's transform) is above the 1% critical value. It depends on the
// series alone, so it is its own cheap pass over the same replications.
bool run_warnings(const variant &v, int n, int replications, int workers, const std::string &out) {
    // int and not bool on purpose: vector<bool> packs its elements into shared words, and workers
    // writing neighbouring replications at the same time would race. With int every element is its
    // own memory location.
    std::vector<int> first(replications), second(replications);
    std::atomic<bool> failed{false};
    on_workers(replications, workers, [&](int r) {
        std::vector<double> x(n), y(n);
        // The same seed arguments as in run_one, so these are the very series that the cell's
        // scans see. The two calls must be changed together, or the warning's rate would describe
        // other data than the cell.
        simulate_more(v.design, v.rho, v.first, n, more_series_seed(v.key.c_str(), n, r), x.data(), y.data(), v.a);
        double kx = 0, ky = 0;
        if (!kpss_of_tested(v, x, y, &kx, &ky)) failed.store(true);
        first[r] = kx > KPSS_LIMIT;
        second[r] = ky > KPSS_LIMIT;
    });
    if (failed.load()) return false;
    int a = 0, b = 0, either = 0;
    for (int r = 0; r < replications; ++r) {
        a += first[r];
        b += second[r];
        // Counts a replication once even if both series warn: with 100 first, 50 second and 30 in
        // both, either is 120, which over 500 replications is 0.2400.
        either += first[r] || second[r];
    }
    const std::string path = warned_path(out, v.key, n), partial = path + ".partial";
    std::FILE *f = std::fopen(partial.c_str(), "w");
    if (!f) return false;
    const double R = replications;
    std::fprintf(f, "key,n,replications,warned_first,warned_second,warned_either\n%s,%d,%d,%.4f,%.4f,%.4f\n",
                 v.key.c_str(), n, replications, a / R, b / R, either / R);
    if (std::fclose(f) != 0) return false;
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

// One panel: all 45 pairs through one scan_many, pair k with seed base + k,
// BH at 0.05 over every tested lag of the panel with a p-value.
struct panel_outcome {
    int discoveries = 0, false_discoveries = 0, common_driver = 0, links_found = 0;
    long long used = 0;
    int used_lags = 0;
    bool failed = false;
};

void run_panel(const panel_variant &v, int panel, scanner *s, panel_outcome *out) {
    // The series lie one after another, PANEL_N values each. The pairs below hold spans into this
    // block, so it must neither be resized nor go away before scan_many has returned.
    std::vector<double> data(static_cast<std::size_t>(PANEL_SERIES) * PANEL_N);
    simulate_panel(PANEL_N, more_series_seed(v.key, PANEL_N, panel), data.data());
    const std::int32_t base = more_tool_seed(v.key, PANEL_N, panel);
    std::vector<pair_input> pairs;
    std::vector<std::pair<int, int>> which;
    for (int a = 0; a < PANEL_SERIES; ++a)
        for (int b = a + 1; b < PANEL_SERIES; ++b) {
            const auto k = static_cast<std::uint32_t>(pairs.size());
            const std::span<const double> first(data.data() + static_cast<long>(a) * PANEL_N, PANEL_N);
            const std::span<const double> second(data.data() + static_cast<long>(b) * PANEL_N, PANEL_N);
            // Added as unsigned so that a large base wraps around instead of overflowing a signed
            // int: base 2147483647 with k = 1 gives -2147483648.
            pairs.push_back({first, second, static_cast<std::int32_t>(static_cast<std::uint32_t>(base) + k)});
            // Series numbers from 1, as panel_link and panel_common_driver_pair are called with
            // them. Entry i belongs to results[i], so it must be pushed in step with pairs.
            which.emplace_back(a + 1, b + 1);
        }
    options o;
    o.replicates = v.replicates;
    set_panel_options(v, &o);
    try {
        const std::vector<result> results = s->scan_many(pairs, o);
        std::vector<double> p;
        struct test {
            int cause, effect;
        };
        std::vector<test> tests;
        for (std::size_t i = 0; i < results.size(); ++i)
            for (const lag_result &one : results[i].lags) {
                if (one.lag == 0) continue;
                // Negative lags: the first series as the cause.
                const int cause = one.lag < 0 ? which[i].first : which[i].second;
                const int effect = one.lag < 0 ? which[i].second : which[i].first;
                // p and tests grow together, one entry for each non-zero lag, so index i of the
                // adjusted values still names its cause and effect. Dropping entries from one of
                // them only would attach discoveries to the wrong pair.
                p.push_back(one.p_value);
                tests.push_back({cause, effect});
                if (!std::isnan(one.statistic)) {
                    out->used += one.replicates_used;
                    ++out->used_lags;
                }
            }
        const std::vector<double> adjusted = benjamini_hochberg(p);
        // One row and column more than there are series because the numbers start at 1; row and
        // column 0 stay unused.
        bool found[PANEL_SERIES + 1][PANEL_SERIES + 1] = {};
        for (std::size_t i = 0; i < p.size(); ++i) {
            // Written as a negated <= so that a NaN is skipped too; a plain > 0.05 would let it
            // through and count it as a discovery.
            if (!(adjusted[i] <= 0.05)) continue;
            const test &t = tests[i];
            ++out->discoveries;
            // Pairs of the common driver are set aside before the test for a true link, so they
            // count as discoveries but not as false ones. run_panels takes them out of the
            // denominator again.
            if (panel_common_driver_pair(t.cause, t.effect))
                ++out->common_driver;
            else if (!panel_link(t.cause, t.effect))
                ++out->false_discoveries;
            if (panel_link(t.cause, t.effect)) found[t.cause][t.effect] = true;
        }
        for (int a = 1; a <= PANEL_SERIES; ++a)
            for (int b = 1; b <= PANEL_SERIES; ++b) out->links_found += found[a][b];
    } catch (const error &e) {
        std::fprintf(stderr, "%s, panel %d: %s\n", v.key, panel, e.what());
        out->failed = true;
    }
}

bool run_panels(const panel_variant &v, int panels, int workers, const std::string &out) {
    std::vector<panel_outcome> outcomes(panels);
    std::atomic<int> next{0};
    auto loop = [&] {
        // One scanner per worker, kept for all the panels that this worker takes, which is why the
        // loop is written out here: on_workers has no place for state that belongs to a worker.
        scanner s(1);
        for (int i; (i = next.fetch_add(1)) < panels;) run_panel(v, i, &s, &outcomes[i]);
    };
    std::vector<std::thread> threads;
    for (int w = 1; w < std::min(workers, panels); ++w) threads.emplace_back(loop);
    loop();
    for (auto &t : threads) t.join();
    double fdp = 0, found = 0, discoveries = 0, common = 0, used = 0, used_lags = 0;
    int any_false = 0;
    for (const panel_outcome &o : outcomes) {
        if (o.failed) return false;
        // Example: 12 discoveries, 2 of them between the common driver's pair and 1 false, give 1
        // / 10 = 0.1. A panel without counted discoveries adds 0, the usual convention for the
        // false discovery proportion. The report's figure is the mean of these per-panel
        // proportions, not a ratio of totals.
        const int counted = o.discoveries - o.common_driver;  // S8/S9 apart
        fdp += counted > 0 ? static_cast<double>(o.false_discoveries) / counted : 0.0;
        found += static_cast<double>(o.links_found) / PANEL_LINKS;
        discoveries += o.discoveries;
        common += o.common_driver;
        // Counts panels, not discoveries: a panel with three false ones adds 1, which makes the
        // share an estimate of the chance of any false discovery.
        any_false += o.false_discoveries > 0;
        used += static_cast<double>(o.used);
        used_lags += o.used_lags;
    }
    const std::string path = cell_path(out, v.key, PANEL_N), partial = path + ".partial";
    std::FILE *f = std::fopen(partial.c_str(), "w");
    if (!f) return false;
    const double P = panels;
    std::fputs("key,n,panels,replicates,stop_after,mean_discoveries,mean_false_discovery_proportion,"
               "share_with_a_false_discovery,share_of_links_found,mean_s8_s9_discoveries,mean_replicates_used\n",
               f);
    std::fprintf(f, "%s,%d,%d,%d,%d,%.3f,%.4f,%.4f,%.4f,%.3f,%.2f\n", v.key, PANEL_N, panels, v.replicates,
                 v.stop_after, discoveries / P, fdp / P, any_false / P, found / P, common / P,
                 used_lags > 0 ? used / used_lags : NAN);
    if (std::fclose(f) != 0) return false;
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

std::vector<std::string> split(const std::string &text) {
    std::vector<std::string> parts;
    std::string item;
    // The added comma ends the last item, so it needs no code after the loop. Empty items are
    // dropped: "a,,c," gives a and c. Cell rows must go through fields() instead, where an empty
    // column keeps its place.
    for (char c : text + ",") {
        if (c == ',') {
            if (!item.empty()) parts.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    return parts;
}

// The file's lines after its header, "" when it is missing.
std::vector<std::string> rows_of(const std::string &path) {
    std::vector<std::string> rows;
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return rows;
    // fgets returns a longer line in pieces, which would come out as several rows, so rows must
    // stay below 4095 characters. The first line read is always taken as the header, whatever it
    // holds.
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

std::vector<std::string> fields(const std::string &row) {
    std::vector<std::string> out;
    std::string item;
    for (char c : row) {
        if (c == ',') {
            out.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    // The last field has no comma after it and is added here, also when it is empty: "a,,b" gives
    // three fields and "a," gives two. Callers check the number of fields before they index.
    out.push_back(item);
    return out;
}

// The report: for each group, a table per variant with a row per n: pooled
// size at 0.05 (standard error), the worst size lag, power at each power lag,
// the warning's rate and the mean replicates used.
void write_report(const std::string &out, const std::vector<variant> &variants) {
    // Every cell's lines in one table, for plots and other readers.
    if (std::FILE *all = std::fopen((out + "/extended.csv").c_str(), "w")) {
        std::fputs("key,n,lag,role,replications,with_p_value,rejections_05,rate_05,se_05,rejections_10,rate_10,"
                   "se_10,mean_replicates_used\n",
                   all);
        // Only the first variants, and only their default-null cells, since cell_path is called
        // without a null. Missing cells give no rows and are passed over.
        for (const variant &v : variants)
            if (!v.new_in_nulls)
                for (int n : v.sizes)
                    for (const std::string &row : rows_of(cell_path(out, v.key, n)))
                        std::fprintf(all, "%s\n", row.c_str());
        std::fclose(all);
    }
    std::FILE *f = std::fopen((out + "/extended.md").c_str(), "w");
    if (!f) return;
    std::fputs("# The extended study: figures\n\nMade by `validation/run_more.sh` from the cell files in "
               "`cells/`. Rates at the 0.05 level; standard errors in parentheses (pooled size: clustered by "
               "replication; a size lag: at the level; power: its own). \"warned\": share of replications in "
               "which the KPSS statistic of either series as tested is above 0.739.\n",
               f);
    std::string group;
    for (const variant &v : variants) {
        if (v.new_in_nulls) continue;
        if (group != v.group) {
            group = v.group;
            std::fprintf(f, "\n## (%s)\n", v.group.c_str());
        }
        std::fprintf(f, "\n### %s\n\n", v.title.c_str());
        // Lags -1 and 1 stand for their whole side, because is_power looks at the sign only. The
        // result decides whether the table has the five power columns, so header, rule and rows
        // all have to test it.
        const bool has_power = is_power(v, -1) || is_power(v, 1);
        std::fputs("| n | pooled size | worst size lag |", f);
        if (has_power) std::fputs(" power lag 1 | power lag 2 | power lag 3 | power lag 4 | power lag 5 |", f);
        std::fputs(" warned | replicates used |\n|---:|---:|---:|", f);
        if (has_power) std::fputs("---:|---:|---:|---:|---:|", f);
        std::fputs("---:|---:|\n", f);
        for (int n : v.sizes) {
            const std::vector<std::string> rows = rows_of(cell_path(out, v.key, n));
            if (rows.empty()) {
                std::fprintf(f, "| %d | not run | |%s | |\n", n, has_power ? " | | | | |" : "");
                continue;
            }
            std::string pooled, worst, power[LAGS], warned, used;
            // Below any rate, so that a lag with rate 0 can still be the worst. A rate that reads
            // as NaN fails the comparison and is passed over; on a tie the first lag in the file,
            // the most negative, stays.
            double worst_rate = -1;
            for (const std::string &row : rows) {
                const std::vector<std::string> c = fields(row);
                if (c.size() < 13) continue;
                if (c[2] == "pooled") {
                    pooled = c[7] + " (" + c[8] + ")";
                    used = c[12];
                    continue;
                }
                const int lag = std::atoi(c[2].c_str());
                if (c[3] == "power") {
                    // Power lags lie on one side of zero only, so the distance from zero is enough
                    // as an index: lag -3 or lag 3 goes to entry 2, the column "power lag 3".
                    power[std::abs(lag) - 1] = c[7] + " (" + c[8] + ")";
                } else if (std::atof(c[7].c_str()) > worst_rate) {
                    worst_rate = std::atof(c[7].c_str());
                    worst = c[7] + " (" + c[8] + ") at " + c[2];
                }
            }
            const std::vector<std::string> w = rows_of(warned_path(out, v.key, n));
            if (!w.empty()) {
                const std::vector<std::string> c = fields(w[0]);
                // Column 5 is warned_either. An older or missing file leaves the entry blank
                // instead of stopping the report.
                if (c.size() >= 6) warned = c[5];
            }
            std::fprintf(f, "| %d | %s | %s |", n, pooled.c_str(), worst.c_str());
            if (has_power)
                for (const std::string &p : power) std::fprintf(f, " %s |", p.c_str());
            std::fprintf(f, " %s | %s |\n", warned.c_str(), used.c_str());
        }
    }
    std::fputs("\n## (k)\n\n| panel variant | panels | mean discoveries | mean FDP | share with a false discovery | "
               "share of links found | mean S8/S9 discoveries | replicates used |\n"
               "|---|---:|---:|---:|---:|---:|---:|---:|\n",
               f);
    for (const panel_variant &v : PANELS) {
        const std::vector<std::string> rows = rows_of(cell_path(out, v.key, PANEL_N));
        if (rows.empty()) {
            std::fprintf(f, "| %s | not run | | | | | | |\n", v.title);
            continue;
        }
        const std::vector<std::string> c = fields(rows[0]);
        if (c.size() < 11) continue;
        std::fprintf(f, "| %s | %s | %s | %s | %s | %s | %s | %s |\n", v.title, c[2].c_str(), c[5].c_str(),
                     c[6].c_str(), c[7].c_str(), c[8].c_str(), c[9].c_str(), c[10].c_str());
    }
    std::fclose(f);
}

// The two nulls' report. A figure is "rate ± 2 se": for one lag the
// binomial error of its rate, for lags taken together the error clustered by
// replication (null_study.h).
std::string plus_minus(const rate_figure &r) {
    // NaN stands for "no tests" and gives an empty table entry. With 25 rejections in 500 tests
    // the rate is 0.05 and its error 0.00975, printed as "0.050 ± 0.019".
    if (std::isnan(r.rate)) return "";
    char text[64];
    std::snprintf(text, sizeof text, "%.3f ± %.3f", r.rate, 2 * r.se);
    return text;
}

struct cell_figures {
    bool present = false;
    std::vector<replication_row> rows;  // empty when the cell has no lines per replication
    // From the cell file: per lag index, tests with a p-value and rejections
    // at 0.05; the pooled size row's rate and clustered standard error.
    int with_p[LAG_SLOTS] = {}, rejected[LAG_SLOTS] = {};
    double pooled = NAN, pooled_se = NAN;
};

// Reads back what run_cell wrote. A missing cell file gives present == false with zero counts and
// NaN rates, which the formatting below turns into empty entries, so callers need not check first
// unless they want to leave the row out.
cell_figures read_cell(const std::string &out, const variant &v, int n, null_model null) {
    cell_figures c;
    const std::vector<std::string> lines = rows_of(cell_path(out, v.key, n, null));
    if (lines.empty()) return c;
    c.present = true;
    for (const std::string &line : lines) {
        const std::vector<std::string> f = fields(line);
        if (f.size() < 13) continue;
        if (f[2] == "pooled") {
            c.pooled = std::atof(f[7].c_str());
            c.pooled_se = std::atof(f[8].c_str());
            continue;
        }
        const int l = std::atoi(f[2].c_str()) + LAGS;
        // Keeps a lag outside -LAGS..LAGS from writing past the arrays.
        if (l < 0 || l >= LAG_SLOTS) continue;
        c.with_p[l] = std::atoi(f[5].c_str());
        c.rejected[l] = std::atoi(f[6].c_str());
    }
    read_replication_rows(replications_path(out, v.key, n, null), &c.rows);
    return c;
}

rate_figure lag_figure(const cell_figures &c, int lag) {
    const int l = lag + LAGS;
    const int tests = c.with_p[l], rej = c.rejected[l];
    // No test gives NaN and not 0, because a rate of 0 would read as a test that held its size.
    // The zero in tests also makes put_csv leave the figure out.
    if (tests == 0) return {NAN, NAN, 0, 0};
    const double p = static_cast<double>(rej) / tests;
    return {p, std::sqrt(p * (1 - p) / tests), tests, rej};
}

// The worst size lag of a cell: the highest rate among the lags without
// causality.
std::string worst_size_lag(const variant &v, const cell_figures &c) {
    rate_figure worst{-1, 0, 0, 0};
    int at = 0;
    for (int lag = -LAGS; lag <= LAGS; ++lag) {
        // Goes over all lags up to LAGS even for a variant scanned at lags -1..1 only; the others
        // have no tests, so their rate is NaN and they drop out below.
        if (lag == 0 || is_power(v, lag)) continue;
        const rate_figure r = lag_figure(c, lag);
        if (!std::isnan(r.rate) && r.rate > worst.rate) {
            worst = r;
            at = lag;
        }
    }
    if (worst.rate < 0) return "";
    return plus_minus(worst) + " at " + std::to_string(at);
}

// Lags of a cell with no p-value in some replication (no null under the
// residual null, or no statistic), as "lag: count".
std::string missing_p(const variant &v, const cell_figures &c, int replications) {
    std::string text;
    // Stops at the variant's own max_lag, so that lags it did not scan are not listed as lacking
    // p-values. With 500 replications and 497 p-values at lag -3 the text is "-3: 3". The count is
    // taken against the caller's replications, so these must be the number that the cells were run
    // with.
    for (int lag = -v.max_lag; lag <= v.max_lag; ++lag) {
        const int l = lag + LAGS;
        if (lag == 0 || c.with_p[l] == replications) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(lag) + ": " + std::to_string(replications - c.with_p[l]);
    }
    return text;
}

const null_model NULLS[] = {null_model::source, null_model::residual};

void write_nulls_report(const std::string &out, const std::vector<variant> &variants, int replications) {
    std::FILE *csv = std::fopen((out + "/nulls.csv").c_str(), "w");
    std::FILE *heat = std::fopen((out + "/nulls_heat.csv").c_str(), "w");
    std::FILE *f = std::fopen((out + "/nulls.md").c_str(), "w");
    // The three files are filled together, so if one cannot be opened the others are closed and no
    // report is made. There is no error code: the cell files hold the results, and the report can
    // be made again.
    if (!csv || !heat || !f) {
        for (std::FILE *x : {csv, heat, f})
            if (x) std::fclose(x);
        return;
    }
    std::fputs("key,group,a_first,a_second,rho,n,null,measure,tests,rejections,rate,se\n", csv);
    std::fputs("null,n,a_index,a,rho_index,rho,rate,se\n", heat);
    auto put_csv = [&](const variant &v, int n, null_model null, const char *measure, const rate_figure &r) {
        // Leaves out figures without tests, so a missing row in nulls.csv means not run or no
        // p-value, and not a rate of 0.
        if (r.tests == 0) return;
        std::fprintf(csv, "%s,%s,%g,%g,%g,%d,%s,%s,%lld,%lld,%.4f,%.4f\n", v.key.c_str(), v.group.c_str(),
                     v.a.first, v.a.second, v.rho, n, null_name(null), measure, r.tests, r.rejections, r.rate, r.se);
    };
    std::fputs("# The two nulls: figures\n\nMade by `validation/run_more.sh` from the cell files in `cells/`. "
               "Rejection rates at 0.05, each with ± two Monte Carlo standard errors: for one lag 2 sqrt(p (1 - p) "
               "/ R); for lags taken together (\"lag ±1\": lags -1 and 1; \"X -> Y\": lags -5..-1; \"Y -> X\": lags "
               "1..5) the error clustered by replication. Every scan has the tool's defaults (99 replicates, lags "
               "up to 5, epsilon 1); the two nulls of a cell share its series and its draws. An empty entry: not "
               "run.\n",
               f);
    // The grid's cell at n: design (e) with lags up to 5, or on the longest
    // series up to 1.
    auto grid_variant = [&](double a, double rho, int n) -> const variant * {
        // Exact comparison of doubles holds because the coefficients were copied from the same
        // GRID arrays that the caller loops over. The length must match too: 2000 finds the group
        // grid and 12000 the group grid-long. A pair not planned at n = 32767 gives nullptr and an
        // empty entry.
        for (const variant &v : variants)
            if ((v.group == "grid" || v.group == "grid-long") && v.a.first == a && v.rho == rho &&
                std::find(v.sizes.begin(), v.sizes.end(), n) != v.sizes.end())
                return &v;
        return nullptr;
    };
    std::vector<int> sizes;
    for (const variant &v : variants)
        if (v.group == "grid" || v.group == "grid-long")
            for (int n : v.sizes)
                if (std::find(sizes.begin(), sizes.end(), n) == sizes.end()) sizes.push_back(n);
    std::fputs("\n## Size by persistence and shock correlation, lag ±1\n\nDesign (e): X = a X[-1] + e1, "
               "Y = a Y[-1] + e2, corr(e1, e2) = rho; no causality either way. At n = 12000 and 32767 the scans "
               "have lags -1..1 only, and n = 32767 is planned for the cells near the edge of the zone only.\n",
               f);
    // A length and null without any cell run gets one line, not an empty map.
    auto any_run = [&](int n, null_model null) {
        for (const variant &v : variants)
            if ((v.group == "grid" || v.group == "grid-long") &&
                std::find(v.sizes.begin(), v.sizes.end(), n) != v.sizes.end() && exists(cell_path(out, v.key, n, null)))
                return true;
        return false;
    };
    for (int n : sizes)
        for (null_model null : NULLS) {
            if (!any_run(n, null)) {
                std::fprintf(f, "\n### n = %d, %s null\n\nNot run.\n", n, null_name(null));
                continue;
            }
            std::fprintf(f, "\n### n = %d, %s null\n\n| a |", n, null_name(null));
            for (double rho : GRID_RHO) std::fprintf(f, " rho = %g |", rho);
            std::fputs("\n|---:|", f);
            for (int j = 0; j < GRID_RHO_COUNT; ++j) std::fputs("---:|", f);
            std::fputc('\n', f);
            for (int i = 0; i < GRID_A_COUNT; ++i) {
                std::fprintf(f, "| %g |", GRID_A[i]);
                for (int j = 0; j < GRID_RHO_COUNT; ++j) {
                    const variant *v = grid_variant(GRID_A[i], GRID_RHO[j], n);
                    // An unplanned or unfinished cell becomes a default cell_figures with no rows,
                    // so its entry comes out empty and nothing goes into nulls_heat.csv.
                    const cell_figures c = v ? read_cell(out, *v, n, null) : cell_figures{};
                    const rate_figure r = both_first_lags_rate(c.rows);
                    std::fprintf(f, " %s |", plus_minus(r).c_str());
                    if (r.tests > 0)
                        std::fprintf(heat, "%s,%d,%d,%g,%d,%g,%.4f,%.4f\n", null_name(null), n, i, GRID_A[i], j,
                                     GRID_RHO[j], r.rate, r.se);
                }
                std::fputc('\n', f);
            }
        }
    // Every cell with lines per replication: lags, directions, the warning.
    std::fputs("\n## Every cell of the correlated-shocks designs\n\nX = a1 X[-1] + e1, Y = a2 Y[-1] + e2, "
               "corr(e1, e2) = rho. \"warned\": the share of replications whose figures (the scan's lag-1 "
               "autocorrelations and same-time correlation) the default null's warning rule "
               "(`source_null_may_mislead`) flags. Cells with lags up to 1 (n = 12000 and 32767) have X -> Y and Y -> X "
               "of lags -1 and 1 alone.\n\n"
               "| a1 | a2 | rho | n | null | lag -1 | lag 1 | lag ±1 | X -> Y | Y -> X | warned |\n"
               "|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|\n",
               f);
    for (const variant &v : variants) {
        if (!(v.group == "grid" || v.group == "grid-long" || v.group == "asymmetric" || v.group == "signs")) continue;
        for (int n : v.sizes)
            for (null_model null : NULLS) {
                const cell_figures c = read_cell(out, v, n, null);
                // Cells not run get no row at all here, unlike the grid above, where a gap has to
                // stay visible to keep the columns in place.
                if (!c.present) continue;
                const rate_figure m1 = first_lag_rate(c.rows, true), p1 = first_lag_rate(c.rows, false),
                                  both = both_first_lags_rate(c.rows), xy = direction_rate(c.rows, true),
                                  yx = direction_rate(c.rows, false);
                const double warned = flagged_share(c.rows, n);
                std::fprintf(f, "| %g | %g | %g | %d | %s | %s | %s | %s | %s | %s | %.3f |\n", v.a.first, v.a.second,
                             v.rho, n, null_name(null), plus_minus(m1).c_str(), plus_minus(p1).c_str(),
                             plus_minus(both).c_str(), plus_minus(xy).c_str(), plus_minus(yx).c_str(), warned);
                put_csv(v, n, null, "lag_minus1", m1);
                put_csv(v, n, null, "lag_1", p1);
                put_csv(v, n, null, "lags_pm1", both);
                put_csv(v, n, null, "x_to_y", xy);
                put_csv(v, n, null, "y_to_x", yx);
            }
    }
    // The warning rule against the estimates it sees.
    std::fputs("\n## The warning rule on the estimates\n\nFor each cell of the default null: its size at lag ±1, "
               "the share of replications the rule flags, the 5%, 50% and 95% quantiles of the larger and of the "
               "smaller of the two absolute lag-1 autocorrelations and of the absolute same-time correlation as the "
               "scan reports them, and the size at lag ±1 over the replications the rule leaves silent.\n\n"
               "| design | n | size lag ±1 (or the lag without causality) | warned | larger abs. autocorrelation | smaller abs. autocorrelation | "
               "abs. correlation | size where silent |\n|---|---:|---:|---:|---|---|---|---:|\n",
               f);
    for (const variant &v : variants) {
        if (!v.nulls) continue;
        for (int n : v.sizes) {
            const cell_figures c = read_cell(out, v, n, null_model::source);
            std::vector<replication_row> rows = c.rows;
            // The estimates and the warning rule do not depend on the null, so either cell's rows
            // can serve for them. The size does depend on it and is taken from c.rows, which stays
            // the source cell's.
            if (rows.empty()) rows = read_cell(out, v, n, null_model::residual).rows;  // the same series
            if (rows.empty()) continue;
            std::vector<double> hi, lo, corr;
            for (const replication_row &r : rows) {
                const double a1 = std::fabs(r.autocorrelation_first), a2 = std::fabs(r.autocorrelation_second);
                hi.push_back(std::max(a1, a2));
                lo.push_back(std::min(a1, a2));
                corr.push_back(std::fabs(r.correlation));
            }
            auto three = [](const std::vector<double> &x) {
                char text[64];
                std::snprintf(text, sizeof text, "%.3f / %.3f / %.3f", quantile(x, 0.05), quantile(x, 0.5),
                              quantile(x, 0.95));
                return std::string(text);
            };
            const double warned = flagged_share(rows, n);
            // The first lags without causality: both, or the one of the
            // direction without it.
            const causal_direction d = more_direction(v.design, v.first);
            auto size_where = [&](auto keep) {
                std::vector<replication_row> kept;
                // Each row is copied so that the causal lag can be blanked without touching
                // c.rows. For X -> Y the p-value of lag -1 becomes NaN, which leaves lag 1 as the
                // size; without this, power would be counted as size.
                for (replication_row r : c.rows) {
                    if (!keep(r)) continue;
                    if (d == CAUSAL_FIRST_TO_SECOND) r.p_minus1 = NAN;
                    if (d == CAUSAL_SECOND_TO_FIRST) r.p_plus1 = NAN;
                    kept.push_back(r);
                }
                return both_first_lags_rate(kept);
            };
            const rate_figure size = size_where([](const replication_row &) { return true; });
            const rate_figure silent = size_where([n](const replication_row &r) {
                return !source_null_may_mislead(r.autocorrelation_first, r.autocorrelation_second, r.correlation, n);
            });
            const std::string lags = d == CAUSAL_NONE ? "±1" : d == CAUSAL_FIRST_TO_SECOND ? "1" : "-1";
            std::fprintf(f, "| %s | %d | %s | %.3f | %s | %s | %s | %s |\n", v.title.c_str(), n,
                         c.rows.empty() ? "" : (plus_minus(size) + " (" + lags + ")").c_str(), warned,
                         three(hi).c_str(), three(lo).c_str(), three(corr).c_str(),
                         silent.tests == 0 ? "none silent" : plus_minus(silent).c_str());
            put_csv(v, n, null_model::source, "lags_pm1_where_silent", silent);
            // Written without put_csv because a share of flagged replications has no rejections
            // and no error: those two columns stay empty, but their commas are needed to keep the
            // twelve columns of the header.
            std::fprintf(csv, "%s,%s,%g,%g,%g,%d,source,warned,%zu,,%.4f,\n", v.key.c_str(), v.group.c_str(),
                         v.a.first, v.a.second, v.rho, n, rows.size(), warned);
        }
    }
    // (f): power under both nulls.
    std::fputs("\n## (f) power of X -> Y under both nulls\n\nX = 0.3 X[-1] + e1, Y = 0.3 Y[-1] + 0.2 X[-1] + e2, "
               "corr(e1, e2) = rho. Power at lag -1; size: lags 1..5 together.\n\n"
               "| rho | n | power, source | power, residual | size, source | size, residual |\n"
               "|---:|---:|---:|---:|---:|---:|\n",
               f);
    for (const variant &v : variants) {
        if (v.design != MORE_CORRELATED_CAUSAL) continue;
        for (int n : v.sizes) {
            const cell_figures s = read_cell(out, v, n, null_model::source), r = read_cell(out, v, n, null_model::residual);
            rate_figure size_s{NAN, NAN, 0, 0}, size_r{NAN, NAN, 0, 0};
            // The 1 and 0 only fill the places of tests and rejections; plus_minus reads the rate
            // and its error alone. Such a figure must not go to put_csv, which would print them as
            // real counts.
            if (s.present) size_s = {s.pooled, s.pooled_se, 1, 0};
            if (r.present) size_r = {r.pooled, r.pooled_se, 1, 0};
            std::fprintf(f, "| %g | %d | %s | %s | %s | %s |\n", v.rho, n, plus_minus(lag_figure(s, -1)).c_str(),
                         plus_minus(lag_figure(r, -1)).c_str(), plus_minus(size_s).c_str(),
                         plus_minus(size_r).c_str());
            for (null_model null : NULLS) {
                const cell_figures &c = null == null_model::source ? s : r;
                if (c.present) put_csv(v, n, null, "power_lag_minus1", lag_figure(c, -1));
            }
        }
    }
    // The other designs under both nulls.
    std::fputs("\n## Other designs under both nulls\n\nPooled size: the lags without causality together (clustered "
               "error); worst size lag: the highest single rate among them; power: the causal direction's lag 1. "
               "\"no p-value\": lags that lacked one in some replications (lag: how many).\n\n"
               "| design | n | null | pooled size | worst size lag | power lag 1 | no p-value |\n"
               "|---|---:|---|---:|---:|---:|---|\n",
               f);
    for (const variant &v : variants) {
        // Groups that have had their own tables are left out here. A new group of the two nulls'
        // study lands in this table unless it is added to the list.
        if (!v.nulls || v.group == "grid" || v.group == "grid-long" || v.group == "asymmetric" || v.group == "signs" ||
            v.design == MORE_CORRELATED_CAUSAL)
            continue;
        for (int n : v.sizes)
            for (null_model null : NULLS) {
                const cell_figures c = read_cell(out, v, n, null);
                if (!c.present) continue;
                const rate_figure pooled{c.pooled, c.pooled_se, 1, 0};
                std::string power;
                const causal_direction d = more_direction(v.design, v.first);
                if (d == CAUSAL_FIRST_TO_SECOND) power = plus_minus(lag_figure(c, -1));
                if (d == CAUSAL_SECOND_TO_FIRST) power = plus_minus(lag_figure(c, 1));
                std::fprintf(f, "| %s | %d | %s | %s | %s | %s | %s |\n", v.title.c_str(), n, null_name(null),
                             plus_minus(pooled).c_str(), worst_size_lag(v, c).c_str(), power.c_str(),
                             missing_p(v, c, replications).c_str());
                if (!c.rows.empty()) {
                    put_csv(v, n, null, "lags_pm1", both_first_lags_rate(c.rows));
                    put_csv(v, n, null, "x_to_y", direction_rate(c.rows, true));
                    put_csv(v, n, null, "y_to_x", direction_rate(c.rows, false));
                }
            }
    }
    std::fclose(csv);
    std::fclose(heat);
    std::fclose(f);
}

int fail(const std::string &message) {
    std::fprintf(stderr, "npgc_study_more: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    int workers = available_cpus(), replications = STUDY_REPLICATIONS, panels = PANEL_COUNT;
    std::string out = ".";
    std::vector<std::string> only;
    std::vector<int> sizes;
    bool report_only = false;
    null_model null = null_model::source;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Handled before the check for a value, since it is the one option that takes none. Every
        // later option uses up the next argument as its value, even if that begins with dashes.
        if (arg == "--report-only") {
            report_only = true;
            continue;
        }
        if (i + 1 >= argc) return fail("option " + arg + " is unknown or lacks a value");
        const std::string value = argv[++i];
        if (arg == "--workers") {
            // atoi gives 0 for text that is no number, and the range check then refuses it.
            workers = std::atoi(value.c_str());
            if (workers < 1 || workers > 4096) return fail("--workers wants an integer from 1 to 4096");
        } else if (arg == "--out") {
            out = value;
        } else if (arg == "--only") {
            only = split(value);
        } else if (arg == "--null") {
            try {
                null = parse_null(value);
            } catch (const error &) {
                return fail("--null wants source or residual");
            }
        } else if (arg == "--replications") {
            // Sets both counts at once: the replications of the variants and the number of panels.
            replications = panels = std::atoi(value.c_str());
            if (replications < 1) return fail("--replications wants a positive integer");
        } else if (arg == "--sizes") {
            // Adds to the list, so giving --sizes twice joins the two lists.
            for (const std::string &s : split(value)) sizes.push_back(std::atoi(s.c_str()));
        } else {
            return fail("unknown option " + arg);
        }
    }
    std::vector<variant> variants = all_variants();
    // Happens before anything runs and the same list of variants goes to the reports, so they too
    // show only these lengths, even where files for others exist.
    if (!sizes.empty())
        for (variant &v : variants) v.sizes = sizes;
    const std::string cells = out + "/cells";
    std::error_code made;
    std::filesystem::create_directories(cells, made);
    if (made) return fail("cannot make " + cells + ": " + made.message());
    // Under the residual null by default only the two nulls' variants.
    auto chosen = [&](const std::string &key, bool in_nulls) {
        // Names given with --only decide alone: they can bring in a variant that the residual null
        // would leave out, and they shut out everything else, the panels included.
        if (!only.empty()) return std::find(only.begin(), only.end(), key) != only.end();
        return null == null_model::source || in_nulls;
    };
    // A cell is done when its file is there, and for the two nulls' variants
    // its lines per replication too.
    auto done = [&](const variant &v, int n) {
        // Only the presence of the files counts, not the number of replications inside. A trial
        // with another --replications should therefore have its own --out, or its cells will be
        // taken as done by the full run.
        return exists(cell_path(out, v.key, n, null)) &&
               (!v.nulls || exists(replications_path(out, v.key, n, null)));
    };
    if (!report_only) {
        for (const variant &v : variants) {
            if (!chosen(v.key, v.nulls)) continue;
            for (int n : v.sizes) {
                // Stands before the test for a finished cell, so a missing warnings file is made
                // even when the cell itself is already there.
                if (!exists(warned_path(out, v.key, n)) &&
                    !run_warnings(v, n, replications, workers, out))
                    return fail("warnings of " + v.key + " failed");
                if (done(v, n)) continue;  // done in an earlier run
                const auto start = std::chrono::steady_clock::now();
                if (!run_cell(v, n, null, replications, workers, out)) return fail("cell " + v.key + " failed");
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                std::fprintf(stderr, "%s, n = %d, %s null: %.1f s\n", v.key.c_str(), n, null_name(null),
                             took.count());
                // Both reports are made anew after each cell, from all the cell files in the
                // directory. They are thus up to date whenever the run is stopped, and also show
                // the cells that earlier runs made under the other null.
                write_report(out, variants);
                write_nulls_report(out, variants, replications);
            }
        }
        for (const panel_variant &v : PANELS) {
            if (!chosen(v.key, false) || exists(cell_path(out, v.key, PANEL_N))) continue;
            const auto start = std::chrono::steady_clock::now();
            if (!run_panels(v, panels, workers, out)) return fail(std::string("panels ") + v.key + " failed");
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            std::fprintf(stderr, "%s: %.1f s\n", v.key, took.count());
        }
    }
    // Needed besides the calls in the loop: it is the only one under --report-only, and the only
    // one after the panels, whose results would otherwise be missing from extended.md.
    write_report(out, variants);
    write_nulls_report(out, variants, replications);
    return 0;
}
