// The library's own parts, shared by its files and its tests: the checks'
// settings, the two ways of scanning, the thread count. Not installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "npgc/npgc.h"

namespace npgc::detail {

// Most rows of positions the engine counts in one call: lag l's rows are
// its observed statistic (row 0, the identity) and its replicates 1..R,
// taken in chunks of at most CHUNK_ROWS, so the working memory does not grow
// with R. With the default 99 replicates a lag of a short series is one
// chunk.
constexpr int CHUNK_ROWS = 100;

// Windows shorter than this cost the engine about as much as this one: a
// replicate of lag l on n values is n^2 * max(|l|, SHORT_WINDOW) units of
// work (options.progress).
constexpr int SHORT_WINDOW = 5;

// The chunk planner. Rows of lag `lag` (not 0) that one chunk may hold on
// threads threads: min(CHUNK_ROWS, max(1, floor(CHUNK_WORK * threads /
// (n^2 * max(|lag|, SHORT_WINDOW))))), so that a chunk is some 0.2 s of
// work whatever the size, and at most most_rows when that is above 0 (a
// seam for the tests: small chunks give the differential tests chunk edges
// at every size).
int chunk_rows(int n, int lag, int threads, int most_rows = 0);

// The rows of each chunk of a lag's rows 0..replicates, in order, each at
// most chunk_rows(n, lag, threads, most_rows). Without stop_after every
// chunk but the last has that many; with stop_after = H > 0 the first holds
// row 0 and H replicates (the fewest after which the lag can stop), and
// each next one twice the one before, up to the cap, so that a lag that
// stops early wastes little work. No chunk plan changes a result or a draw.
std::vector<int> lag_chunks(int n, int lag, int replicates, int threads, int stop_after,
                            int most_rows = 0);

// The threads to scan series of n values on for threads = requested: 1..
// THREADS_MAX as asked, or for 0 as many as the work keeps busy, at most the
// CPUs the process may use and at most NPGC_THREADS where that holds a
// whole number from 1 to THREADS_MAX.
int scan_threads(int n, int requested);

// The cap on automatic thread counts: the CPUs the process may use, capped
// by NPGC_THREADS. Throws bad_option (option "NPGC_THREADS") when the
// variable holds anything but a whole number from 0 to THREADS_MAX with
// blanks around it; an empty value, blanks alone or 0 leave the count
// uncapped.
int automatic_thread_limit();

// The thread cap NPGC_THREADS holds when its value is text, or 0 for none;
// throws as automatic_thread_limit does.
int thread_cap_from_text(const char *text);

// The most working memory the scans of one call hold together, in bytes:
// half of the smaller of the physical memory and the limit of the process's
// memory cgroup (asked once; memory_limit.cpp), or the figure the tests
// set. The scans run on fewer threads, down to one, to keep within it.
std::size_t memory_cap();

// The smallest memory limit of the cgroups that cgroups (the text of
// /proc/self/cgroup) names, with the cgroup file systems under root (v2
// memory.max in root and root/unified, v1 memory.limit_in_bytes in
// root/memory), each group and the groups above it; 0 for none. Linux only.
std::size_t cgroup_memory_limit(const std::string &cgroups, const std::string &root);

// For the tests: memory_cap() returns bytes from now on; 0 gives back the
// system's figure.
void set_memory_cap_for_tests(std::size_t bytes);

// For the tests: the most pairs scan_many has scanned side by side at once,
// in any scanner, since the last call; the count starts again at 0.
int take_most_side_by_side();

// For the tests and the benchmark: scan_many gives each pair about threads
// threads (groups of them side by side, or the whole pool for one pair at a
// time when threads is the scanner's); 0 gives back its own choice.
void set_threads_per_pair_for_tests(int threads);

// For the tests: scan_many, measuring which way is faster, takes pairs side
// by side (1) or one after another on the whole pool (2) whatever it
// measures; 0 gives back its own choice.
void set_many_verdict_for_tests(int verdict);

// Called on the thread that runs a scan after each chunk of a lag, with how
// many lags (0, 1 or 2: lag 0 ends with lag -1) and replicates have been
// finished since the last call. It may throw; the scan then stops with
// nothing left running.
struct chunk_hook {
    void (*call)(void *context, int lags_done, std::int64_t replicates_done) = nullptr;
    void *context = nullptr;
};

// The scan replicate by replicate through the reference kernels: copy or
// resample (under the residual null, the lag's fit plus its residuals at the
// resampled positions), standardize both working series, compute the
// statistic. The plain path every faster way must equal. Options are not
// checked.
result plain_scan(const double *first, const double *second, int n, std::int32_t seed,
                  const options &opts);

// plain_scan, for the tests of the draws: *states is given the random
// source's state after each lag's last draw, lag -max_lag first.
result plain_scan(const double *first, const double *second, int n, std::int32_t seed,
                  const options &opts, std::vector<std::uint32_t> *states);

// npgc::scan without its checks, for the tests that hold the fast scan
// against the plain one on series the checks refuse (non-finite or
// constant values). Options must be in range and n >= max_lag + 2.
result unchecked_scan(const double *first, const double *second, int n, std::int32_t seed,
                      const options &opts);

// unchecked_scan in chunks of at most most_rows rows (lag_chunks), without
// progress: for the tests that hold a scan's results and draws against
// every chunk plan.
result chunked_scan(const double *first, const double *second, int n, std::int32_t seed,
                    const options &opts, int most_rows);

// The checks of npgc::check on raw arrays; throws npgc::error.
void check_series(const double *first, std::size_t first_length, const double *second,
                  std::size_t second_length, const options &opts);

// e as the error of pair `pair` of scan_many: the field set and the
// sentence prefixed "pair P: ".
error with_pair(const error &e, std::ptrdiff_t pair);

}  // namespace npgc::detail
