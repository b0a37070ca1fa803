// Studies of many pairs through the library, measured in one run: pairs per
// second through one scanner (scan one pair after another on the whole
// pool, and scan_many), against one process of the tool per pair and
// against the ceiling of one-thread scans running side by side on every
// CPU, nothing shared; scan_many against the better of the two ways it
// chooses between (one pair after another, and whole pairs side by side,
// which the ceiling measures); then, at full
// capacity, a scan of 999 replicates against one of 99, in time and in
// peak memory. It first checks that scan_many gives scan's results.
//
//   cmake --build build --target npgc_many_pairs && build/bench/npgc_many_pairs [quick]
//
// quick measures a tenth of the pairs and cancels the 999-replicate scan.
//
// Then sequential p-values (stop_after): 100 pairs at n = 2000 with 9999
// replicates, through scan_many, with the option off, stop_after = 10 and
// stop_after = 9999, on independent series and on the validation study's
// linear design (b). `npgc_many_pairs sequential` runs this part alone.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "npgc/npgc.h"
#include "simulate.h"

using namespace npgc;

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

int cpus() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

struct pair_series {
    std::vector<double> first, second;
};

// Pair k: the second driven by the first's past, from a small generator of
// the benchmark's own.
pair_series make_pair(int n, int k) {
    std::uint64_t state = 88172645463325252ull + 7919ull * static_cast<std::uint64_t>(k);
    auto uniform = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    pair_series s{std::vector<double>(n), std::vector<double>(n)};
    double a = 0, b = 0;
    for (int t = 0; t < n; ++t) {
        const double x = uniform() - 0.5;
        b = 0.3 * b + 0.4 * a + uniform() - 0.5;
        a = 0.5 * a + x;
        s.first[t] = a;
        s.second[t] = b;
    }
    return s;
}

std::vector<pair_input> inputs_of(const std::vector<pair_series> &pairs) {
    std::vector<pair_input> in;
    for (std::size_t k = 0; k < pairs.size(); ++k)
        in.push_back(pair_input{pairs[k].first, pairs[k].second, static_cast<std::int32_t>(k)});
    return in;
}

bool same(const result &a, const result &b) {
    if (a.lags.size() != b.lags.size()) return false;
    for (std::size_t i = 0; i < a.lags.size(); ++i) {
        const double p = a.lags[i].p_value, q = b.lags[i].p_value;
        if (!((std::isnan(p) && std::isnan(q)) || p == q)) return false;
    }
    return true;
}

// The ceiling: every CPU running one-thread scans of its own share of the
// pairs, nothing shared between them.
double ceiling_seconds(const std::vector<pair_series> &pairs, int cores) {
    std::atomic<std::size_t> next{0};
    options one;
    one.threads = 1;
    const auto start = clock_type::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < cores; ++c)
        threads.emplace_back([&] {
            for (std::size_t k; (k = next.fetch_add(1)) < pairs.size();)
                scan(pairs[k].first, pairs[k].second, static_cast<std::int32_t>(k), one);
        });
    for (auto &t : threads) t.join();
    return seconds_since(start);
}

std::string write_series(const std::string &path, const std::vector<double> &v) {
    FILE *f = std::fopen(path.c_str(), "w");
    for (double x : v) std::fprintf(f, "%.17g\n", x);
    std::fclose(f);
    return path;
}

// One process of the tool per pair, one after another, answering its
// dialogue from a file.
double process_per_pair_seconds(const std::vector<pair_series> &pairs) {
    char dir[] = "/tmp/npgc-pairs-XXXXXX";
    if (mkdtemp(dir) == nullptr) std::exit(1);
    std::vector<std::string> answers;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const std::string stem = std::string(dir) + "/" + std::to_string(k);
        write_series(stem + "a", pairs[k].first);
        write_series(stem + "b", pairs[k].second);
        FILE *f = std::fopen((stem + ".in").c_str(), "w");
        std::fprintf(f, "%sa\n%sb\n%zu\n", stem.c_str(), stem.c_str(), k);
        std::fclose(f);
        answers.push_back(stem + ".in");
    }
    std::fflush(nullptr);
    const auto start = clock_type::now();
    for (const std::string &a : answers) {
        const pid_t child = fork();
        if (child == 0) {
            std::freopen(a.c_str(), "r", stdin);
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            execl(NPGC_BINARY, NPGC_BINARY, static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "the tool failed\n");
            std::exit(1);
        }
    }
    const double seconds = seconds_since(start);
    std::string clean = std::string("rm -rf ") + dir;
    if (std::system(clean.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir);
    return seconds;
}

