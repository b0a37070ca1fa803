// Progress of one scan, or of many pairs together: the figures the chunks
// finished add up to, reported to the user's callback on the calling
// thread. Private to the library.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "library/scan_core.h"

namespace npgc::detail {

// The figures of options.progress for `pairs` pairs scanned with o's
// max_lag and replicates. add() may be called from any thread; report()
// on the calling thread only.
struct progress_state {
    const options *opts;
    std::atomic<int> lags_done{0};
    std::atomic<std::int64_t> replicates_done{0};
    int lag_count = 0;                 // pairs * (2 * max_lag + 1)
    std::int64_t replicates_total = 0;  // lag_count * replicates

    progress_state(const options &o, std::size_t pairs);

    // Counts lags and replicates finished.
    void add(int lags, std::int64_t replicates);

    // Calls the callback, if any, with the figures so far; throws cancelled
    // when it says stop, and lets whatever it throws through.
    void report();
};

// The hook of a scan whose chunks all end on the calling thread: each
// chunk's figures added to *state, and then reported.
chunk_hook reporting_hook(progress_state *state);

}  // namespace npgc::detail
