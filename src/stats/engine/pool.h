// The pool of threads behind engine_pool. Private to the engine.
#pragma once

#include <atomic>
#include <thread>

#include "stats/engine/engine.h"

// Work shared out over a pool: run(context, t) is called once on each thread
// t of the pool, and the threads take their items from counters in context.
struct pool_work {
    void (*run)(void *context, int thread) = nullptr;
    void *context = nullptr;
};

// Thread 0 is the calling thread; threads 1..size-1 wait in the pool for a
// new round of work, run it and report back. Written only by the calling
// thread while no round is running.
struct engine_pool {
    int size = 1;                     // threads, the calling thread included
    std::thread *threads = nullptr;   // size - 1 of them, all started
    pool_work work;                   // the round's work
    bool stopping = false;            // the last round: the threads return
    std::atomic<unsigned> round{0};   // advanced to start a round
    std::atomic<int> busy{0};         // threads still in the round
};

// Runs work on every thread of the pool and returns when all have finished
// it; the calling thread first runs alongside, then its own share.
void run_on_pool(engine_pool *pool, pool_work work, side_task alongside);

// The CPUs this process may run on: its affinity where the system has one,
// else the hardware's count, and 1 only when neither is known.
int cpus_available();
