// The pool of threads behind engine_pool. Private to the engine.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "stats/engine/engine.h"

// Work shared out over a pool: run(context, t) is called once on each thread
// t of the pool, and the threads take their items from counters in context.
struct pool_work {
    void (*run)(void *context, int thread) = nullptr;
    void *context = nullptr;
};

// Thread 0 is the calling thread; threads 1..size-1 wait in the pool for a
// new round of work, run it and report back. size, threads, work and
// stopping are written only by the calling thread while no round runs.
struct engine_pool {
    int size = 1;                     // threads, the calling thread included
    std::thread *threads = nullptr;   // size - 1 of them, all started
    std::atomic<int> *cpu_of = nullptr;  // per thread, where known: the CPU it last ran a round on
    pool_work work;                   // the round's work
    bool stopping = false;            // the last round: the threads return
    std::atomic<unsigned> round{0};   // advanced to start a round
    std::atomic<int> busy{0};         // threads still in the round
    // Where a thread that has waited a while sleeps until pool_wake.
    std::mutex sleep_lock;
    std::condition_variable woken;
};

// Runs work on every thread of the pool and returns when all have finished
// it; the calling thread first runs alongside, then its own share.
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

// The CPUs this process may run on: its affinity where the system has one,
// else the hardware's count, and 1 only when neither is known.
int cpus_available();
