// The pool of threads behind engine_pool. Private to the engine.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "stats/engine/engine.h"

namespace npgc {

// Work shared out over a pool. run(context, t) is called once on each thread
// t that joins the round: always the calling thread (t = 0), and each other
// thread that comes before the calling thread has finished its own share; a
// thread that comes later skips the round, so a thread slow to wake never
// holds it up. The threads take their items from counters in context, and
// run returns only once no item is left to take.
struct pool_work {
    void (*run)(void *context, int thread) = nullptr;
    void *context = nullptr;
};

// Thread 0 is the calling thread; threads 1..size-1 wait in the pool for a
// new round of work and join it if it is still open. size, threads and work
// are written only by the calling thread while no round runs.
struct engine_pool {
    int size = 1;                     // threads, the calling thread included
    std::thread *threads = nullptr;   // size - 1 of them, all started
    std::atomic<int> *cpu_of = nullptr;  // per thread, where known: the CPU it last ran a round on
    pool_work work;                   // the round's work
    std::atomic<bool> stopping{false};  // the last round: the threads return
    std::atomic<unsigned> round{0};   // advanced to start a round
    // The round's number (high half), whether it is closed to newcomers, and
    // how many threads are in it.
    std::atomic<std::uint64_t> entry{0};
    // Where a thread that has waited a while sleeps until pool_wake.
    std::mutex sleep_lock;
    std::condition_variable woken;
};

// Runs a round of work on the pool and returns when every thread that joined
// it has finished; the calling thread first runs alongside, then its share.
void run_on_pool(engine_pool *pool, pool_work work, side_task alongside);

// Waits until done() is true: watches for a short while, since the rounds
// of a scan and their phases follow each other closely, then sleeps. Every
// change that can make done() true must be followed by pool_wake(pool).
template <typename Done>
void pool_wait(engine_pool *pool, Done done) {
    constexpr std::chrono::microseconds WATCH_TIME{200};
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > WATCH_TIME) {
            std::unique_lock<std::mutex> lock(pool->sleep_lock);
            pool->woken.wait(lock, done);
            return;
        }
        std::this_thread::yield();
    }
}

// Wakes every thread sleeping in pool_wait, after a change. Taking the lock
// once between the change and the wake-up means that a thread cannot test
// done() before the change and then fall asleep after the wake-up.
void pool_wake(engine_pool *pool);

}  // namespace npgc
