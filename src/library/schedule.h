// How a scanner puts scans on its threads and memory: one pair on the whole
// pool (on the calling thread alone when the series are short, on fewer
// threads when the memory cap requires it), and many pairs side by side in
// groups of threads or one after another on the whole pool, by a choice
// that times itself. No choice changes a result or a draw. The choices
// follow the scanner's policy, which the tests and the benchmark set.
// Private to the library.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "library/fast_scan.h"
#include "library/memory_budget.h"
#include "library/progress.h"

namespace npgc::detail {

// What the scans of a scanner did, counted where its policy points to one:
// for the tests of the choices, which leave no trace in the results.
struct schedule_record {
    std::atomic<int> most_side_by_side{0};  // the most pairs scanned side by side at one time
    std::atomic<int> most_groups{0};        // the most groups of threads a run side by side had memory for
    std::atomic<int> side_by_side{0};       // pairs scanned side by side
    std::atomic<int> one_after_another{0};  // pairs of scan_many scanned one after another
    std::atomic<int> timed{0};              // runs side by side that compared their speed with the pool's
};

// The verdict of scan_many's measurement.
enum class forced_verdict {
    none,          // its own: measured where the pairs are long enough to pay
    side_by_side,  // measured, and side by side whatever it measures
    whole_pool,    // measured, and the whole pool whatever it measures
};

// A scanner's scheduling policy. The defaults leave every choice to the
// scanner; a test or the benchmark sets others on one scanner (through
// scanner_seams), and no other scanner sees them.
struct scan_policy {
    // Above 0: scan_many gives each pair about this many threads, in groups
    // of them side by side in whole rounds and the rest one after another on
    // the whole pool (the whole pool for every pair at the scanner's count).
    int threads_per_pair = 0;
    forced_verdict verdict = forced_verdict::none;
    // Above 0: the most working memory, in bytes, that the scans of one call
    // hold together, instead of the system's memory_cap().
    std::size_t memory_cap = 0;
    // Where the scans count what they did, or nullptr.
    schedule_record *record = nullptr;

    // The cap in force: memory_cap, or for 0 the system's.
    std::size_t cap() const { return memory_cap != 0 ? memory_cap : detail::memory_cap(); }
};

// A scanner's threads and the memory kept between its scans, and the ways
// of scanning on them. Runs one scan at a time (the scanner sees to that).
class scan_schedule {
public:
    // A pool of threads (the calling thread one of them), and one of the
    // calling thread alone. Throws out_of_memory when either cannot start.
    explicit scan_schedule(int threads);
    scan_schedule(const scan_schedule &) = delete;
    scan_schedule &operator=(const scan_schedule &) = delete;

    // The pool's threads, the calling thread included.
    int threads() const;

    // The scan of one checked pair of n values: on the whole pool, or on
    // the calling thread alone when the series are too short to keep more
    // threads busy; on fewer threads when the cap requires it or when memory
    // for all cannot be had. The groups' blocks are given back first when
    // keeping them would pass the cap. Progress through state, on the
    // calling thread.
    result scan_one(const double *first, const double *second, int n, std::int32_t seed,
                    const options &opts, progress_state *state, condition_series conditions = {});

    // results[i] = the scan of pairs[i] (checked, as tested), for every i:
    // whole pairs side by side in groups of the pool's threads, or one after
    // another on the whole pool, as the policy says or as measured (see
    // schedule.cpp). Progress through state, on the calling thread.
    void scan_pairs(std::span<const pair_input> pairs, const options &opts, std::vector<result> &results,
                    progress_state *state);

    scan_policy policy;

private:
    void one_after_another(std::span<const pair_input> pairs, std::size_t from, std::size_t to,
                           const options &opts, std::vector<result> &results, progress_state *state);
    bool side_by_side_groups(std::span<const pair_input> pairs, std::size_t from, std::size_t to, int count,
                             const options &opts, std::vector<result> &results, progress_state *state,
                             double rival_rate = 0, std::size_t check_at = 0);

    owned_pool pool_;
    owned_pool alone_;   // the calling thread alone, for short series
    owned_pool fitted_;  // fewer threads than the pool's, when memory is capped
    int fitted_for_ = 0;  // the threads fitted_ was started for
    scan_memory memory_;  // for scans on the whole pool (or fitted_)
    group_parts groups_;  // for pairs side by side
};

// The library's own way to a scanner's schedule, for its tests and the
// benchmark.
struct scanner_seams {
    // s's policy, which its scans follow from then on. Set it between scans
    // only. Throws logic_error on a moved-from scanner.
    static scan_policy &policy(scanner &s);
};

}  // namespace npgc::detail
