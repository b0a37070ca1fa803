// The library's own parts, shared by its files and its tests: the chunk
// plan, the hook a scan calls after each chunk, the ways of scanning, the
// checks on raw arrays. The thread count is in threads.h, the memory cap in
// memory_budget.h, the scanner's schedule and its policy in schedule.h. Not
// installed.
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

// Rows of positions a scan's block holds room for, in each of its two
// buffers: CHUNK_ROWS for n <= SERIES_LENGTH_MAX (as ever), and above it the
// most that any lag's chunk holds, chunk_rows(n, 1, threads, most_rows),
// so that a long series' block does not hold CHUNK_ROWS * n positions.
int layout_rows(int n, int threads, int most_rows = 0);

// A band of rows of pair bits, d = first .. end - 1 (a pair (t, s) lies on
// row s - t).
struct pair_row_band {
    int first, end;
    bool operator==(const pair_row_band &) const = default;
};

// The bands a chunk of `rows` rows of lag `lag` (not 0) on n values is
// counted in, on threads threads: consecutive, covering rows 1 .. n - 1 - m
// in order, each as many rows as keep the chunk's work on it, rows * 2 (n -
// m - d) * max(|lag|, SHORT_WINDOW) units summed over its rows d, within
// CHUNK_WORK * threads (budget instead, when above 0: the tests' seam), but
// at least one row. One band, {1, n - m}, where the whole chunk fits: every
// chunk that chunk_rows sizes to more than one row. A pure function.
std::vector<pair_row_band> pair_row_bands(int n, int lag, int rows, int threads, std::int64_t budget = 0);

// The rows of each chunk of a lag's rows 0..replicates, in order, each at
// most chunk_rows(n, lag, threads, most_rows). Without stop_after every
// chunk but the last has that many; with stop_after = H > 0 the first holds
// row 0 and H replicates (the fewest after which the lag can stop), and
// each next one twice the one before, up to the cap, so that a lag that
// stops early wastes little work. No chunk plan changes a result or a draw.
std::vector<int> lag_chunks(int n, int lag, int replicates, int threads, int stop_after,
                            int most_rows = 0);

// Called on the thread that runs a scan after each chunk of a lag, with how
// many lags (0, 1 or 2: lag 0 ends with lag -1) and replicates have been
// finished since the last call. It may throw; the scan then stops with
// nothing left running.
struct chunk_hook {
    void (*call)(void *context, int lags_done, std::int64_t replicates_done) = nullptr;
    void *context = nullptr;
};

// npgc::scan without its checks, for the tests that hold the fast scan
// against the plain one on series the checks refuse (non-finite or
// constant values). Options must be in range, n >= max_lag + 2, and every
// condition (at most CONDITIONS_MAX) of n values.
result unchecked_scan(const double *first, const double *second, int n, std::int32_t seed,
                      const options &opts);
result unchecked_scan(const double *first, const double *second, int n, std::int32_t seed,
                      const options &opts, condition_series conditions);

// unchecked_scan under a scanner's policy (schedule.h): within its memory
// cap, for the tests of the cap.
struct scan_policy;
result unchecked_scan(const double *first, const double *second, int n, std::int32_t seed,
                      const options &opts, const scan_policy &policy, condition_series conditions = {});

// The plain scans, in the test-support library (npgc_test_support: the
// tests, the study and the benchmark link it; it is not installed).

// The scan replicate by replicate through the reference kernels: copy or
// resample (under the residual null, the lag's fit plus its residuals at the
// resampled positions), standardize both working series, compute the
// statistic, given the conditions (each of n values, standardized once,
// with the lag's condition lags: options.condition_lags, or m for 0). The
// plain path every faster way must equal. Options are not checked.
result plain_scan(const double *first, const double *second, int n, std::int32_t seed,
                  const options &opts);
result plain_scan(const double *first, const double *second, int n, std::int32_t seed,
                  const options &opts, condition_series conditions);

// plain_scan, for the tests of the draws: *states is given the random
// source's state after each lag's last draw, lag -max_lag first.
result plain_scan(const double *first, const double *second, int n, std::int32_t seed,
                  const options &opts, std::vector<std::uint32_t> *states, condition_series conditions = {});

// unchecked_scan in chunks of at most most_rows rows (lag_chunks), without
// progress: for the tests that hold a scan's results and draws against
// every chunk plan.
result chunked_scan(const double *first, const double *second, int n, std::int32_t seed,
                    const options &opts, int most_rows, condition_series conditions = {});

// chunked_scan with each chunk counted in bands of rows of pairs of at most
// band_budget units (pair_row_bands), and progress called between them as
// a scan calls it: for the tests of the bands.
result banded_scan(const double *first, const double *second, int n, std::int32_t seed, const options &opts,
                   int most_rows, std::int64_t band_budget, condition_series conditions = {});

// The checks of npgc::check on raw arrays; throws npgc::error.
void check_series(const double *first, std::size_t first_length, const double *second,
                  std::size_t second_length, const options &opts);

// e as the error of pair `pair` of scan_many: the field set and the
// sentence prefixed "pair P: ".
error with_pair(const error &e, std::ptrdiff_t pair);

}  // namespace npgc::detail
