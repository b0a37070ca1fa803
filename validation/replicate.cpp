/*
 * Spreads the replications of one design and length over threads and tallies their p-values. The
 * workers draw indices from a shared atomic counter, simulate a pair, scan it and fill that
 * replication's own slice of one array. Only after all of them have joined does the calling thread
 * count, so the tallies need no locks and do not depend on scheduling.
 */
#include "replicate.h"

#include <sched.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "library/scan_core.h"

namespace npgc {

namespace {

// The study's one call into the tool's library. Each replication's scan runs
// on one thread: the study itself spreads replications over the CPUs.
bool scan_p_values(const double *first, const double *second, int n, int seed, double *p_values) {
    options one_thread;
    one_thread.threads = 1;
    // An exception leaving a std::thread's function would end the process, so the library's error
    // is turned into a return value here.
    try {
        const result r = detail::unchecked_scan(first, second, n, seed, one_thread);
        for (int l = 0; l < LAG_COUNT; ++l) p_values[l] = r.lags[l].p_value;
        return true;
    } catch (const error &) {
        return false;
    }
}

// Takes replication indices from next until none are left and writes each
// one's eleven p-values to p_values[r * LAG_COUNT ..].
void work(design_id design, int n, int replications, std::atomic<int> *next,
          std::atomic<bool> *failed, double *p_values) {
    std::vector<double> first(n), second(n);
    for (;;) {
        // fetch_add hands out each index once, so no two workers write the same slice. The counter
        // may end above replications, which is harmless as each worker checks it.
        const int r = next->fetch_add(1);
        if (r >= replications || failed->load()) return;
        // The seeds depend on r and not on the worker, which keeps the results the same for any
        // number of threads.
        simulate_pair(design, n, series_seed(design, n, r), first.data(), second.data());
        if (!scan_p_values(first.data(), second.data(), n, tool_seed(design, n, r),
                           p_values + static_cast<long>(r) * LAG_COUNT))
            failed->store(true);
    }
}

}  // namespace

bool count_rejections(design_id design, int n, int replications, int workers,
                      rejection_counts *counts) {
    std::vector<double> p_values(static_cast<std::size_t>(replications) * LAG_COUNT);
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    if (workers < 1) workers = 1;
    // With no replications one worker remains and returns at its first check.
    if (workers > replications) workers = replications > 0 ? replications : 1;
    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w)
        threads.emplace_back(work, design, n, replications, &next, &failed, p_values.data());
    // The calling thread is the last worker, so only workers - 1 threads are started.
    work(design, n, replications, &next, &failed, p_values.data());
    // Joining makes the workers' plain writes to p_values visible here; reading earlier would be a
    // data race.
    for (auto &t : threads) t.join();
    // On failure *counts is left as the caller passed it.
    if (failed.load()) return false;

    *counts = rejection_counts{};
    counts->replications = replications;
    pooled_size_counts &pooled = counts->pooled;
    for (int r = 0; r < replications; ++r) {
        long long size_lags = 0, size_rejections[LEVEL_COUNT] = {};
        for (int l = 0; l < LAG_COUNT; ++l) {
            if (l == MAX_LAG) continue;
            const double p = p_values[static_cast<std::size_t>(r) * LAG_COUNT + l];
            // A NaN would fail p <= level anyway, but it must also stay out of with_p_value and
            // size_lags, the denominators of the rates.
            if (std::isnan(p)) continue;  // no p-value: the line reads nan
            ++counts->with_p_value[l];
            const bool size = !tests_causal_direction(design, l - MAX_LAG);
            size_lags += size;
            // Levels are counted independently: p = 0.07 rejects at 0.10 only, p = 0.05 at both.
            for (int k = 0; k < LEVEL_COUNT; ++k)
                if (p <= LEVELS[k]) {
                    ++counts->rejections[l][k];
                    size_rejections[k] += size;
                }
        }
        // Squares and products are taken per replication, before summing. Two replications with b
        // = 5 and a = 1 and 0 add up to lags 10, lags_squared 50, rejections 1, rejections_squared
        // 1 and rejections_times_lags 5.
        pooled.lags += size_lags;
        pooled.lags_squared += size_lags * size_lags;
        for (int k = 0; k < LEVEL_COUNT; ++k) {
            pooled.rejections[k] += size_rejections[k];
            pooled.rejections_squared[k] += size_rejections[k] * size_rejections[k];
            pooled.rejections_times_lags[k] += size_rejections[k] * size_lags;
        }
    }
    return true;
}

// The affinity mask comes first because it respects limits set on the process. If the call fails,
// the hardware count is used, which may itself be 0 when unknown.
int available_cpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? static_cast<int>(hardware) : 1;
}

}  // namespace npgc
