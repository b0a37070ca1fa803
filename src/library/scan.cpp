// npgc::scan and the scanner: threads and memory obtained, checks made, the
// fast scan run, and progress reported on the calling thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "library/fast_scan.h"
#include "library/tested_series.h"
#include "stats/constants.h"

namespace npgc {


namespace detail {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The most pairs scan_many has run side by side at once, for the tests.
std::atomic<int> most_side_by_side{0};

// The most threads, from 1 to threads, that a scan of n values can run on
// within budget bytes (1 when even one thread needs more).
int threads_within(int n, int threads, std::size_t budget) {
    if (threads <= 1) return 1;
    if (scan_memory::bytes_for(n, threads) <= budget) return threads;
    int fits = 1, does_not = threads;  // bytes_for grows with the threads
    while (does_not - fits > 1) {
        const int mid = fits + (does_not - fits) / 2;
        if (scan_memory::bytes_for(n, mid) <= budget) fits = mid;
        else does_not = mid;
    }
    return fits;
}

std::atomic<int> threads_per_pair_set{0};  // for the tests: 0, or the threads each pair is given
std::atomic<int> verdict_set{0};           // for the tests: 0 measured, 1 side by side, 2 the whole pool

// The threads of each of groups groups: threads shared out as evenly as can be.
std::vector<int> group_sizes(int threads, int groups) {
    std::vector<int> sizes(groups, threads / groups);
    for (int k = 0; k < threads % groups; ++k) ++sizes[k];
    return sizes;
}

void give_back(scan_memory *memory) {
    release_memory(memory->block, memory->bytes);
    memory->block = nullptr;
    memory->bytes = 0;
    memory->fresh = false;
}

}  // namespace

int thread_cap_from_text(const char *text) {
    const std::string given(text);
    std::size_t from = 0, to = given.size();
    while (from < to && blank(given[from])) ++from;
    while (to > from && blank(given[to - 1])) --to;
    if (from == to) return 0;
    int cap = 0;
    for (std::size_t i = from; i < to; ++i) {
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
        if (cap > 0 && cap < limit) limit = cap;
    }
    return limit;
}

int scan_threads(int n, int requested) {
    if (requested > 0) return requested;
    return std::min(engine_threads(n, CHUNK_ROWS, 0), automatic_thread_limit());
}

int take_most_side_by_side() { return most_side_by_side.exchange(0); }

void set_threads_per_pair_for_tests(int threads) { threads_per_pair_set.store(threads); }

void set_many_verdict_for_tests(int verdict) { verdict_set.store(verdict); }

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
    const int threads = threads_within(n, scan_threads(n, opts.threads), memory_cap());
    owned_pool pool = obtain_pool_and_memory(n, threads, &memory);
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

namespace {

// Memory and pools for pairs side by side, kept between scans: one block
// and one pool for each group of threads.
struct group_parts {
    std::vector<detail::scan_memory> memory;
    std::vector<detail::owned_pool> pools;
    std::vector<int> pools_for;  // the threads each pool was started for

