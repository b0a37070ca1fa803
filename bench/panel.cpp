// A panel of many series, every pair tested in one run: 20 series of 2000
// values with three planted links, the 190 pairs through one scanner's
// scan_many with seeds base + k, once with a fixed number of replicates and
// once with sequential p-values (stop_after), each timed, each with its
// Benjamini-Hochberg discoveries at 0.05 over every tested lag of the run
// (both directions, lag 0 left out), and for each discovery whether it is a
// planted link. It first checks that scan_many gives scan's results in both
// modes.
//
//   cmake --build build --target npgc_panel && build/bench/npgc_panel [replicates]
//
// replicates: the most replicates per lag (9999 by default); 999 gives a
// quick run.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "npgc/npgc.h"

using namespace npgc;

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int SERIES = 20;
constexpr int LENGTH = 2000;
constexpr int BURN_IN = 200;
constexpr double AR = 0.3;
constexpr double LINK = 0.4;
constexpr double LEVEL = 0.05;
constexpr std::int32_t BASE_SEED = 2026;
constexpr int STOP_AFTER = 10;

// The planted links, 0-based: series `to` gets LINK times a function of
// series `from` at `lag` steps back.
struct link {
    int from, to, lag;
    bool squared;  // LINK * (x^2 - 1) instead of LINK * x
};
constexpr link LINKS[] = {{0, 1, 1, false}, {3, 4, 1, true}, {7, 8, 2, false}};

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

int cpus() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// The panel: each series AR(1) with coefficient AR and unit-variance uniform
// shocks from the benchmark's own xorshift generator, plus the planted
// links, after BURN_IN values are dropped. The same on every machine: every
// step is a rounded IEEE operation.
std::vector<std::vector<double>> make_panel() {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto shock = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const double u = static_cast<double>(state >> 11) / 9007199254740992.0;
        return (u - 0.5) * std::sqrt(12.0);
    };
    const int total = BURN_IN + LENGTH;
    std::vector<std::vector<double>> s(SERIES, std::vector<double>(total, 0.0));
    for (int t = 2; t < total; ++t)
        for (int i = 0; i < SERIES; ++i) {
            double v = AR * s[i][t - 1] + shock();
            for (const link &l : LINKS)
                if (l.to == i) {
                    const double x = s[l.from][t - l.lag];
                    v += l.squared ? LINK * (x * x - 1.0) : LINK * x;
                }
            s[i][t] = v;
        }
    for (auto &series : s) series.erase(series.begin(), series.begin() + BURN_IN);
    return s;
}

struct pair_index {
    int first, second;
};

std::vector<pair_index> every_pair() {
    std::vector<pair_index> pairs;
    for (int i = 0; i < SERIES; ++i)
        for (int j = i + 1; j < SERIES; ++j) pairs.push_back({i, j});
    return pairs;
}

std::vector<pair_input> inputs(const std::vector<std::vector<double>> &panel,
                               const std::vector<pair_index> &pairs) {
    std::vector<pair_input> in;
    for (std::size_t k = 0; k < pairs.size(); ++k)
        in.push_back({panel[pairs[k].first], panel[pairs[k].second],
                      wrap_seed(static_cast<std::int64_t>(BASE_SEED) + static_cast<std::int64_t>(k))});
    return in;
}

bool same(const result &a, const result &b) {
    if (a.lags.size() != b.lags.size()) return false;
    for (std::size_t i = 0; i < a.lags.size(); ++i) {
        const lag_result &x = a.lags[i], &y = b.lags[i];
        const bool p_same = (std::isnan(x.p_value) && std::isnan(y.p_value)) || x.p_value == y.p_value;
        if (!p_same || x.replicates_used != y.replicates_used || x.defined_replicates != y.defined_replicates)
            return false;
    }
    return true;
}

bool planted(int from, int to) {
    for (const link &l : LINKS)
        if (l.from == from && l.to == to) return true;
    return false;
}

struct run_figures {
    double seconds;
    std::int64_t replicates_drawn;
    int tests;
    int discoveries, planted_discoveries;
    std::vector<std::pair<int, int>> links_found;  // (from, to), planted or not
};

