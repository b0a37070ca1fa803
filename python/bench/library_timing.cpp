// The library's side of bench/python_bench.py: the same scans timed in C++,
// on pairs the Python side wrote, so that the two can be set side by side.
//
//   library_timing scan FILE N ROUNDS THREADS   median and least seconds of npgc::scan on pair 0
//   library_timing many FILE N PAIRS      seconds of one scanner's scan_many over every pair
//   library_timing check FILE N           pair 0's p-values and statistics, C99 hex floats
//
// FILE holds PAIRS pairs of N doubles each (first series, then second) in the
// machine's byte order; pair k's seed is k.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "npgc/npgc.h"

namespace {

using clock_type = std::chrono::steady_clock;

std::vector<double> read_all(const char *path) {
    std::vector<double> values;
    std::FILE *f = std::fopen(path, "rb");
    if (!f) return values;
    double chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, sizeof(double), 4096, f)) > 0) values.insert(values.end(), chunk, chunk + got);
    std::fclose(f);
    return values;
}

double seconds(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: library_timing scan|many|check FILE N [ROUNDS|PAIRS]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::vector<double> data = read_all(argv[2]);
    const std::size_t n = std::strtoul(argv[3], nullptr, 10);
    if (n == 0 || data.size() < 2 * n || data.size() % (2 * n) != 0) {
        std::fprintf(stderr, "library_timing: %s does not hold pairs of %zu values\n", argv[2], n);
        return 2;
    }
    const std::size_t pairs = data.size() / (2 * n);
    auto first = [&](std::size_t k) { return std::span<const double>(data.data() + 2 * k * n, n); };
    auto second = [&](std::size_t k) { return std::span<const double>(data.data() + (2 * k + 1) * n, n); };
    try {
        if (mode == "check") {
            for (const npgc::lag_result &r : npgc::scan(first(0), second(0), 0).lags)
                std::printf("%d %a %a %d\n", r.lag, r.p_value, r.statistic, r.defined_replicates);
        } else if (mode == "scan") {
            const int rounds = argc > 4 ? std::atoi(argv[4]) : 20;
            npgc::options opts;
            opts.threads = argc > 5 ? std::atoi(argv[5]) : 0;
            std::vector<double> times;
            for (int i = 0; i < rounds; ++i) {
                const auto start = clock_type::now();
                npgc::scan(first(0), second(0), 0, opts);
                times.push_back(seconds(start));
            }
            std::sort(times.begin(), times.end());
            std::printf("%.9f %.9f\n", times[times.size() / 2], times.front());
        } else if (mode == "many") {
            std::vector<npgc::pair_input> in;
            for (std::size_t k = 0; k < pairs; ++k)
                in.push_back({first(k), second(k), static_cast<std::int32_t>(k)});
            npgc::scanner pool;
            const auto start = clock_type::now();
            pool.scan_many(in);
            std::printf("%.9f %d\n", seconds(start), pool.threads());
        } else {
            std::fprintf(stderr, "library_timing: no mode %s\n", mode.c_str());
            return 2;
        }
    } catch (const npgc::error &e) {
        std::fprintf(stderr, "library_timing: %s\n", e.what());
        return 1;
    }
    return 0;
}
