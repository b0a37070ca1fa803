// Blocks of working memory: aligned, offered for huge pages where the system
// has them, and cleared on the pool's threads, so that their first touch is
// shared out.
#include <atomic>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "stats/engine/engine.h"
#include "stats/engine/pool.h"

namespace npgc {

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{1} << 21;
constexpr std::size_t LINE = 64;

// Blocks of a huge page or more are aligned to one and rounded up to whole
// huge pages, so that all of the block can be backed by them.
std::size_t alignment_for(std::size_t bytes) { return bytes >= HUGE_PAGE ? HUGE_PAGE : LINE; }

std::size_t rounded(std::size_t bytes) {
    const std::size_t align = alignment_for(bytes);
    return (bytes + align - 1) / align * align;
}

// The tasks, then the pieces of a block, each within one huge page, handed
// out by counters.
struct clearing {
    const side_task *tasks;
    int task_count;
    char *block;
    std::size_t bytes;
    std::atomic<int> next_task{0};
    std::atomic<std::size_t> next{0};  // the next piece's number
};

void clear_pieces(void *context, int) {
    auto &c = *static_cast<clearing *>(context);
    for (;;) {
        const int task = c.next_task.fetch_add(1, std::memory_order_relaxed);
        if (task >= c.task_count) break;
        c.tasks[task].run(c.tasks[task].context);
    }
    const auto start = reinterpret_cast<std::uintptr_t>(c.block);
    for (;;) {
        const std::size_t piece = c.next.fetch_add(1, std::memory_order_relaxed);
        // Piece k runs from huge page boundary k past the block's start.
        const std::uintptr_t first_page = start / HUGE_PAGE * HUGE_PAGE;
        std::uintptr_t from = first_page + piece * HUGE_PAGE;
        std::uintptr_t to = from + HUGE_PAGE;
        if (from < start) from = start;
        if (to > start + c.bytes) to = start + c.bytes;
        if (from >= to) return;
        std::memset(c.block + (from - start), 0, to - from);
    }
}

}  // namespace

char *obtain_memory(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    const std::size_t size = rounded(bytes);
    if (size < bytes) return nullptr;  // the rounding wrapped
    void *block = ::operator new(size, std::align_val_t{alignment_for(bytes)}, std::nothrow);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A hint; without it all still works.
    if (block != nullptr && size >= HUGE_PAGE) madvise(block, size, MADV_HUGEPAGE);
#endif
    return static_cast<char *>(block);
}

void release_memory(char *block, std::size_t bytes) {
    if (block == nullptr) return;
    if (bytes == 0) bytes = 1;
    ::operator delete(block, std::align_val_t{alignment_for(bytes)});
}

void clear_memory(engine_pool *pool, char *block, std::size_t bytes, side_task alongside,
                  const side_task *tasks, int task_count) {
    clearing c;
    c.tasks = tasks;
    c.task_count = task_count;
    c.block = block;
    c.bytes = bytes;
    run_on_pool(pool, pool_work{clear_pieces, &c}, alongside);
}

}  // namespace npgc