// One mode: the scan of every pair, timed, then its discoveries printed.
run_figures run(scanner &pool, const std::vector<pair_input> &in, const std::vector<pair_index> &pairs,
                const options &opts, const char *title) {
    const auto start = clock_type::now();
    const std::vector<result> results = pool.scan_many(in, opts);
    run_figures f{seconds_since(start), 0, 0, 0, 0, {}};

    // The family: every tested lag of every pair, in pair order, lag order.
    struct test {
        int from, to, lag;
    };
    std::vector<double> p;
    std::vector<test> tests;
    for (std::size_t k = 0; k < results.size(); ++k)
        for (const lag_result &l : results[k].lags) {
            f.replicates_drawn += l.replicates_used;
            if (l.lag == 0) continue;
            // A negative lag tests whether the first series helps predict the second.
            const int from = l.lag < 0 ? pairs[k].first : pairs[k].second;
            const int to = l.lag < 0 ? pairs[k].second : pairs[k].first;
            p.push_back(l.p_value);
            tests.push_back({from, to, l.lag < 0 ? -l.lag : l.lag});
        }
    const std::vector<double> adjusted = adjust_p_values(p, adjustment::benjamini_hochberg);
    f.tests = static_cast<int>(p.size());

    // (from, to) -> its discoveries, (lag, test) in the order of the lags.
    std::map<std::pair<int, int>, std::vector<std::pair<int, std::size_t>>> found;
    for (std::size_t t = 0; t < tests.size(); ++t) {
        if (!(adjusted[t] <= LEVEL)) continue;
        ++f.discoveries;
        if (planted(tests[t].from, tests[t].to)) ++f.planted_discoveries;
        found[{tests[t].from, tests[t].to}].push_back({tests[t].lag, t});
    }
    std::printf("%s: %.1f s, %lld replicates drawn (%.1f per lag)\n", title, f.seconds,
                static_cast<long long>(f.replicates_drawn),
                static_cast<double>(f.replicates_drawn) / static_cast<double>(results.size() * (2 * opts.max_lag + 1)));
    std::printf("  BH discoveries at %.2f over the %d tests: %d (%d of a planted link)\n", LEVEL, f.tests,
                f.discoveries, f.planted_discoveries);
    for (auto &[link, lags] : found) {
        std::sort(lags.begin(), lags.end());
        std::string text;
        for (const auto &[lag, t] : lags) {
            char one[64];
            std::snprintf(one, sizeof one, " %d (p %.6f, BH %.4f)", lag, p[t], adjusted[t]);
            text += one;
        }
        std::printf("    S%d -> S%d  %-8s lags%s\n", link.first + 1, link.second + 1,
                    planted(link.first, link.second) ? "planted" : "FALSE", text.c_str());
        f.links_found.push_back(link);
    }
    return f;
}

}  // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int replicates = argc > 1 ? std::atoi(argv[1]) : 9999;
    if (replicates < REPLICATES_MIN || replicates > REPLICATES_MAX) {
        std::fprintf(stderr, "replicates must be from %d to %d\n", REPLICATES_MIN, REPLICATES_MAX);
        return 1;
    }
    const std::vector<std::vector<double>> panel = make_panel();
    const std::vector<pair_index> pairs = every_pair();
    const std::vector<pair_input> in = inputs(panel, pairs);
    scanner pool;
    std::printf("npgc panel: %d series of %d values (AR(1) %.1f; planted S1 -> S2 lag 1, S4 -> S5 lag 1 "
                "squared, S8 -> S9 lag 2, each %.1f), %zu pairs, seeds %d + k, lags -%d..%d, "
                "on %d CPUs (a scanner of %d threads)\n",
                SERIES, LENGTH, AR, LINK, pairs.size(), BASE_SEED, DEFAULT_MAX_LAG, DEFAULT_MAX_LAG, cpus(),
                pool.threads());

    options fixed;
    fixed.replicates = replicates;
    options sequential = fixed;
    sequential.stop_after = STOP_AFTER;
    {
        // The harness first: scan_many gives scan's results in both modes.
        options small_fixed = fixed, small_sequential = sequential;
        small_fixed.replicates = small_sequential.replicates = 199;
        const std::vector<pair_input> some(in.begin(), in.begin() + 6);
        for (const options *o : {&small_fixed, &small_sequential}) {
            const std::vector<result> many = pool.scan_many(some, *o);
            for (std::size_t k = 0; k < some.size(); ++k)
                if (!same(many[k], scan(some[k].first, some[k].second, some[k].seed, *o))) {
                    std::fprintf(stderr, "scan_many differs from scan at pair %zu: no figures\n", k);
                    return 1;
                }
        }
        std::printf("check: scan_many equals scan on 6 pairs, with and without stop_after\n\n");
    }

    char title[64];
    std::snprintf(title, sizeof title, "fixed, %d replicates", replicates);
    const run_figures a = run(pool, in, pairs, fixed, title);
    std::snprintf(title, sizeof title, "stop_after = %d, at most %d replicates", STOP_AFTER, replicates);
    const run_figures b = run(pool, in, pairs, sequential, title);
    std::printf("\nfixed / stop_after: time %.1fx, replicates drawn %.1fx; links found: %zu and %zu of %zu "
                "planted\n",
                a.seconds / b.seconds, static_cast<double>(a.replicates_drawn) / b.replicates_drawn,
                static_cast<std::size_t>(std::count_if(a.links_found.begin(), a.links_found.end(),
                                                       [](auto l) { return planted(l.first, l.second); })),
                static_cast<std::size_t>(std::count_if(b.links_found.begin(), b.links_found.end(),
                                                       [](auto l) { return planted(l.first, l.second); })),
                std::size(LINKS));
    return 0;
}
