// Speed of the fast engine, measured in one run on this machine: it first
// checks that the fast path gives the plain path's results and refuses to
// report a speed for a wrong answer, then prints medians and ratios.
//
//   cmake --build build --target npgc_bench && build/bench/npgc_bench
//
// `npgc_bench null` times the residual null against the source null
// instead: whole scans of a persistent pair that moves together, the two
// nulls run alternately, medians and their ratio. `npgc_bench conditions`
// times scans given 1 and 3 conditioning series against scans given none,
// run alternately, medians and their ratios. `npgc_bench prefilter` times
// scans under the VAR prefilter (its order by the Schwarz criterion) against
// scans without it, run alternately, medians and their ratio, and the fit
// alone.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "library/scan_core.h"
#include "npgc/npgc.h"
#include "driver/driver.h"
#include "stats/bootstrap.h"
#include "stats/var_fit.h"
#include "stats/engine/engine.h"
#include "stats/random.h"
#include "stats/statistic.h"

using namespace npgc;

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t k = v.size() / 2;
    return v.size() % 2 ? v[k] : 0.5 * (v[k - 1] + v[k]);
}

int cpus() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// A pair of series in which the first drives the second, from a small
// generator of the benchmark's own.
struct bench_series {
    std::vector<double> first, second;
};

bench_series make_series(int n) {
    std::uint64_t state = 88172645463325252ull;
    auto uniform = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
    };
    auto normal = [&uniform] {
        double s = 0;
        for (int k = 0; k < 12; ++k) s += uniform();
        return s - 6.0;
    };
    bench_series s{std::vector<double>(n), std::vector<double>(n)};
    double a = 0, b = 0;
    for (int t = 0; t < n; ++t) {
        const double x = normal();
        b = 0.3 * b + 0.4 * a + normal();
        a = 0.5 * a + x;
        s.first[t] = a;
        s.second[t] = b;
    }
    return s;
}

double fast_scan_seconds(const bench_series &s, int threads, double *p_values) {
    options opts;
    opts.threads = threads;
    const auto start = clock_type::now();
    const result r = scan(s.first, s.second, 1, opts);
    const double seconds = seconds_since(start);
    for (int l = 0; l < LAG_COUNT; ++l) p_values[l] = r.lags[l].p_value;
    return seconds;
}

double median_fast_scan(const bench_series &s, int threads, int runs) {
    std::vector<double> t;
    double p[LAG_COUNT];
    for (int k = 0; k < runs; ++k) t.push_back(fast_scan_seconds(s, threads, p));
    return median(t);
}

// The plain kernel's time for a whole scan: a scan is 200 statistics of
// each lag size 1..MAX_LAG (observed and 99 replicates, both directions),
// so the median time of one statistic of each size, each replicate
// resampled and standardized as the scan does, is multiplied out.
double plain_scan_seconds(const bench_series &s, int samples) {
    const int n = static_cast<int>(s.first.size());
    std::vector<double> wf(n), ws(n);
    random_state rng;
    seed_random(&rng, 1);
    double total = 0;
    for (int m = 1; m <= MAX_LAG; ++m) {
        std::vector<double> t;
        for (int k = 0; k < samples; ++k) {
            const auto start = clock_type::now();
            make_replicate(&rng, -1, s.first.data(), s.second.data(), wf.data(), ws.data(), n);
            standardize(wf.data(), n);
            standardize(ws.data(), n);
            volatile double x = causality_statistic(ws.data(), wf.data(), n, m, m, EPSILON);
            (void)x;
            t.push_back(seconds_since(start));
        }
        total += 2.0 * BOOTSTRAP_COUNT * median(t);
    }
    return total;
}

// Refuses to go on unless the fast scan prints what the plain scan prints.
void check_fast_equals_plain(const options &opts = {}) {
    for (int n : {60, 257}) {
        const bench_series s = make_series(n);
        for (int seed : {1, 2, -7}) {
            const result plain = detail::plain_scan(s.first.data(), s.second.data(), n, seed, opts);
            const result fast = scan(s.first, s.second, seed, opts);
            for (int l = 0; l < LAG_COUNT; ++l) {
                if (l != MAX_LAG && plain.lags[l].p_value != fast.lags[l].p_value) {
                    std::fprintf(stderr, "fast and plain scans differ (n=%d, seed %d, lag %d): no figures\n",
                                 n, seed, l - MAX_LAG);
                    std::exit(1);
                }
            }
        }
    }
}

