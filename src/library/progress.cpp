// Progress figures, and the user's callback called with them.
#include "library/progress.h"

namespace npgc::detail {

// Keeps a pointer to o, not a copy, so the options must outlive this state.
progress_state::progress_state(const options &o, std::size_t pairs) : opts(&o) {
    lag_count = static_cast<int>(pairs) * (2 * o.max_lag + 1);
    // Widened before multiplying, so the product is 64-bit: 2 pairs at max_lag 10 give 42 lags,
    // and 1000 replicates make 42000.
    replicates_total = static_cast<std::int64_t>(lag_count) * o.replicates;
}

void progress_state::add(int lags, std::int64_t replicates) {
    // Relaxed order suffices for plain tallies; a concurrent report may see a chunk's lags before
    // its replicates.
    lags_done.fetch_add(lags, std::memory_order_relaxed);
    replicates_done.fetch_add(replicates, std::memory_order_relaxed);
}

void progress_state::report() {
    if (!opts->progress) return;
    const progress_info info{lags_done.load(std::memory_order_relaxed), lag_count,
                             replicates_done.load(std::memory_order_relaxed), replicates_total};
    if (!opts->progress(info)) throw error(error_kind::cancelled, "the scan was cancelled");
}

namespace {

// On the calling thread: count and report.
void report_chunk(void *context, int lags, std::int64_t replicates) {
    auto *state = static_cast<progress_state *>(context);
    // Added first, so the callback's figures include the chunk just finished.
    state->add(lags, replicates);
    state->report();
}

}  // namespace

// The hook holds the bare pointer: *state must outlive the scan.
chunk_hook reporting_hook(progress_state *state) { return chunk_hook{report_chunk, state}; }

}  // namespace npgc::detail
