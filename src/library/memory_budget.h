// The working memory scans may hold: the cap (half of the memory the
// process may use), and how many threads, or groups of threads for pairs
// side by side, stay within a cap. Private to the library.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "library/fast_scan.h"

namespace npgc::detail {

// The system's cap on the working memory the scans of one call hold
// together, in bytes: half of the smaller of the physical memory and the
// limit of the process's memory cgroup (asked once; memory_limit.cpp). The
// scans run on fewer threads, down to one, to keep within it. A scanner's
// policy may set another (schedule.h).
std::size_t memory_cap();

// The smallest memory limit of the cgroups that cgroups (the text of
// /proc/self/cgroup) names, with the cgroup file systems under root (v2
// memory.max in root and root/unified, v1 memory.limit_in_bytes in
// root/memory), each group and the groups above it; 0 for none. Linux only.
std::size_t cgroup_memory_limit(const std::string &cgroups, const std::string &root);

// The most threads, from 1 to threads, that a scan of n values given
// conditions conditioning series can run on within budget bytes (1 when
// even one thread needs more).
int threads_within(int n, int threads, std::size_t budget, int conditions = 0);

// The threads of each of groups groups: threads shared out as evenly as can
// be, the first groups one more where they do not share evenly.
std::vector<int> group_sizes(int threads, int groups);

// Releases memory's block: it holds nothing afterwards.
void give_back(scan_memory *memory);

// Memory and pools for pairs side by side, kept between scans: one block
// and one pool for each group of threads.
struct group_parts {
    std::vector<scan_memory> memory;
    std::vector<owned_pool> pools;
    std::vector<int> pools_for;  // the threads each pool was started for

    // The bytes of the groups' blocks together.
    std::size_t bytes() const;
    // Gives back the blocks of groups first and after.
    void give_back_from(std::size_t first);
};

// The most groups, up to groups, of the threads whose blocks for pairs of
// up to longest values and up to conditions conditioning series, as they
// will be (a block kept where it is larger), stay within cap together
// beside `beside` bytes held elsewhere; 1 when not even two do.
int groups_within(const group_parts &parts, int longest, int groups, int threads, std::size_t beside,
                  std::size_t cap, int conditions = 0);

}  // namespace npgc::detail