// What the machine allows: the counts of one lag on one thread, run side by
// side on every CPU with no work shared between them. Each copy takes longer
// than one alone when the CPUs share execution units, caches or power; the
// ratio is the machine's own efficiency for work that shares nothing, the
// figure to hold the scan's parallel efficiency against.
double side_by_side_ceiling(int cores) {
    const int n = 4000;
    const bench_series s = make_series(n);
    std::vector<int> positions(static_cast<std::size_t>(BOOTSTRAP_COUNT) * n);
    random_state rng;
    seed_random(&rng, 1);
    for (int i = 0; i < n; ++i) positions[i] = i;
    for (int r = 1; r < BOOTSTRAP_COUNT; ++r) replicate_positions(&rng, n, positions.data() + r * n);
    auto one_lag = [&] {
        pair_counts counts[BOOTSTRAP_COUNT];
        engine_options options;
        options.threads = 1;
        for (int m = 1; m <= MAX_LAG; ++m)
            replicate_counts(s.second.data(), s.first.data(), n, m, EPSILON, positions.data(),
                             BOOTSTRAP_COUNT, counts, options);
    };
    auto timed = [&](int copies) {
        std::vector<double> walls;
        for (int k = 0; k < 3; ++k) {
            const auto start = clock_type::now();
            std::vector<std::thread> threads;
            for (int c = 0; c < copies; ++c) threads.emplace_back(one_lag);
            for (auto &t : threads) t.join();
            walls.push_back(seconds_since(start));
        }
        return median(walls);
    };
    const double alone = timed(1);
    return alone / timed(cores);
}

std::string write_series(const std::string &dir, const char *name, const std::vector<double> &v) {
    const std::string path = dir + "/" + name;
    FILE *f = std::fopen(path.c_str(), "w");
    for (double x : v) std::fprintf(f, "%.17g\n", x);
    std::fclose(f);
    return path;
}

struct process_figures {
    double seconds;
    long peak_kib;
};

// One whole run of the tool, start to exit, answering its dialogue from a
// file; one_core pins it to a single CPU.
process_figures run_tool(const std::string &answers, bool one_core) {
    const auto start = clock_type::now();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (one_core) {
            cpu_set_t all, one;
            sched_getaffinity(0, sizeof all, &all);
            CPU_ZERO(&one);
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET(c, &all)) {
                    CPU_SET(c, &one);
                    break;
                }
            sched_setaffinity(0, sizeof one, &one);
        }
        std::freopen(answers.c_str(), "r", stdin);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execl(NPGC_BINARY, NPGC_BINARY, static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = seconds_since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the tool failed\n");
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

// Two persistent series (AR(1), coefficient 0.9) with shocks correlated
// 0.8, independent of each other otherwise: the pairs the residual null is
// for.
bench_series make_persistent_pair(int n) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto uniform = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
    };
    auto normal = [&uniform] {
        double s = 0;
        for (int k = 0; k < 12; ++k) s += uniform();
        return s - 6.0;
    };
    bench_series s{std::vector<double>(n), std::vector<double>(n)};
    double a = 0, b = 0;
    for (int t = -500; t < n; ++t) {
        const double u = normal(), e = normal();
        a = 0.9 * a + u;
        b = 0.9 * b + 0.8 * u + 0.6 * e;
        if (t >= 0) {
            s.first[t] = a;
            s.second[t] = b;
        }
    }
    return s;
}

// The residual null against the source null: whole scans (the defaults:
// 99 replicates, lags -5 to 5) on one thread and on all, through a scanner
// each (its threads started once), the two nulls alternately, medians.
int null_mode(int cores) {
    options residual;
    residual.null = null_model::residual;
    check_fast_equals_plain(residual);
    std::printf("check: under the residual null too, fast scan equals plain scan at n = 60 and 257\n\n");
    std::printf("residual null against source null: one whole scan (99 replicates, lags -5 to 5) of two\n"
                "AR(0.9) series with shocks correlated 0.8; the nulls run alternately, medians\n");
    std::printf("  %6s %8s %6s %11s %12s %7s\n", "n", "threads", "runs", "source s", "residual s", "ratio");
    scanner one(1), all(0);
    for (int n : {500, 2000, 10803}) {
        const bench_series s = make_persistent_pair(n);
        for (scanner *pool : {&one, &all}) {
            const int runs = n > 5000 ? (pool == &one ? 5 : 9) : n > 1000 ? 11 : 21;
            std::vector<double> source_times, residual_times;
            pool->scan(s.first, s.second, 1);  // warm: memory obtained, threads running
            for (int k = 0; k < runs; ++k) {
                auto start = clock_type::now();
                pool->scan(s.first, s.second, 1 + k);
                source_times.push_back(seconds_since(start));
                start = clock_type::now();
                pool->scan(s.first, s.second, 1 + k, residual);
                residual_times.push_back(seconds_since(start));
            }
            const double a = median(source_times), b = median(residual_times);
            std::printf("  %6d %8d %6d %11.4f %12.4f %6.3fx\n", n, pool->threads(), runs, a, b, b / a);
        }
    }
    std::printf("  (%d CPUs; a scan with another seed each run, the same seeds for both nulls)\n", cores);
    return 0;
}

