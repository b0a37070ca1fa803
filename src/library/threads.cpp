// NPGC_THREADS and the thread count of a scan.
#include "library/threads.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "library/scan_core.h"
#include "stats/engine/engine.h"

namespace npgc::detail {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

int thread_cap_from_text(const char *text) {
    const std::string given(text);
    std::size_t from = 0, to = given.size();
    while (from < to && blank(given[from])) ++from;
    while (to > from && blank(given[to - 1])) --to;
    // Blank text means no cap, the same answer as 0.
    if (from == to) return 0;
    int cap = 0;
    for (std::size_t i = from; i < to; ++i) {
        // Stopping once cap has passed THREADS_MAX keeps a long run of digits from overflowing the
        // int. The last digit can still carry cap over the limit, hence the second test after the
        // loop.
        if (given[i] < '0' || given[i] > '9' || cap > THREADS_MAX) {
            cap = -1;
            break;
        }
        cap = cap * 10 + (given[i] - '0');
    }
    if (cap < 0 || cap > THREADS_MAX)
        throw option_error("NPGC_THREADS", given.size() > 40 ? given.substr(0, 40) + "..." : given);
    return cap;
}

int automatic_thread_limit() {
    int limit = cpus_available();
    if (const char *text = std::getenv("NPGC_THREADS")) {
        const int cap = thread_cap_from_text(text);
        // The variable can only lower the limit, never raise it above the CPUs available.
        if (cap > 0 && cap < limit) limit = cap;
    }
    return limit;
}

int scan_threads(int n, int requested) {
    // A count asked for returns before NPGC_THREADS is read, so a malformed value cannot fail such
    // a call.
    if (requested > 0) return requested;
    return std::min(engine_threads(n, CHUNK_ROWS, 0), automatic_thread_limit());
}

}  // namespace npgc::detail
