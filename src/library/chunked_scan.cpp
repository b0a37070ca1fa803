// The fast scan in chunks of a test's size, for the tests that hold a scan's
// results and draws against every chunk plan. In the test-support library.
#include "library/fast_scan.h"
#include "library/scan_core.h"
#include "library/threads.h"
#include "library/progress.h"

namespace npgc::detail {

result chunked_scan(const double *first, const double *second, int n, std::int32_t seed,
                    const options &opts, int most_rows, condition_series conditions) {
    scan_memory memory;
    owned_pool pool = obtain_pool_and_memory(n, scan_threads(n, opts.threads), &memory, most_rows,
                                             static_cast<int>(conditions.size()));
    return fast_scan(first, second, n, seed, opts, pool.get(), &memory, chunk_hook{}, most_rows, conditions);
}

result banded_scan(const double *first, const double *second, int n, std::int32_t seed, const options &opts,
                   int most_rows, std::int64_t band_budget, condition_series conditions) {
    scan_memory memory;
    owned_pool pool = obtain_pool_and_memory(n, scan_threads(n, opts.threads), &memory, most_rows,
                                             static_cast<int>(conditions.size()));
    progress_state state(opts, 1);
    return fast_scan(first, second, n, seed, opts, pool.get(), &memory, reporting_hook(&state), most_rows,
                     conditions, band_budget);
}

}  // namespace npgc::detail