// Conditioning series of n values: AR(0.5) series from a generator of their
// own, one for each of count.
std::vector<std::vector<double>> make_conditions(int n, int count) {
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    auto uniform = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
    };
    std::vector<std::vector<double>> all(count, std::vector<double>(n));
    for (auto &z : all) {
        double a = 0;
        for (int t = 0; t < n; ++t) {
            double e = 0;
            for (int k = 0; k < 12; ++k) e += uniform();
            a = 0.5 * a + e - 6.0;
            z[t] = a;
        }
    }
    return all;
}

// Scans given 0, 1 and 3 conditions (the defaults otherwise: 99
// replicates, lags -5 to 5, condition lags each lag's own), on one thread
// and on all, through a scanner each, the three run in turn, medians and
// the ratios to none, after a check that the fast scan gives the plain
// scan's results given them.
int conditions_mode(int cores) {
    for (int n : {60, 257}) {
        const bench_series s = make_series(n);
        const auto z = make_conditions(n, 3);
        for (int count : {1, 3}) {
            const std::vector<std::span<const double>> given(z.begin(), z.begin() + count);
            for (int seed : {1, -7}) {
                const result plain = detail::plain_scan(s.first.data(), s.second.data(), n, seed, {}, given);
                const result fast = scan(s.first, s.second, seed, {}, given);
                auto differ = [](double a, double b) { return !(a == b || (std::isnan(a) && std::isnan(b))); };
                for (int l = 0; l < LAG_COUNT; ++l) {
                    if (l != MAX_LAG && (differ(plain.lags[l].p_value, fast.lags[l].p_value) ||
                                         differ(plain.lags[l].statistic, fast.lags[l].statistic))) {
                        std::fprintf(stderr, "fast and plain scans differ given %d conditions (n=%d, seed %d, "
                                             "lag %d): no figures\n", count, n, seed, l - MAX_LAG);
                        std::exit(1);
                    }
                }
            }
        }
    }
    std::printf("check: given 1 and 3 conditions, fast scan equals plain scan at n = 60 and 257\n\n");
    std::printf("conditioning series: one whole scan (99 replicates, lags -5 to 5, condition lags the\n"
                "lag's) given 0, 1 and 3 AR(0.5) series; the three run in turn, medians\n");
    std::printf("  %6s %8s %6s %10s %10s %10s %8s %8s\n", "n", "threads", "runs", "none s", "1 s", "3 s",
                "1/none", "3/none");
    scanner one(1), all(0);
    for (int n : {2000, 10803}) {
        const bench_series s = make_series(n);
        const auto z = make_conditions(n, 3);
        const std::vector<std::span<const double>> none, given_one(z.begin(), z.begin() + 1),
            given_three(z.begin(), z.end());
        const std::vector<std::span<const double>> *sets[] = {&none, &given_one, &given_three};
        for (scanner *pool : {&all, &one}) {
            const int runs = n > 5000 ? (pool == &one ? 5 : 11) : (pool == &one ? 9 : 21);
            std::vector<double> times[3];
            for (const auto *set : sets) pool->scan(s.first, s.second, 1, {}, *set);  // warm
            for (int k = 0; k < runs; ++k) {
                // Each run starts with another of the three, so that none
                // is always first after a pause.
                for (int i = 0; i < 3; ++i) {
                    const int which = (k + i) % 3;
                    const auto start = clock_type::now();
                    pool->scan(s.first, s.second, 1 + k, {}, *sets[which]);
                    times[which].push_back(seconds_since(start));
                }
            }
            const double a = median(times[0]), b = median(times[1]), c = median(times[2]);
            std::printf("  %6d %8d %6d %10.4f %10.4f %10.4f %7.3fx %7.3fx\n", n, pool->threads(), runs, a, b, c,
                        b / a, c / a);
        }
    }
    std::printf("  (%d CPUs; a scan with another seed each run, the same seeds for each)\n", cores);
    return 0;
}

