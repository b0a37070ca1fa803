// How a failed comparison of pair counts shows them.
#pragma once

#include <ostream>

#include "stats/statistic.h"

inline void PrintTo(const pair_counts &c, std::ostream *os) {
    *os << "{c1 " << c.c1 << ", c2 " << c.c2 << ", c3 " << c.c3 << ", c4 " << c.c4 << "}";
}
