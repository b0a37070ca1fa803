// npgc::scan and the scanner: threads and memory obtained, checks made, the
// fast scan run, and progress reported on the calling thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "library/fast_scan.h"
#include "library/tested_series.h"
#include "stats/constants.h"

namespace npgc {

// The defaults are the kernels' fixed constants, which the tool has always used.
static_assert(DEFAULT_REPLICATES == BOOTSTRAP_COUNT - 1 && DEFAULT_MAX_LAG == MAX_LAG &&
              DEFAULT_EPSILON == EPSILON && DEFAULT_RESTART_PROBABILITY == RESTART_PROBABILITY);

namespace detail {

int automatic_thread_limit() {
    int limit = cpus_available();
    // NPGC_THREADS: a whole number from 1 to THREADS_MAX caps it; anything
    // else is ignored.
    if (const char *text = std::getenv("NPGC_THREADS")) {
        char *end = nullptr;
        const long cap = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && cap >= 1 && cap <= THREADS_MAX && cap < limit)
            limit = static_cast<int>(cap);
    }
    return limit;
}

int scan_threads(int n, int requested) {
    if (requested > 0) return requested;
    return std::min(engine_threads(n, CHUNK_ROWS, 0), automatic_thread_limit());
}

namespace {

// The progress figures of one scan or of many pairs together, and the
// user's callback, called on the calling thread.
struct progress_state {
    const options *opts;
    std::atomic<int> lags_done{0};
    std::atomic<std::int64_t> replicates_done{0};
    int lag_count = 0;
    std::int64_t replicates_total = 0;

    progress_state(const options &o, std::size_t pairs) : opts(&o) {
        lag_count = static_cast<int>(pairs) * (2 * o.max_lag + 1);
        replicates_total = static_cast<std::int64_t>(lag_count) * o.replicates;
    }

    void add(int lags, std::int64_t replicates) {
        lags_done.fetch_add(lags, std::memory_order_relaxed);
        replicates_done.fetch_add(replicates, std::memory_order_relaxed);
    }

    // Calls the callback, if any; throws cancelled when it says stop.
    void report() {
        if (!opts->progress) return;
        const progress_info info{lags_done.load(std::memory_order_relaxed), lag_count,
                                 replicates_done.load(std::memory_order_relaxed), replicates_total};
        if (!opts->progress(info)) throw error(error_kind::cancelled, "the scan was cancelled");
    }
};

// On the calling thread: count and report.
void report_chunk(void *context, int lags, std::int64_t replicates) {
    auto *state = static_cast<progress_state *>(context);
    state->add(lags, replicates);
    state->report();
}

result scan_on(const double *first, const double *second, int n, std::int32_t seed,
               const options &opts, engine_pool *pool, scan_memory *memory, progress_state *state) {
    return fast_scan(first, second, n, seed, opts, pool, memory, chunk_hook{report_chunk, state});
}

}  // namespace

result unchecked_scan(const double *first, const double *second, int n, std::int32_t seed,
                      const options &opts) {
    scan_memory memory;
    owned_pool pool = obtain_pool_and_memory(n, scan_threads(n, opts.threads), &memory);
    progress_state state(opts, 1);
    return scan_on(first, second, n, seed, opts, pool.get(), &memory, &state);
}

}  // namespace detail

result scan(std::span<const double> first, std::span<const double> second, std::int32_t seed,
            const options &opts) {
    const detail::tested_pair tested(first, second, opts);
    result r = detail::unchecked_scan(tested.first(), tested.second(), tested.length(), seed, opts);
    tested.record(&r);
    return r;
}

// The scanner's pool, and memory kept between scans: one block for scans on
// the whole pool, and for pairs side by side one block and one single-thread
// pool for each thread.
struct scanner::impl {
    detail::owned_pool pool;
    detail::owned_pool alone;  // the calling thread alone, for short series
    detail::scan_memory memory;
    std::vector<detail::scan_memory> own_memory;
    std::vector<detail::owned_pool> own_pool;

    // A scan of one pair: on the whole pool, or on the calling thread alone
    // when the series are too short to keep more threads busy; on fewer
    // threads of a pool of their own when memory for all cannot be had.
    result scan_one(const double *first, const double *second, int n, std::int32_t seed,
                    const options &opts, detail::progress_state *state) {
        engine_pool *on = detail::scan_threads(n, 0) > 1 ? pool.get() : alone.get();
        if (memory.reserve(n, engine_pool_threads(on)))
            return detail::scan_on(first, second, n, seed, opts, on, &memory, state);
        detail::owned_pool fewer =
            detail::obtain_pool_and_memory(n, engine_pool_threads(on) / 2, &memory);
        return detail::scan_on(first, second, n, seed, opts, fewer.get(), &memory, state);
    }
};

scanner::scanner(int threads) : impl_(std::make_unique<impl>()) {
    if (threads < 0 || threads > THREADS_MAX) throw option_error("threads", std::to_string(threads));
    const int count = threads > 0 ? threads : detail::automatic_thread_limit();
    impl_->pool = detail::owned_pool(start_engine_pool(count));
    impl_->alone = detail::owned_pool(start_engine_pool(1));
    if (impl_->pool.get() == nullptr || impl_->alone.get() == nullptr)
        throw error(error_kind::out_of_memory, "not enough memory for the scanner's threads");
}

