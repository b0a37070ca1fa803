// One pool of threads for many calls: started once, handed rounds of work
// through a counter, joined once. Between rounds a thread watches the
// counter for a short while before it sleeps on it, so that the rounds of a
// scan, which follow each other closely, rarely wait for a wake-up.
#include "stats/engine/pool.h"

#include <chrono>
#include <new>
#include <system_error>

namespace {

// How long a waiting thread keeps checking before it sleeps.
constexpr std::chrono::microseconds WATCH_TIME{200};

// Returns once value differs from old, with acquire ordering.
template <typename T>
T await_change(const std::atomic<T> &value, T old) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const T now = value.load(std::memory_order_acquire);
        if (now != old) return now;
        if (std::chrono::steady_clock::now() - start > WATCH_TIME) break;
        std::this_thread::yield();
    }
    value.wait(old, std::memory_order_acquire);
    return value.load(std::memory_order_acquire);
}

void serve(engine_pool *pool, int thread) {
    unsigned seen = 0;
    for (;;) {
        seen = await_change(pool->round, seen);
        if (pool->stopping) return;
        pool->work.run(pool->work.context, thread);
        if (pool->busy.fetch_sub(1, std::memory_order_acq_rel) == 1) pool->busy.notify_one();
    }
}

// Starts a round: the threads see work and stopping once they see the new
// round.
void start_round(engine_pool *pool) {
    pool->busy.store(pool->size - 1, std::memory_order_relaxed);
    pool->round.fetch_add(1, std::memory_order_release);
    pool->round.notify_all();
}

void finish_round(engine_pool *pool) {
    int busy = pool->busy.load(std::memory_order_acquire);
    while (busy != 0) busy = await_change(pool->busy, busy);
}

}  // namespace

engine_pool *start_engine_pool(int threads) {
    auto *pool = new (std::nothrow) engine_pool;
    if (pool == nullptr) return nullptr;
    if (threads > 1) pool->threads = new (std::nothrow) std::thread[threads - 1];
    if (pool->threads == nullptr) return pool;  // the calling thread alone
    // A thread the system refuses ends the starting; the pool goes on with
    // those that did start.
    for (int t = 1; t < threads; ++t) {
        try {
            pool->threads[t - 1] = std::thread(serve, pool, t);
        } catch (const std::system_error &) {
            break;
        }
        pool->size = t + 1;
    }
    return pool;
}

int engine_pool_threads(const engine_pool *pool) { return pool->size; }

void run_on_pool(engine_pool *pool, pool_work work, side_task alongside) {
    pool->work = work;
    if (pool->size > 1) start_round(pool);
    if (alongside.run != nullptr) alongside.run(alongside.context);
    work.run(work.context, 0);
    if (pool->size > 1) finish_round(pool);
}

void stop_engine_pool(engine_pool *pool) {
    if (pool == nullptr) return;
    if (pool->size > 1) {
        pool->stopping = true;
        start_round(pool);
        for (int t = 1; t < pool->size; ++t) pool->threads[t - 1].join();
    }
    delete[] pool->threads;
    delete pool;
}
