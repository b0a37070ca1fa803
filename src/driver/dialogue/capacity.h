// The dialogue's fixed limits: how many values a series may hold and how
// few it may hold, for the default options it always scans with.
#pragma once

#include "npgc/npgc.h"

namespace npgc {

// Most values one series of the dialogue can hold.
constexpr int SERIES_CAPACITY = 10803;
// Shortest series the default options accept: every lag has at least one
// pair of time indices.
constexpr int MIN_SERIES_LENGTH = DEFAULT_MAX_LAG + 2;

// A series of the dialogue: values at positions 0..n-1 in file order, n <=
// SERIES_CAPACITY.
struct Series {
    double values[SERIES_CAPACITY];
};

}  // namespace npgc
