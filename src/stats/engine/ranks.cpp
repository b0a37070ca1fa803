// Dense ranks of a series' values, the keys of its rank intervals.
#include <algorithm>
#include <cmath>

#include "stats/engine/engine.h"

int value_ranks(const double *values, int n, int *ranks, int *order) {
    int finite = 0;
    for (int i = 0; i < n; ++i) {
        ranks[i] = -1;
        if (std::isfinite(values[i])) order[finite++] = i;
    }
    std::sort(order, order + finite, [values](int a, int b) { return values[a] < values[b]; });
    int distinct = 0;
    for (int k = 0; k < finite; ++k) {
        if (k > 0 && values[order[k]] != values[order[k - 1]]) ++distinct;
        ranks[order[k]] = distinct;
    }
    return finite > 0 ? distinct + 1 : 0;
}
