// The threads and the groups of threads that fit within a memory cap.
#include "library/memory_budget.h"

#include <algorithm>

namespace npgc::detail {

// Fits scans to a memory cap by pricing choices of threads and groups with scan_memory::bytes_for,
// without obtaining any memory. One scan's threads are found by bisection. Pairs side by side lose
// one group at a time, the same threads shared out anew by group_sizes, until the blocks fit.
// Giving a block back zeroes its bytes, so later sums no longer count it.
int threads_within(int n, int threads, std::size_t budget, int conditions) {
    if (threads <= 1) return 1;
    if (scan_memory::bytes_for(n, threads, 0, conditions) <= budget) return threads;
    int fits = 1, does_not = threads;  // bytes_for grows with the threads
    // One thread is accepted unpriced and does_not is known to be over budget. Of 8 threads with
    // room for 5, mid goes 4, 6, 5.
    while (does_not - fits > 1) {
        const int mid = fits + (does_not - fits) / 2;
        if (scan_memory::bytes_for(n, mid, 0, conditions) <= budget) fits = mid;
        else does_not = mid;
    }
    return fits;
}

std::vector<int> group_sizes(int threads, int groups) {
    std::vector<int> sizes(groups, threads / groups);
    // 7 threads in 3 groups give 3, 2, 2; groups must be above 0.
    for (int k = 0; k < threads % groups; ++k) ++sizes[k];
    return sizes;
}

void give_back(scan_memory *memory) {
    release_memory(memory->block, memory->bytes);
    memory->block = nullptr;
    memory->bytes = 0;
    memory->fresh = false;
}

std::size_t group_parts::bytes() const {
    std::size_t total = 0;
    for (const scan_memory &m : memory) total += m.bytes;
    return total;
}

void group_parts::give_back_from(std::size_t first) {
    for (std::size_t k = first; k < memory.size(); ++k) give_back(&memory[k]);
}

int groups_within(const group_parts &parts, int longest, int groups, int threads, std::size_t beside,
                  std::size_t cap, int conditions) {
    for (; groups > 1; --groups) {
        const std::vector<int> sizes = group_sizes(threads, groups);
        std::size_t total = beside;
        for (int k = 0; k < groups; ++k) {
            // A group without a block yet holds 0 bytes.
            const std::size_t held = k < static_cast<int>(parts.memory.size()) ? parts.memory[k].bytes : 0;
            total += std::max(held, scan_memory::bytes_for(longest, sizes[k], 0, conditions));
        }
        if (total <= cap) break;
    }
    return groups;
}

}  // namespace npgc::detail
