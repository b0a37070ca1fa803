// The fast scan: every chunk of a lag's replicates counted at once by the
// engine on a pool of threads, while the scan's own thread makes the next
// chunk's draws. Private to the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "library/scan_core.h"
#include "stats/engine/engine.h"

namespace npgc::detail {

// One block of working memory for scans of up to a given size, kept between
// scans: obtained once, cleared on first use, released with the holder.
class scan_memory {
public:
    scan_memory() = default;
    scan_memory(const scan_memory &) = delete;
    scan_memory &operator=(const scan_memory &) = delete;
    scan_memory(scan_memory &&other) noexcept
        : block(other.block), bytes(other.bytes), fresh(other.fresh), with_masks(other.with_masks) {
        other.block = nullptr;
        other.bytes = 0;
    }
    scan_memory &operator=(scan_memory &&) = delete;
    ~scan_memory();

    // Bytes a scan of n values on threads threads needs (in chunks of at
    // most most_rows rows, the tests' seam, when above 0), given up to
    // conditions conditioning series. It grows with each of n, threads and
    // conditions. A pure function. Above SERIES_LENGTH_MAX values, without
    // conditions: (66 + 22 R + 57.5 T) n + 24 tile_capacity(n) bytes, (72 +
    // 28 R + 61.5 T) n + ... above 65536 values (32-bit rank intervals), and
    // at most 256 KiB for each thread and one more, R = layout_rows(n, T), T
    // = threads (no kept target masks; each condition adds some 14 n, 20 n
    // above 65536).
    static std::size_t bytes_for(int n, int threads, int most_rows = 0, int conditions = 0);

    // Makes sure the block holds bytes_for(n, threads, most_rows,
    // conditions), or failing that what a scan needs without kept target
    // masks; false, keeping the block it had, when neither can be obtained.
    bool reserve(int n, int threads, int most_rows = 0, int conditions = 0);

    char *block = nullptr;
    std::size_t bytes = 0;
    bool fresh = false;       // obtained and not yet cleared
    bool with_masks = false;  // the last reserve made room for kept target masks
};

// Scans first and second (n values, checked) given the conditions (checked,
// n values each, at most CONDITIONS_MAX) with the options' replicates,
// max_lag, epsilon, restart probability, stop_after, null and condition
// lags, on pool, in memory that holds scan_memory::bytes_for(n,
// engine_pool_threads(pool), most_rows, conditions.size()), in the chunks of
// lag_chunks (most_rows: its seam for the tests). hook is called after each
// chunk; whatever it throws leaves the scan with nothing running.
// A chunk whose work is more than CHUNK_WORK per thread (one replicate at
// a long series) is counted in bands of its rows of pairs (pair_row_bands;
// band_budget is the tests' seam), hook called between them with nothing
// finished.
result fast_scan(const double *first, const double *second, int n, std::int32_t seed,
                 const options &opts, engine_pool *pool, scan_memory *memory, chunk_hook hook,
                 int most_rows = 0, condition_series conditions = {}, std::int64_t band_budget = 0);

// A pool of threads, owned: joined when the holder goes.
class owned_pool {
public:
    explicit owned_pool(engine_pool *pool = nullptr) : pool_(pool) {}
    owned_pool(const owned_pool &) = delete;
    owned_pool &operator=(const owned_pool &) = delete;
    owned_pool(owned_pool &&other) noexcept : pool_(other.pool_) { other.pool_ = nullptr; }
    owned_pool &operator=(owned_pool &&other) noexcept {
        if (this != &other) {
            stop_engine_pool(pool_);
            pool_ = other.pool_;
            other.pool_ = nullptr;
        }
        return *this;
    }
    ~owned_pool() { stop_engine_pool(pool_); }
    engine_pool *get() const { return pool_; }

private:
    engine_pool *pool_;
};

// Obtains memory for a scan of n values (given up to conditions conditioning
// series) on up to threads threads, halving the count while the memory
// cannot be had, and then starts a pool of that many (fewer where the
// system refuses a thread). Throws out_of_memory only when one thread
// cannot run.
owned_pool obtain_pool_and_memory(int n, int threads, scan_memory *memory, int most_rows = 0,
                                  int conditions = 0);

}  // namespace npgc::detail