// The process's own peak resident memory in KiB (VmHWM: of this program
// alone, not of the process it was started from).
long peak_kib() {
    FILE *f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(f);
    return kib;
}

// The child's part: one full-capacity scan, cancelled after chunks progress
// calls when chunks > 0; prints its peak memory.
int scan_as_child(int replicates, int chunks) {
    const pair_series s = make_pair(10803, 1);
    options opts;
    opts.replicates = replicates;
    int calls = 0;
    if (chunks > 0) opts.progress = [&](const progress_info &) { return ++calls < chunks; };
    try {
        scan(s.first, s.second, 1, opts);
    } catch (const error &e) {
        if (e.kind != error_kind::cancelled) return 1;
    }
    std::printf("%ld\n", peak_kib());
    return 0;
}

// A full-capacity scan in a fresh process of this program: its wall time
// and its peak resident memory.
struct child_figures {
    double seconds;
    long peak_kib;
};

child_figures scan_in_child(const char *self, int replicates, int chunks) {
    std::fflush(nullptr);
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) std::exit(1);
    const auto start = clock_type::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipe_ends[1], 1);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        const std::string r = std::to_string(replicates), c = std::to_string(chunks);
        execl(self, self, "--scan-child", r.c_str(), c.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipe_ends[1]);
    char text[64] = {};
    const ssize_t got = read(pipe_ends[0], text, sizeof text - 1);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds = seconds_since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got <= 0) {
        std::fprintf(stderr, "the scan failed\n");
        std::exit(1);
    }
    return {seconds, std::atol(text)};
}

// Sequential p-values. Pairs of one of the validation study's designs,
// its series seeds, at n values.
std::vector<pair_series> design_pairs(design_id design, int n, int count) {
    std::vector<pair_series> pairs;
    for (int r = 0; r < count; ++r) {
        pair_series s{std::vector<double>(n), std::vector<double>(n)};
        simulate_pair(design, n, series_seed(design, n, r), s.first.data(), s.second.data());
        pairs.push_back(std::move(s));
    }
    return pairs;
}

struct sequential_figures {
    double seconds;
    double mean_used;  // replicates used per tested lag (lag 0 left out)
};

sequential_figures scan_all(scanner &pool, const std::vector<pair_series> &pairs, int replicates,
                            int stop_after) {
    options opts;
    opts.replicates = replicates;
    opts.stop_after = stop_after;
    const auto start = clock_type::now();
    const std::vector<result> results = pool.scan_many(inputs_of(pairs), opts);
    const double seconds = seconds_since(start);
    double used = 0;
    long lags = 0;
    for (const result &r : results)
        for (const lag_result &l : r.lags)
            if (l.lag != 0) {
                used += l.replicates_used;
                ++lags;
            }
    return {seconds, lags > 0 ? used / lags : 0};
}