    std::size_t bytes() const {
        std::size_t total = 0;
        for (const detail::scan_memory &m : memory) total += m.bytes;
        return total;
    }
    void give_back_from(std::size_t first) {
        for (std::size_t k = first; k < memory.size(); ++k) detail::give_back(&memory[k]);
    }
};

// A pair's work, roughly, in the units of the engine's own estimate: for
// each row its preparation, some 30 a position, and its pairs, some 7 a
// row word. Only compared with itself, to weigh pairs of other lengths.
double work_of(const pair_input &p) {
    const double n = static_cast<double>(p.first.size());
    return 30.0 * n + 7.0 * (n - 2) * std::floor((n + 63) / 64) / 2.0;
}

double work_of(std::span<const pair_input> pairs) {
    double total = 0;
    for (const pair_input &p : pairs) total += work_of(p);
    return total;
}

// Pairs side by side: each of the first `groups` threads of the pool takes
// whole pairs from a counter and scans each on its group's own pool, in
// memory of its own. The calling thread takes pairs too, reports progress
// between its chunks and, once no pair is left to take, while the others
// finish. A failure anywhere stops every thread at its next chunk; the
// first one is thrown on the calling thread. With a rival rate, the job
// times itself: once check_at pairs are done, it stops taking pairs if
// their work went slower than the rival's; scanned says which were.
struct side_by_side {
    using clock = std::chrono::steady_clock;
    std::span<const pair_input> pairs;
    std::size_t offset = 0;  // of pairs[0] in results
    const options *opts;
    std::vector<result> *results;
    std::vector<char> scanned;  // per pair: its result is in
    group_parts *parts;
    int workers = 0;  // groups with memory of their own
    detail::progress_state *state;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> settled{0};  // pairs finished, abandoned or left
    std::atomic<bool> stop{false};
    std::atomic<bool> cut{false};  // no more pairs taken: the rest go elsewhere
    std::atomic<int> running{0};  // pairs being scanned now, for the tests' count
    double rival_rate = 0;         // work a second the other way, or 0
    std::size_t check_at = 0;      // pairs done when the rates are compared
    double work_done = 0;          // under lock
    clock::time_point start;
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

    // A pair taken is settled once: with work its scan's, 0 when none was done.
    void settle_one(double work) {
        {
            std::lock_guard<std::mutex> hold(lock);
            const std::size_t done = settled.fetch_add(1, std::memory_order_acq_rel) + 1;
            work_done += work;
            if (rival_rate > 0 && done == check_at) {
                const double seconds = std::chrono::duration<double>(clock::now() - start).count();
                if (work_done < rival_rate * seconds) cut.store(true, std::memory_order_release);
            }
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
        if (job.stop.load(std::memory_order_acquire) || job.cut.load(std::memory_order_acquire)) break;
        const std::size_t i = job.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= job.pairs.size()) break;
        if (job.cut.load(std::memory_order_acquire)) {
            job.settle_one(0);  // left for elsewhere
            break;
        }
        const pair_input &p = job.pairs[i];
        double work = 0;
        const int now = job.running.fetch_add(1, std::memory_order_relaxed) + 1;
        int most = detail::most_side_by_side.load(std::memory_order_relaxed);
        while (now > most && !detail::most_side_by_side.compare_exchange_weak(most, now)) {
        }
        try {
            (*job.results)[job.offset + i] = detail::fast_scan(
                p.first.data(), p.second.data(), static_cast<int>(p.first.size()), p.seed, *job.opts,
                job.parts->pools[thread].get(), &job.parts->memory[thread], detail::chunk_hook{after_chunk, &hook});
            job.scanned[i] = 1;
            work = work_of(p);
        } catch (const stopped &) {
        } catch (...) {
            job.fail(std::current_exception());
        }
        job.running.fetch_sub(1, std::memory_order_relaxed);
        job.settle_one(work);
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

int longest_of(std::span<const pair_input> pairs) {
    int longest = 0;
    for (const pair_input &p : pairs) longest = std::max(longest, static_cast<int>(p.first.size()));
    return longest;
}

// The most groups, up to groups, of the threads whose blocks for pairs of
// up to longest values, as they will be (a block kept where it is larger),
// stay within cap together beside `beside` bytes held elsewhere; 1 when
// not even two do.
int groups_within(const group_parts &parts, int longest, int groups, int threads, std::size_t beside,
                  std::size_t cap) {
    for (; groups > 1; --groups) {
        const std::vector<int> sizes = detail::group_sizes(threads, groups);
        std::size_t total = beside;
        for (int k = 0; k < groups; ++k) {
            const std::size_t held = k < static_cast<int>(parts.memory.size()) ? parts.memory[k].bytes : 0;
            total += std::max(held, detail::scan_memory::bytes_for(longest, sizes[k]));
        }
        if (total <= cap) break;
    }
    return groups;
}

}  // namespace

// The scanner's pool, and memory kept between scans: one block for scans on
// the whole pool, and the groups' parts for pairs side by side. scanning
// marks the one scan it runs at a time.
struct scanner::impl {
    std::atomic<bool> scanning{false};
    detail::owned_pool pool;
    detail::owned_pool alone;   // the calling thread alone, for short series
    detail::owned_pool fitted;  // fewer threads than the pool's, when memory is capped
    int fitted_for = 0;         // the threads fitted was started for
    detail::scan_memory memory;
    group_parts groups;

