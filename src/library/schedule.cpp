// The scanner's schedule: which threads and memory each scan runs on, and
// for many pairs whether they go side by side or one after another.
#include "library/schedule.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>

namespace npgc::detail {

namespace {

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

// *most = max(*most, now), from any thread.
void raise_to(std::atomic<int> *most, int now) {
    int seen = most->load(std::memory_order_relaxed);
    while (now > seen && !most->compare_exchange_weak(seen, now)) {
    }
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
    progress_state *state;
    schedule_record *record = nullptr;  // the policy's, or nullptr
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> settled{0};  // pairs finished, abandoned or left
    std::atomic<bool> stop{false};
    std::atomic<bool> cut{false};  // no more pairs taken: the rest go elsewhere
    std::atomic<int> running{0};  // pairs being scanned now, for the record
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
                if (record != nullptr) record->timed.fetch_add(1, std::memory_order_relaxed);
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
        if (job.record != nullptr) raise_to(&job.record->most_side_by_side, now);
        try {
            (*job.results)[job.offset + i] = fast_scan(
                p.first.data(), p.second.data(), static_cast<int>(p.first.size()), p.seed, *job.opts,
                job.parts->pools[thread].get(), &job.parts->memory[thread], chunk_hook{after_chunk, &hook}, 0,
                p.conditions);
            job.scanned[i] = 1;
            work = work_of(p);
            if (job.record != nullptr) job.record->side_by_side.fetch_add(1, std::memory_order_relaxed);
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
    // Once more when every pair taken has settled, so that the figures
    // reported reach the pairs' last chunks, whichever thread ran them.
    hold.unlock();
    if (job.stop.load(std::memory_order_acquire)) return;
    try {
        job.state->report();
    } catch (...) {
        job.fail(std::current_exception());
    }
}

int longest_of(std::span<const pair_input> pairs) {
    int longest = 0;
    for (const pair_input &p : pairs) longest = std::max(longest, static_cast<int>(p.first.size()));
    return longest;
}

// The most conditioning series a pair of pairs has.
int most_conditions_of(std::span<const pair_input> pairs) {
    int most = 0;
    for (const pair_input &p : pairs) most = std::max(most, static_cast<int>(p.conditions.size()));
    return most;
}

}  // namespace

scan_schedule::scan_schedule(int threads)
    : pool_(start_engine_pool(threads)), alone_(start_engine_pool(1)) {
    if (pool_.get() == nullptr || alone_.get() == nullptr)
        throw error(error_kind::out_of_memory, "not enough memory for the scanner's threads");
}

int scan_schedule::threads() const { return engine_pool_threads(pool_.get()); }

result scan_schedule::scan_one(const double *first, const double *second, int n, std::int32_t seed,
                               const options &opts, progress_state *state, condition_series conditions) {
    engine_pool *on = engine_threads(n, CHUNK_ROWS, 0) > 1 ? pool_.get() : alone_.get();
    const int threads = engine_pool_threads(on);
    const std::size_t cap = policy.cap();
    const int k = static_cast<int>(conditions.size());
    if (scan_memory::bytes_for(n, threads, 0, k) + groups_.bytes() > cap) groups_.give_back_from(0);
    if (memory_.bytes > cap) give_back(&memory_);
    const int fit = threads_within(n, threads, cap, k);
    if (fit < threads) {
        if (fitted_for_ != fit) {
            fitted_ = owned_pool();
            fitted_ = owned_pool(start_engine_pool(fit));
            fitted_for_ = fit;
        }
        on = fitted_.get();
    }
    if (on != nullptr && memory_.reserve(n, engine_pool_threads(on), 0, k))
        return fast_scan(first, second, n, seed, opts, on, &memory_, reporting_hook(state), 0, conditions);
    owned_pool fewer =
        obtain_pool_and_memory(n, on != nullptr ? engine_pool_threads(on) / 2 : fit, &memory_, 0, k);
    return fast_scan(first, second, n, seed, opts, fewer.get(), &memory_, reporting_hook(state), 0, conditions);
}

// pairs[from, to) one after another on the whole pool.
void scan_schedule::one_after_another(std::span<const pair_input> pairs, std::size_t from, std::size_t to,
                                      const options &opts, std::vector<result> &results, progress_state *state) {
    for (std::size_t i = from; i < to; ++i) {
        const pair_input &p = pairs[i];
        results[i] = scan_one(p.first.data(), p.second.data(), static_cast<int>(p.first.size()), p.seed, opts,
                              state, p.conditions);
        if (policy.record != nullptr) policy.record->one_after_another.fetch_add(1, std::memory_order_relaxed);
    }
}

// pairs[from, to) in `count` groups of the threads side by side, or in
// fewer where the memory cap or the memory to be had allows fewer;
// with fewer than two, one after another on the whole pool. With a
// rival rate (work a second), the pairs left when side by side proves
// slower after check_at pairs go one after another on the whole pool.
// Returns true when it did so.
bool scan_schedule::side_by_side_groups(std::span<const pair_input> pairs, std::size_t from, std::size_t to,
                                        int count, const options &opts, std::vector<result> &results,
                                        progress_state *state, double rival_rate, std::size_t check_at) {
    const std::span<const pair_input> batch = pairs.subspan(from, to - from);
    const int threads = engine_pool_threads(pool_.get());
    const int longest = longest_of(batch), most_conditions = most_conditions_of(batch);
    const std::size_t cap = policy.cap();
    count = groups_within(groups_, longest, std::min<int>(count, static_cast<int>(batch.size())), threads, 0, cap,
                          most_conditions);
    if (count >= 2) {
        const std::vector<int> sizes = group_sizes(threads, count);
        std::size_t total = 0;
        for (int k = 0; k < count; ++k) total += scan_memory::bytes_for(longest, sizes[k], 0, most_conditions);
        if (memory_.bytes + total > cap) give_back(&memory_);
        groups_.give_back_from(count);
        if (groups_.memory.size() < static_cast<std::size_t>(count)) groups_.memory.resize(count);
        if (groups_.pools.size() < static_cast<std::size_t>(count)) groups_.pools.resize(count);
        groups_.pools_for.resize(groups_.pools.size(), 0);
        side_by_side job;
        job.pairs = batch;
        job.scanned.assign(batch.size(), 0);
        job.rival_rate = rival_rate;
        job.check_at = check_at;
        job.offset = from;
        job.opts = &opts;
        job.results = &results;
        job.parts = &groups_;
        job.state = state;
        job.record = policy.record;
        for (; job.workers < count; ++job.workers) {
            const int k = job.workers;
            if (groups_.pools_for[k] != sizes[k]) {
                groups_.pools[k] = owned_pool();
                groups_.pools[k] = owned_pool(start_engine_pool(sizes[k]));
                groups_.pools_for[k] = sizes[k];
            }
            if (groups_.pools[k].get() == nullptr ||
                !groups_.memory[k].reserve(longest, engine_pool_threads(groups_.pools[k].get()), 0, most_conditions))
                break;
        }
        if (job.workers > 0) {
            if (policy.record != nullptr) raise_to(&policy.record->most_groups, job.workers);
            job.start = side_by_side::clock::now();
            run_on_threads(pool_.get(), run_pairs, &job);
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
void scan_schedule::scan_pairs(std::span<const pair_input> pairs, const options &opts,
                               std::vector<result> &results, progress_state *state) {
    const int threads = engine_pool_threads(pool_.get());
    const std::size_t count = pairs.size();
    const int per_pair = policy.threads_per_pair;
    if (per_pair > 0) {
        // As the policy sets it: groups of about per_pair threads, in whole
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
    const double share = work_of(pairs) / static_cast<double>(count) * CHUNK_ROWS / threads;
    const forced_verdict verdict = policy.verdict;
    if (count < 3 * round || (share < 1e6 && verdict == forced_verdict::none)) {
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
    if (verdict == forced_verdict::side_by_side) pool_rate = 0;                          // never stop
    if (verdict == forced_verdict::whole_pool) pool_rate = std::numeric_limits<double>::infinity();  // always stop
    const std::size_t whole = (count - probe) / round * round;
    if (side_by_side_groups(pairs, probe, probe + whole, threads, opts, results, state, pool_rate, 2 * round))
        one_after_another(pairs, probe + whole, count, opts, results, state);
    else if (probe + whole < count)
        side_by_side_groups(pairs, probe + whole, count, static_cast<int>(count - probe - whole), opts, results,
                            state);
}

}  // namespace npgc::detail