void sequential_section(scanner &pool, bool quick) {
    const int n = 2000, replicates = 9999, count = quick ? 10 : 100;
    std::printf("sequential p-values: %d pairs, n = %d, %d replicates, lags -5..5, scan_many on %d threads\n",
                count, n, replicates, pool.threads());
    std::printf("  %-34s %10s %10s %14s\n", "pairs, option", "seconds", "vs off", "replicates/lag");
    const std::vector<pair_series> independent = design_pairs(DESIGN_INDEPENDENT_AR, n, count);
    // The option off and stop_after = replicates take the same time but for
    // the machinery's cost: each is run twice, alternately, and the faster
    // run kept, so that a change in the machine's load between them shows less.
    sequential_figures off = scan_all(pool, independent, replicates, 0);
    sequential_figures all = scan_all(pool, independent, replicates, replicates);
    const sequential_figures ten = scan_all(pool, independent, replicates, 10);
    off.seconds = std::min(off.seconds, scan_all(pool, independent, replicates, 0).seconds);
    all.seconds = std::min(all.seconds, scan_all(pool, independent, replicates, replicates).seconds);
    auto row = [&](const char *what, const sequential_figures &f) {
        std::printf("  %-34s %10.2f %9.3fx %14.1f\n", what, f.seconds, f.seconds / off.seconds, f.mean_used);
    };
    row("(a) independent, off", off);
    row("(a) independent, stop_after 10", ten);
    row("(a) independent, stop_after 9999", all);
    const std::vector<pair_series> linear = design_pairs(DESIGN_LINEAR, n, count);
    row("(b) linear, stop_after 10", scan_all(pool, linear, replicates, 10));
    std::printf("  vs off: the time against (a) with the option off; off is %.1fx stop_after 10 on (a)\n"
                "  (off and stop_after %d: the faster of two runs each, run alternately)\n",
                off.seconds / ten.seconds, replicates);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::string(argv[1]) == "--scan-child")
        return scan_as_child(std::atoi(argv[2]), std::atoi(argv[3]));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool sequential_only = argc > 1 && std::string(argv[1]) == "sequential";
    const bool quick = argc > 1 && !sequential_only;
    const int cores = cpus();
    scanner pool;
    std::printf("npgc studies of many pairs on %d CPUs (a scanner of %d threads)\n", cores, pool.threads());
    if (sequential_only) {
        sequential_section(pool, false);
        return 0;
    }
    {
        std::vector<pair_series> check;
        for (int k = 0; k < 2 * cores + 3; ++k) check.push_back(make_pair(200 + 13 * k, k));
        const std::vector<result> many = pool.scan_many(inputs_of(check));
        for (std::size_t k = 0; k < check.size(); ++k)
            if (!same(many[k], scan(check[k].first, check[k].second, static_cast<std::int32_t>(k)))) {
                std::fprintf(stderr, "scan_many differs from scan at pair %zu: no figures\n", k);
                return 1;
            }
        std::printf("check: scan_many equals scan on %zu pairs\n\n", check.size());
    }

    std::printf("pairs per second (defaults: 99 replicates, lags -5..5)\n");
    std::printf("  %6s %6s %11s %11s %11s %11s %11s %9s %9s %9s\n", "n", "pairs", "process", "scan",
                "scan_many", "ceiling", "many/ceil", "many/proc", "many/scan", "many/best");
    struct size_row {
        int n, pairs;
    } rows[] = {{500, 200}, {2000, 200}, {10803, 20}};
    for (const size_row &row : rows) {
        const int count = quick ? std::max(2, row.pairs / 10) : row.pairs;
        std::vector<pair_series> pairs;
        for (int k = 0; k < count; ++k) pairs.push_back(make_pair(row.n, k));
        const std::vector<pair_input> in = inputs_of(pairs);

        auto start = clock_type::now();
        for (const pair_input &p : in) pool.scan(p.first, p.second, p.seed);
        const double one_by_one = seconds_since(start);
        start = clock_type::now();
        pool.scan_many(in);
        const double many = seconds_since(start);
        const double ceiling = ceiling_seconds(pairs, cores);
        const double process = process_per_pair_seconds(pairs);
        std::printf("  %6d %6d %11.1f %11.1f %11.1f %11.1f %11.2f %8.1fx %8.1fx %9.2f\n", row.n, count,
                    count / process, count / one_by_one, count / many, count / ceiling, ceiling / many,
                    process / many, one_by_one / many, std::min(one_by_one, ceiling) / many);
    }
    std::printf("  process: one process of the tool per pair; scan: a scanner's scan, one pair\n"
                "  after another on the whole pool; ceiling: %d one-thread scans side by side,\n"
                "  nothing shared; many/best: scan_many against the faster of scan and ceiling\n\n",
                cores);

    const child_figures r99 = scan_in_child(argv[0], 99, 0);
    const child_figures r999 = scan_in_child(argv[0], 999, quick ? 12 : 0);
    std::printf("full capacity (n = 10803), one scan in a process of its own\n");
    std::printf("  99 replicates   %8.3f s   peak %7.1f MiB\n", r99.seconds, r99.peak_kib / 1024.0);
    std::printf("  999 replicates  %8.3f s   peak %7.1f MiB%s\n", r999.seconds, r999.peak_kib / 1024.0,
                quick ? "   (cancelled after its first 12 chunks)" : "");
    if (!quick)
        std::printf("  time 999 / 99   %8.2fx   peak memory 999 / 99 %5.2fx\n", r999.seconds / r99.seconds,
                    static_cast<double>(r999.peak_kib) / r99.peak_kib);
    std::printf("\n");
    sequential_section(pool, quick);
    return 0;
}