    // The scanner's turn for one scan, taken by scan and scan_many: refused
    // with logic_error while another holds it, or on a moved-from scanner.
    class turn {
    public:
        turn(impl *self, const char *call) : self_(self) {
            const std::string name = std::string("npgc::scanner::") + call;
            if (self == nullptr) throw std::logic_error(name + ": the scanner has been moved from");
            if (self->scanning.exchange(true, std::memory_order_acquire))
                throw std::logic_error(name + ": called while the same scanner is scanning (from its "
                                              "progress callback or from another thread); a scanner "
                                              "runs one scan at a time");
        }
        turn(const turn &) = delete;
        turn &operator=(const turn &) = delete;
        ~turn() { self_->scanning.store(false, std::memory_order_release); }

    private:
        impl *self_;
    };

    // A scan of one pair: on the whole pool, or on the calling thread alone
    // when the series are too short to keep more threads busy; on fewer
    // threads when the memory cap requires it or when memory for all cannot
    // be had. The groups' blocks are given back first when keeping them
    // would pass the cap.
    result scan_one(const double *first, const double *second, int n, std::int32_t seed,
                    const options &opts, detail::progress_state *state) {
        engine_pool *on = engine_threads(n, detail::CHUNK_ROWS, 0) > 1 ? pool.get() : alone.get();
        const int threads = engine_pool_threads(on);
        const std::size_t cap = detail::memory_cap();
        if (detail::scan_memory::bytes_for(n, threads) + groups.bytes() > cap) groups.give_back_from(0);
        if (memory.bytes > cap) detail::give_back(&memory);
        const int fit = detail::threads_within(n, threads, cap);
        if (fit < threads) {
            if (fitted_for != fit) {
                fitted = detail::owned_pool();
                fitted = detail::owned_pool(start_engine_pool(fit));
                fitted_for = fit;
            }
            on = fitted.get();
        }
        if (on != nullptr && memory.reserve(n, engine_pool_threads(on)))
            return detail::scan_on(first, second, n, seed, opts, on, &memory, state);
        detail::owned_pool fewer =
            detail::obtain_pool_and_memory(n, on != nullptr ? engine_pool_threads(on) / 2 : fit, &memory);
        return detail::scan_on(first, second, n, seed, opts, fewer.get(), &memory, state);
    }

    // pairs[from, to) one after another on the whole pool.
    void one_after_another(std::span<const pair_input> pairs, std::size_t from, std::size_t to, const options &opts,
                           std::vector<result> &results, detail::progress_state *state) {
        for (std::size_t i = from; i < to; ++i) {
            const pair_input &p = pairs[i];
            results[i] = scan_one(p.first.data(), p.second.data(), static_cast<int>(p.first.size()), p.seed, opts,
                                  state);
        }
    }

