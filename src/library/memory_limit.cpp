// The memory a process may use, asked of the system in this one guarded
// spot: the physical memory, and on Linux the limit of the process's own
// memory cgroup (v2 memory.max, v1 memory.limit_in_bytes) and of the groups
// above it. The scans' working memory is capped at half of the smaller.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <limits>
#include <string>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(__APPLE__)
#include <sys/sysctl.h>
#include <sys/types.h>
#elif defined(__unix__)
#include <unistd.h>
#endif

#include "library/memory_budget.h"

namespace npgc::detail {

namespace {

constexpr std::size_t UNKNOWN = std::numeric_limits<std::size_t>::max();

std::size_t physical_memory() {
#if defined(_WIN32)
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status) && status.ullTotalPhys > 0)
        return static_cast<std::size_t>(
            std::min<unsigned long long>(status.ullTotalPhys, std::numeric_limits<std::size_t>::max()));
#elif defined(__APPLE__)
    std::uint64_t bytes = 0;
    std::size_t size = sizeof bytes;
    if (sysctlbyname("hw.memsize", &bytes, &size, nullptr, 0) == 0 && bytes > 0)
        return static_cast<std::size_t>(
            std::min<std::uint64_t>(bytes, std::numeric_limits<std::size_t>::max()));
#elif defined(__unix__) && defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) {
        const unsigned long long bytes = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(page);
        if (bytes / static_cast<unsigned long long>(page) == static_cast<unsigned long long>(pages))
            return static_cast<std::size_t>(
                std::min<unsigned long long>(bytes, std::numeric_limits<std::size_t>::max()));
    }
#endif
    return UNKNOWN;
}

#if defined(__linux__)
// The number in a cgroup file: a limit in bytes, or UNKNOWN for "max", a
// file that is not there or anything else.
std::size_t limit_in(const std::string &path) {
    std::ifstream in(path);
    std::string word;
    if (!(in >> word) || word.empty() || word.size() > 20) return UNKNOWN;
    unsigned long long value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return UNKNOWN;
        const unsigned long long digit = static_cast<unsigned long long>(c - '0');
        if (value > (std::numeric_limits<unsigned long long>::max() - digit) / 10) return UNKNOWN;
        value = value * 10 + digit;
    }
    if (value == 0) return UNKNOWN;
    return static_cast<std::size_t>(std::min<unsigned long long>(value, UNKNOWN));
}

// The smallest limit of file `name` in the group at `group` under `root`
// and in every group above it up to root (a parent's limit binds its
// children too).
std::size_t smallest_limit(const std::string &root, std::string group, const std::string &name) {
    std::size_t least = UNKNOWN;
    for (;;) {
        while (group.size() > 1 && group.back() == '/') group.pop_back();
        const std::string dir = group == "/" || group.empty() ? root : root + group;
        least = std::min(least, limit_in(dir + "/" + name));
        if (group == "/" || group.empty()) break;
        const std::size_t slash = group.rfind('/');
        group = slash == 0 || slash == std::string::npos ? std::string("/") : group.substr(0, slash);
    }
    return least;
}

std::size_t cgroup_limit() {
    std::ifstream in("/proc/self/cgroup");
    std::string text, line;
    while (std::getline(in, line)) text += line + "\n";
    const std::size_t limit = cgroup_memory_limit(text, "/sys/fs/cgroup");
    return limit == 0 ? UNKNOWN : limit;
}
#else
std::size_t cgroup_limit() { return UNKNOWN; }
#endif

std::size_t system_cap() {
    const std::size_t memory = std::min(physical_memory(), cgroup_limit());
    return memory == UNKNOWN ? UNKNOWN : memory / 2;
}

}  // namespace

#if defined(__linux__)
std::size_t cgroup_memory_limit(const std::string &cgroups, const std::string &root) {
    std::istringstream in(cgroups);
    std::string line;
    std::size_t least = UNKNOWN;
    while (std::getline(in, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            least = std::min(least, smallest_limit(root, group, "memory.max"));
            least = std::min(least, smallest_limit(root + "/unified", group, "memory.max"));
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            least = std::min(least, smallest_limit(root + "/memory", group, "memory.limit_in_bytes"));
        }
    }
    return least == UNKNOWN ? 0 : least;
}
#endif

std::size_t memory_cap() {
    static const std::size_t system = system_cap();  // asked once
    return system;
}

}  // namespace npgc::detail
