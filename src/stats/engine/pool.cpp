// One pool of threads for many calls: started once, handed rounds of work
// through a counter, joined once. A round ends when the calling thread has
// done its share and every thread that joined it has done its own; a thread
// that comes after that skips the round.
//
// Waiting is done with a mutex and a condition variable rather than
// std::atomic::wait, std::latch or std::barrier: where the system has no
// futex (mingw-w64's GCC 12), libstdc++ builds those on a shared condition
// variable and tests the value outside its mutex, so a wake-up can fall
// between the test and the sleep and be lost; a pool that must never hang
// cannot rest on that.
#include "stats/engine/pool.h"

#include <new>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#endif

namespace npgc {

namespace {

// Where the system lets a thread see and choose its CPU: a pool thread that
// finds itself on the same CPU as a thread before it moves to a CPU of the
// process where none of the pool runs. Two threads on one CPU each go at
// half speed, and the scheduler, which sees two busy threads, may leave them
// so for a whole scan while other CPUs idle. Only a hint: the thread's
// affinity is back to what it was at once, and nothing depends on it.
void settle(engine_pool *pool, int thread) {
#if defined(__linux__)
    if (pool->cpu_of == nullptr) return;
    const int cpu = sched_getcpu();
    pool->cpu_of[thread].store(cpu, std::memory_order_relaxed);
    bool shared = false;
    for (int t = 0; t < thread; ++t)
        shared = shared || pool->cpu_of[t].load(std::memory_order_relaxed) == cpu;
    if (cpu < 0 || !shared) return;
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        bool used = !CPU_ISSET(c, &allowed);
        for (int t = 0; t < pool->size && !used; ++t)
            used = pool->cpu_of[t].load(std::memory_order_relaxed) == c;
        if (used) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(c, &one);
        pool->cpu_of[thread].store(c, std::memory_order_relaxed);
        if (sched_setaffinity(0, sizeof one, &one) == 0) sched_setaffinity(0, sizeof allowed, &allowed);
        return;
    }
#else
    (void)pool;
    (void)thread;
#endif
}

// The entry word: round number << 32, CLOSED, and the count of threads in.
constexpr std::uint64_t CLOSED = std::uint64_t{1} << 31;
constexpr std::uint64_t INSIDE = CLOSED - 1;

// Joins round r unless it is closed or a later one has begun.
bool enter_round(engine_pool *pool, unsigned r) {
    std::uint64_t entry = pool->entry.load(std::memory_order_acquire);
    for (;;) {
        if ((entry >> 32) != r || (entry & CLOSED) != 0) return false;
        if (pool->entry.compare_exchange_weak(entry, entry + 1, std::memory_order_acq_rel,
                                              std::memory_order_acquire))
            return true;
    }
}

void leave_round(engine_pool *pool) {
    const std::uint64_t entry = pool->entry.fetch_sub(1, std::memory_order_acq_rel);
    if ((entry & CLOSED) != 0 && (entry & INSIDE) == 1) pool_wake(pool);
}

void serve(engine_pool *pool, int thread) {
    unsigned seen = 0;
    for (;;) {
        pool_wait(pool, [&] { return pool->round.load(std::memory_order_acquire) != seen; });
        seen = pool->round.load(std::memory_order_acquire);
        if (pool->stopping.load(std::memory_order_acquire)) return;
        if (!enter_round(pool, seen)) continue;
        settle(pool, thread);
        pool->work.run(pool->work.context, thread);
        leave_round(pool);
    }
}

// Opens the next round: the threads see work and stopping once they see it.
void start_round(engine_pool *pool) {
    const unsigned next = pool->round.load(std::memory_order_relaxed) + 1;
    pool->entry.store(std::uint64_t{next} << 32, std::memory_order_relaxed);
    pool->round.store(next, std::memory_order_release);
    pool_wake(pool);
}

// Closes the round to newcomers and waits for the threads in it.
void finish_round(engine_pool *pool) {
    const std::uint64_t entry = pool->entry.fetch_or(CLOSED, std::memory_order_acq_rel);
    if ((entry & INSIDE) == 0) return;
    pool_wait(pool, [pool] { return (pool->entry.load(std::memory_order_acquire) & INSIDE) == 0; });
}

}  // namespace

void pool_wake(engine_pool *pool) {
    { std::lock_guard<std::mutex> lock(pool->sleep_lock); }
    pool->woken.notify_all();
}

engine_pool *start_engine_pool(int threads) {
    auto *pool = new (std::nothrow) engine_pool;
    if (pool == nullptr) return nullptr;
    if (threads > 1) pool->threads = new (std::nothrow) std::thread[threads - 1];
    if (pool->threads == nullptr) return pool;  // the calling thread alone
    pool->cpu_of = new (std::nothrow) std::atomic<int>[threads];  // without it, no settling
    for (int t = 0; t < threads && pool->cpu_of != nullptr; ++t) pool->cpu_of[t].store(-1);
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

int cpus_available() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(count) : 1;
}

void run_on_pool(engine_pool *pool, pool_work work, side_task alongside) {
    pool->work = work;
    if (pool->size > 1) {
        settle(pool, 0);  // thread 0 only says where it is: it is the caller's
        start_round(pool);
    }
    if (alongside.run != nullptr) alongside.run(alongside.context);
    work.run(work.context, 0);
    if (pool->size > 1) finish_round(pool);
}

void run_on_threads(engine_pool *pool, void (*run)(void *context, int thread), void *context) {
    run_on_pool(pool, pool_work{run, context}, side_task{});
}

void stop_engine_pool(engine_pool *pool) {
    if (pool == nullptr) return;
    if (pool->size > 1) {
        pool->stopping.store(true, std::memory_order_relaxed);
        start_round(pool);
        for (int t = 1; t < pool->size; ++t) pool->threads[t - 1].join();
    }
    delete[] pool->threads;
    delete[] pool->cpu_of;
    delete pool;
}

}  // namespace npgc