    // pairs[from, to) in `count` groups of the threads side by side, or in
    // fewer where the memory cap or the memory to be had allows fewer;
    // with fewer than two, one after another on the whole pool. With a
    // rival rate (work a second), the pairs left when side by side proves
    // slower after check_at pairs go one after another on the whole pool.
    // Returns true when it did so.
    bool side_by_side_groups(std::span<const pair_input> pairs, std::size_t from, std::size_t to, int count,
                             const options &opts, std::vector<result> &results, detail::progress_state *state,
                             double rival_rate = 0, std::size_t check_at = 0) {
        const std::span<const pair_input> batch = pairs.subspan(from, to - from);
        const int threads = engine_pool_threads(pool.get());
        const int longest = longest_of(batch);
        const std::size_t cap = detail::memory_cap();
        count = groups_within(groups, longest, std::min<int>(count, static_cast<int>(batch.size())), threads, 0, cap);
        if (count >= 2) {
            const std::vector<int> sizes = detail::group_sizes(threads, count);
            std::size_t total = 0;
            for (int k = 0; k < count; ++k) total += detail::scan_memory::bytes_for(longest, sizes[k]);
            if (memory.bytes + total > cap) detail::give_back(&memory);
            groups.give_back_from(count);
            if (groups.memory.size() < static_cast<std::size_t>(count)) groups.memory.resize(count);
            if (groups.pools.size() < static_cast<std::size_t>(count)) groups.pools.resize(count);
            groups.pools_for.resize(groups.pools.size(), 0);
            side_by_side job;
            job.pairs = batch;
            job.scanned.assign(batch.size(), 0);
            job.rival_rate = rival_rate;
            job.check_at = check_at;
            job.offset = from;
            job.opts = &opts;
            job.results = &results;
            job.parts = &groups;
            job.state = state;
            for (; job.workers < count; ++job.workers) {
                const int k = job.workers;
                if (groups.pools_for[k] != sizes[k]) {
                    groups.pools[k] = detail::owned_pool();
                    groups.pools[k] = detail::owned_pool(start_engine_pool(sizes[k]));
                    groups.pools_for[k] = sizes[k];
                }
                if (groups.pools[k].get() == nullptr ||
                    !groups.memory[k].reserve(longest, engine_pool_threads(groups.pools[k].get())))
                    break;
            }
            if (job.workers > 0) {
                job.start = side_by_side::clock::now();
                run_on_threads(pool.get(), run_pairs, &job);
                if (job.failure) std::rethrow_exception(job.failure);
                for (std::size_t i = 0; i < batch.size(); ++i)
                    if (!job.scanned[i]) one_after_another(pairs, from + i, from + i + 1, opts, results, state);
                return job.cut.load();
            }
        }
        one_after_another(pairs, from, to, opts, results, state);  // no memory for two groups of their own
        return false;
    }

