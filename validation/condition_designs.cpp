/*
 * Simulates one replication by stepping a recursion whose state lives in locals. Each step draws
 * all its shocks first, updates from saved previous values, and stores only once t reaches 0. The
 * extras count sets both the draws per step and the buffer the caller must supply, n values per
 * extra.
 */
#include "condition_designs.h"

#include "simulate.h"

namespace npgc {

int condition_design_extras(condition_design design) {
    return design == CONDITION_DIRECT_LINK || design == CONDITION_INDEPENDENT ? 3 : 1;
}

void simulate_condition_design(condition_design design, int n, std::uint64_t seed, double *x_out, double *y_out,
                               double *extras) {
    sim_random rng;
    sim_seed(&rng, seed);
    const int k = condition_design_extras(design);
    double x = 0.0, y = 0.0;
    double c[3] = {}, c_prev2 = 0.0;  // the extras now, and Z two steps back
    for (int t = -BURN_IN; t < n; ++t) {
        const double e = sim_normal(&rng);
        const double v = sim_normal(&rng);
        double u[3] = {};
        for (int j = 0; j < k; ++j) u[j] = sim_normal(&rng);
        // Copied before the switch because x and c[0] are overwritten there while later lines
        // still need their lag 1 values.
        const double x_prev = x, y_prev = y, z_prev = c[0], z_prev2 = c_prev2;
        switch (design) {
            case CONDITION_COMMON_DRIVER:
                c[0] = 0.3 * z_prev + u[0];
                x = 0.3 * x_prev + 0.6 * z_prev + e;
                y = 0.3 * y_prev + 0.6 * z_prev2 + v;
                break;
            case CONDITION_CHAIN:
                x = 0.3 * x_prev + e;
                c[0] = 0.3 * z_prev + 0.6 * x_prev + u[0];
                y = 0.3 * y_prev + 0.6 * z_prev + v;
                break;
            case CONDITION_DIRECT_LINK:
            case CONDITION_INDEPENDENT:
                x = 0.3 * x_prev + e;
                y = 0.3 * y_prev + v;
                if (design == CONDITION_DIRECT_LINK) y = y + 0.2 * x_prev;
                for (int j = 0; j < k; ++j) c[j] = 0.3 * c[j] + u[j];
                break;
            case CONDITION_DESIGN_COUNT:
                break;
        }
        // Keeps Z[t-1], not the new c[0], so that step t+1 reads a value two steps old as z_prev2.
        c_prev2 = z_prev;
        if (t >= 0) {
            x_out[t] = x;
            y_out[t] = y;
            for (int j = 0; j < k; ++j) extras[static_cast<long>(j) * n + t] = c[j];
        }
    }
}

}  // namespace npgc