// Scans under prefilter var (order by the criterion from 1..5) and none
// (the defaults otherwise), on one thread and on all, through a scanner
// each, run in turn, medians and the ratio; and the fit alone on one
// thread. First a check that the prefiltered scan is the plain scan of the
// fit's residuals.
const options DEFAULTS;

int prefilter_mode(int cores) {
    options var;
    var.prefilter = prefilter::var;
    auto residuals_of = [](const bench_series &s, int *lags) {
        const int n = static_cast<int>(s.first.size());
        const double *in[] = {s.first.data(), s.second.data()};
        std::vector<std::vector<double>> out(2, std::vector<double>(n));
        double *outs[] = {out[0].data(), out[1].data()};
        std::vector<double> scratch(var_scratch_size(2, n, DEFAULT_MAX_LAG));
        const var_outcome fit = var_residuals(in, 2, n, 0, DEFAULT_MAX_LAG, outs, scratch.data());
        *lags = fit.lags;
        for (auto &r : out) r.resize(static_cast<std::size_t>(n - fit.lags));
        return out;
    };
    for (int n : {60, 257}) {
        const bench_series s = make_series(n);
        int lags = 0;
        const auto r = residuals_of(s, &lags);
        for (int seed : {1, -7}) {
            const result plain = detail::plain_scan(r[0].data(), r[1].data(), n - lags, seed, {});
            const result fast = scan(s.first, s.second, seed, var);
            auto differ = [](double a, double b) { return !(a == b || (std::isnan(a) && std::isnan(b))); };
            for (int l = 0; l < LAG_COUNT; ++l) {
                if (l != MAX_LAG && (differ(plain.lags[l].p_value, fast.lags[l].p_value) ||
                                     differ(plain.lags[l].statistic, fast.lags[l].statistic))) {
                    std::fprintf(stderr, "the prefiltered scan is not the plain scan of the residuals (n=%d, "
                                         "seed %d, lag %d): no figures\n", n, seed, l - MAX_LAG);
                    std::exit(1);
                }
            }
        }
    }
    std::printf("check: under the VAR prefilter, the scan equals the plain scan of the fit's residuals at\n"
                "n = 60 and 257\n\n");
    std::printf("VAR prefilter: one whole scan (99 replicates, lags -5 to 5) of two AR(0.5) series, the\n"
                "order by the criterion from 1..5, against none; the two run in turn, medians\n");
    std::printf("  %6s %8s %6s %10s %10s %8s %12s\n", "n", "threads", "runs", "none s", "var s", "var/none",
                "fit alone ms");
    scanner one(1), all(0);
    for (int n : {2000, 10803}) {
        const bench_series s = make_series(n);
        std::vector<double> fit_times;
        for (int k = 0; k < 21; ++k) {
            int lags = 0;
            const auto start = clock_type::now();
            const auto r = residuals_of(s, &lags);
            fit_times.push_back(seconds_since(start));
            if (r[0].empty()) std::exit(1);
        }
        const options *sets[] = {&DEFAULTS, &var};
        for (scanner *pool : {&all, &one}) {
            const int runs = n > 5000 ? (pool == &one ? 5 : 11) : (pool == &one ? 9 : 21);
            std::vector<double> times[2];
            for (const options *o : sets) pool->scan(s.first, s.second, 1, *o);  // warm
            for (int k = 0; k < runs; ++k) {
                for (int i = 0; i < 2; ++i) {
                    const int which = (k + i) % 2;
                    const auto start = clock_type::now();
                    pool->scan(s.first, s.second, 1 + k, *sets[which]);
                    times[which].push_back(seconds_since(start));
                }
            }
            const double a = median(times[0]), b = median(times[1]);
            std::printf("  %6d %8d %6d %10.4f %10.4f %7.3fx %12.3f\n", n, pool->threads(), runs, a, b, b / a,
                        1e3 * median(fit_times));
        }
    }
    std::printf("  (%d CPUs; a scan with another seed each run, the same seeds for both)\n", cores);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && std::string(argv[1]) == "null") {
        const int cores = cpus();
        std::printf("npgc benchmark, the residual null, on %d CPUs (%s path)\n", cores,
                    engine_path_available(ENGINE_AVX2) ? "AVX2" : "portable");
        return null_mode(cores);
    }
    if (argc > 1 && std::string(argv[1]) == "conditions") {
        const int cores = cpus();
        std::printf("npgc benchmark, conditioning series, on %d CPUs (%s path)\n", cores,
                    engine_path_available(ENGINE_AVX2) ? "AVX2" : "portable");
        return conditions_mode(cores);
    }
    if (argc > 1 && std::string(argv[1]) == "prefilter") {
        const int cores = cpus();
        std::printf("npgc benchmark, the VAR prefilter, on %d CPUs (%s path)\n", cores,
                    engine_path_available(ENGINE_AVX2) ? "AVX2" : "portable");
        return prefilter_mode(cores);
    }
    if (argc > 1) {
        std::fprintf(stderr, "usage: npgc_bench [null | conditions | prefilter]\n");
        return 2;
    }
    const int cores = cpus();
    std::printf("npgc benchmark on %d CPUs (%s path)\n", cores,
                engine_path_available(ENGINE_AVX2) ? "AVX2" : "portable");
    check_fast_equals_plain();
    std::printf("check: fast scan equals plain scan at n = 60 and 257, three seeds each\n\n");

    {
        const bench_series s = make_series(2000);
        const double plain = plain_scan_seconds(s, 5);
        const double one = median_fast_scan(s, 1, 3);
        const double all = median_fast_scan(s, 0, 7);
        std::printf("n = 2000, one whole scan (1000 statistics)\n");
        std::printf("  plain kernel (median of 5 statistics per lag size, x1000)  %9.3f s\n", plain);
        std::printf("  fast engine, 1 thread  (median of 3)                       %9.4f s   %7.0fx plain\n",
                    one, plain / one);
        std::printf("  fast engine, %2d threads (median of 7)                      %9.4f s   %7.0fx plain\n\n",
                    cores, all, plain / all);
    }

    std::printf("scaling: one whole scan, medians\n");
    std::printf("  %6s %12s %12s %9s %11s\n", "n", "1 thread s", "all s", "speedup", "efficiency");
    for (int n : {1000, 2000, 4000, 8000, 10803}) {
        const bench_series s = make_series(n);
        const double one = median_fast_scan(s, 1, n > 4000 ? 1 : 3);
        const double all = median_fast_scan(s, 0, 5);
        std::printf("  %6d %12.4f %12.4f %8.1fx %10.0f%%\n", n, one, all, one / all,
                    100.0 * one / all / cores);
    }
    std::printf("  efficiency: the speedup divided by the %d CPUs\n", cores);

    char dir[] = "/tmp/npgc-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    const bench_series s = make_series(SERIES_CAPACITY);
    const std::string a = write_series(dir, "first.txt", s.first);
    const std::string b = write_series(dir, "second.txt", s.second);
    const std::string answers = std::string(dir) + "/answers.txt";
    FILE *f = std::fopen(answers.c_str(), "w");
    std::fprintf(f, "%s\n%s\n1\n", a.c_str(), b.c_str());
    std::fclose(f);
    std::vector<double> wall, wall_one;
    long peak = 0;
    for (int k = 0; k < 7; ++k) {
        const process_figures p = run_tool(answers, false);
        wall.push_back(p.seconds);
        peak = std::max(peak, p.peak_kib);
    }
    for (int k = 0; k < 3; ++k) wall_one.push_back(run_tool(answers, true).seconds);
    std::printf("\nfull capacity (n = %d), the whole process from start to exit\n", SERIES_CAPACITY);
    std::printf("  wall time, all CPUs (median of 7)  %7.3f s\n", median(wall));
    std::printf("  wall time, one CPU (median of 3)   %7.3f s\n", median(wall_one));
    const double speedup = median(wall_one) / median(wall);
    std::printf("  speedup over one CPU               %7.1fx on %d CPUs\n", speedup, cores);
    std::printf("  parallel efficiency                %7.0f%% (the speedup divided by the %d CPUs)\n",
                100.0 * speedup / cores, cores);
    if (speedup > cores)
        std::printf("  (above 100%%: one CPU alone worked at a lower rate than each of the %d\n"
                    "  together, because their shares of the work fit the caches better or\n"
                    "  because other load on the machine slowed the one-CPU runs)\n",
                    cores);
    std::printf("  peak resident memory               %7.1f MiB\n", peak / 1024.0);
    const double ceiling = side_by_side_ceiling(cores);
    std::printf("\nfor comparison, the machine itself: %d independent one-thread copies of one\n"
                "scan's counts (n = 4000), run side by side, each ran at %.0f%% of the speed of\n"
                "one copy alone\n",
                cores, 100.0 * ceiling);
    std::remove(a.c_str());
    std::remove(b.c_str());
    std::remove(answers.c_str());
    rmdir(dir);
    return 0;
}
