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

}  // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::string(argv[1]) == "--scan-child")
        return scan_as_child(std::atoi(argv[2]), std::atoi(argv[3]));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool quick = argc > 1;
    const int cores = cpus();
    scanner pool;
    std::printf("npgc studies of many pairs on %d CPUs (a scanner of %d threads)\n", cores, pool.threads());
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
    return 0;
}