scanner::~scanner() = default;
scanner::scanner(scanner &&) noexcept = default;
scanner &scanner::operator=(scanner &&) noexcept = default;

int scanner::threads() const { return engine_pool_threads(impl_->pool.get()); }

result scanner::scan(std::span<const double> first, std::span<const double> second,
                     std::int32_t seed, const options &opts) {
    const detail::tested_pair tested(first, second, opts);
    detail::progress_state state(opts, 1);
    result r = impl_->scan_one(tested.first(), tested.second(), tested.length(), seed, opts, &state);
    tested.record(&r);
    return r;
}

namespace {

// Pairs side by side: each thread of the pool takes whole pairs from a
// counter and scans each alone, in memory of its own. The calling thread
// takes pairs too, reports progress between its chunks and, once no pair is
// left to take, while the others finish. A failure anywhere stops every
// thread at its next chunk; the first one is thrown on the calling thread.
struct side_by_side {
    std::span<const pair_input> pairs;
    const options *opts;
    std::vector<result> *results;
    std::vector<detail::scan_memory> *memory;
    std::vector<detail::owned_pool> *pools;
    int workers = 0;  // threads with memory of their own
    detail::progress_state *state;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> settled{0};  // pairs finished or abandoned
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable changed;
    std::exception_ptr failure;

    void fail(std::exception_ptr e) {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!failure) failure = e;
        }
        stop.store(true, std::memory_order_release);
    }

    void settle_one() {
        {
            std::lock_guard<std::mutex> hold(lock);
            settled.fetch_add(1, std::memory_order_acq_rel);
        }
        changed.notify_all();
    }
};

struct stopped {};  // a worker's scan, abandoned because another failed

struct worker_hook {
    side_by_side *job;
    bool calling;  // the calling thread: it reports progress
};

void after_chunk(void *context, int lags, std::int64_t replicates) {
    auto *hook = static_cast<worker_hook *>(context);
    hook->job->state->add(lags, replicates);
    if (hook->job->stop.load(std::memory_order_acquire)) throw stopped{};
    if (hook->calling) hook->job->state->report();
}

void run_pairs(void *context, int thread) {
    auto &job = *static_cast<side_by_side *>(context);
    if (thread >= job.workers) return;
    worker_hook hook{&job, thread == 0};
    for (;;) {
        if (job.stop.load(std::memory_order_acquire)) break;
        const std::size_t i = job.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= job.pairs.size()) break;
        const pair_input &p = job.pairs[i];
        try {
            (*job.results)[i] = detail::fast_scan(p.first.data(), p.second.data(),
                                                  static_cast<int>(p.first.size()), p.seed, *job.opts,
                                                  (*job.pools)[thread].get(), &(*job.memory)[thread],
                                                  detail::chunk_hook{after_chunk, &hook});
        } catch (const stopped &) {
        } catch (...) {
            job.fail(std::current_exception());
        }
        job.settle_one();
    }
    if (thread != 0) return;
    // The calling thread: no pair left to take; report while the pairs
    // taken by the others finish.
    const std::size_t taken = std::min(job.next.load(), job.pairs.size());
    std::unique_lock<std::mutex> hold(job.lock);
    while (job.settled.load(std::memory_order_acquire) < taken) {
        job.changed.wait_for(hold, std::chrono::milliseconds(50));
        if (job.stop.load(std::memory_order_acquire)) continue;
        hold.unlock();
        try {
            job.state->report();
        } catch (...) {
            job.fail(std::current_exception());
        }
        hold.lock();
    }
}

}  // namespace

std::vector<result> scanner::scan_many(std::span<const pair_input> pairs, const options &opts) {
    const detail::tested_pairs tested(pairs, opts);
    pairs = tested.inputs();  // from here on the pairs as tested
    std::vector<result> results(pairs.size());
    detail::progress_state state(opts, pairs.size());
    const int threads = this->threads();
    // Whole pairs side by side when there are at least as many as threads:
    // as many rounds of them as fill every thread, and the rest one after
    // another on the whole pool, so no thread idles at the end.
    std::size_t side = threads > 1 ? pairs.size() / threads * threads : 0;
    if (side > 0) {
        int longest = 0;
        for (std::size_t i = 0; i < side; ++i)
            longest = std::max(longest, static_cast<int>(pairs[i].first.size()));
        impl_->own_memory.resize(threads);
        while (static_cast<int>(impl_->own_pool.size()) < threads)
            impl_->own_pool.emplace_back(start_engine_pool(1));
        side_by_side job;
        job.pairs = pairs.first(side);
        job.opts = &opts;
        job.results = &results;
        job.memory = &impl_->own_memory;
        job.pools = &impl_->own_pool;
        job.state = &state;
        while (job.workers < threads && impl_->own_pool[job.workers].get() != nullptr &&
               impl_->own_memory[job.workers].reserve(longest, 1))
            ++job.workers;
        if (job.workers == 0) {
            side = 0;  // no memory for a thread of its own: all one after another
        } else {
            run_on_threads(impl_->pool.get(), run_pairs, &job);
            if (job.failure) std::rethrow_exception(job.failure);
        }
    }
    for (std::size_t i = side; i < pairs.size(); ++i) {
        const pair_input &p = pairs[i];
        results[i] = impl_->scan_one(p.first.data(), p.second.data(), static_cast<int>(p.first.size()),
                                     p.seed, opts, &state);
    }
    tested.record(&results);
    return results;
}

}  // namespace npgc