    // Two ways of scanning many pairs: whole pairs side by side, one thread
    // each, and one pair after another on the whole pool. Which is faster turns
    // on the machine (its caches, and what else runs on it), so scan_many
    // measures when there are at least three rounds of pairs (a round: a pair
    // for every thread) long enough to keep the pool's threads busy: a few
    // pairs on the whole pool, timed, and then the rest side by side, in whole
    // rounds, timing itself; if after two rounds its pairs' work has gone
    // slower, it takes no more pairs and those left go one after another on
    // the whole pool. Otherwise the last pairs, fewer than a round, run in as
    // many groups of threads, which share all of them out. With fewer rounds
    // than three, or short pairs, side by side is taken without measuring. The
    // results are the same whichever way a pair goes.
    void scan_pairs(std::span<const pair_input> pairs, const options &opts, std::vector<result> &results,
                    detail::progress_state *state) {
        const int threads = engine_pool_threads(pool.get());
        const std::size_t count = pairs.size();
        const int per_pair = detail::threads_per_pair_set.load(std::memory_order_relaxed);
        if (per_pair > 0) {
            // As the tests set it: groups of about per_pair threads, in whole
            // rounds, the rest on the whole pool.
            const int groups = static_cast<int>(
                std::min<std::size_t>(std::max(1, threads / std::min(per_pair, threads)), std::max<std::size_t>(count, 1)));
            const std::size_t side = groups > 1 ? count / groups * groups : 0;
            if (side > 0) side_by_side_groups(pairs, 0, side, groups, opts, results, state);
            one_after_another(pairs, side, count, opts, results, state);
            return;
        }
        if (threads < 2 || count < 2) {
            one_after_another(pairs, 0, count, opts, results, state);
            return;
        }
        if (count <= static_cast<std::size_t>(threads)) {
            side_by_side_groups(pairs, 0, count, static_cast<int>(count), opts, results, state);
            return;
        }
        const std::size_t round = static_cast<std::size_t>(threads);
        auto side_by_side_rest = [&](std::size_t from) {
            const std::size_t whole = (count - from) / round * round;
            if (whole > 0) side_by_side_groups(pairs, from, from + whole, threads, opts, results, state);
            const std::size_t last = count - from - whole;
            if (last > 0)
                side_by_side_groups(pairs, from + whole, count, static_cast<int>(last), opts, results, state);
        };
        // A chunk's share for each thread of the pool, in nanoseconds by the
        // engine's estimate: below a millisecond the pool's threads wait on
        // each other more than they count, and side by side is faster.
        const double share = work_of(pairs) / static_cast<double>(count) * detail::CHUNK_ROWS / threads;
        const int verdict = detail::verdict_set.load(std::memory_order_relaxed);
        if (count < 3 * round || (share < 1e6 && verdict == 0)) {
            side_by_side_rest(0);  // too few rounds to measure in, or no need
            return;
        }
        // A few pairs on the whole pool, timed; then the rest side by side,
        // which stops taking pairs after two rounds if it is slower.
        const std::size_t probe = std::max<std::size_t>(2, round / 4);
        const auto start = side_by_side::clock::now();
        one_after_another(pairs, 0, probe, opts, results, state);
        const double seconds = std::chrono::duration<double>(side_by_side::clock::now() - start).count();
        double pool_rate = work_of(pairs.first(probe)) / std::max(seconds, 1e-9);
        if (verdict == 1) pool_rate = 0;                                         // never stop
        if (verdict == 2) pool_rate = std::numeric_limits<double>::infinity();  // always stop
        const std::size_t whole = (count - probe) / round * round;
        if (side_by_side_groups(pairs, probe, probe + whole, threads, opts, results, state, pool_rate, 2 * round))
            one_after_another(pairs, probe + whole, count, opts, results, state);
        else if (probe + whole < count)
            side_by_side_groups(pairs, probe + whole, count, static_cast<int>(count - probe - whole), opts,
                                     results, state);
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

namespace {

// Destroying, assigning to or moving from a scanner in the middle of its
// scan would pull its threads and memory from under it: std::terminate, as
// for a joinable std::thread.
template <typename Impl>
void not_while_scanning(const std::unique_ptr<Impl> &self) {
    if (self != nullptr && self->scanning.load(std::memory_order_acquire)) std::terminate();
}

}  // namespace

scanner::~scanner() { not_while_scanning(impl_); }

scanner::scanner(scanner &&other) noexcept {
    not_while_scanning(other.impl_);
    impl_ = std::move(other.impl_);
}

scanner &scanner::operator=(scanner &&other) noexcept {
    not_while_scanning(impl_);
    not_while_scanning(other.impl_);
    impl_ = std::move(other.impl_);
    return *this;
}

int scanner::threads() const { return impl_ != nullptr ? engine_pool_threads(impl_->pool.get()) : 0; }

result scanner::scan(std::span<const double> first, std::span<const double> second,
                     std::int32_t seed, const options &opts) {
    const impl::turn mine(impl_.get(), "scan");
    const detail::tested_pair tested(first, second, opts);
    detail::progress_state state(opts, 1);
    result r = impl_->scan_one(tested.first(), tested.second(), tested.length(), seed, opts, &state);
    tested.record(&r);
    return r;
}

std::vector<result> scanner::scan_many(std::span<const pair_input> pairs, const options &opts) {
    const impl::turn mine(impl_.get(), "scan_many");
    impl &self = *impl_;
    const detail::tested_pairs tested(pairs, opts);
    pairs = tested.inputs();  // from here on the pairs as tested
    std::vector<result> results(pairs.size());
    detail::progress_state state(opts, pairs.size());
    self.scan_pairs(pairs, opts, results, &state);
    tested.record(&results);
    return results;
}

}  // namespace npgc
