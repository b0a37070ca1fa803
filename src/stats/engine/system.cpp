// What the engine asks of the system: the CPUs the process may use, and
// large aligned blocks of memory. The only place with system-specific calls,
// each behind a test for the system that has it.
#include <new>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#include <sys/mman.h>
#endif

#include "stats/engine/engine.h"
#include "stats/engine/pool.h"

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

}  // namespace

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
