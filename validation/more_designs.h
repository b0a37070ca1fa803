// The designs of the extended study: the data studies bring. Pairs with
// correlated shocks, with and without causality, volatility spillover,
// levels (random walks and geometric random walks), persistent stationary
// series, and a panel of ten series with planted links. Like the first
// study's designs they use only IEEE basic operations and square roots, so a
// replication's series are the same bits on every machine.
#pragma once

#include <cstdint>

#include "simulate.h"

namespace npgc {

enum more_design {
    MORE_CORRELATED,         // (e) X = a1 X[-1] + e1, Y = a2 Y[-1] + e2, corr(e1, e2) = rho
    MORE_CORRELATED_CAUSAL,  // (f) as (e), Y += 0.2 X[-1]
    MORE_SPILLOVER,          // (g) Y = 0.3 Y[-1] + e2, X = sqrt(0.2 + 0.6 Y[-1]^2) e1
    MORE_RANDOM_WALKS,       // (h) X and Y cumulative sums of independent shocks
    MORE_GEOMETRIC_WALKS,    // (h) 100 exp(0.01 cumulative sum), independent
    MORE_PERSISTENT_AR,      // two independent AR(1) with coefficient 0.9
    MORE_FIRST_STUDY,        // one of the first study's designs (a) to (d), see first
    MORE_CORRELATED_GARCH,   // two GARCH(1,1) as (d), their shocks e1, e2 correlated rho
    MORE_SQUARED_LINK,       // X = a1 X[-1] + e1, Y = a2 Y[-1] + 0.5 (e1^2 - 1) + e2, e2 independent
    MORE_DESIGN_COUNT
};

// Which direction a design is causal in.
enum causal_direction { CAUSAL_NONE, CAUSAL_FIRST_TO_SECOND, CAUSAL_SECOND_TO_FIRST };

causal_direction more_direction(more_design design, design_id first);

// exp(x) for |x| < 700 from IEEE basic operations only: within a few ulp.
double sim_exp(double x);

// The AR(1) coefficients a1 of X and a2 of Y in MORE_CORRELATED and
// MORE_SQUARED_LINK (ignored elsewhere). Multiplying by 0.3 here gives the
// same bits as the literal 0.3 of the designs' first version.
struct more_coefficients {
    double first = 0.3;
    double second = 0.3;
};

// Writes n values of each series of one replication; rho is the correlation
// of the two shocks at the same t (designs (e), (f) and the GARCH pair;
// ignored elsewhere), first the first study's design for MORE_FIRST_STUDY.
// All noise is standard normal from one generator seeded with seed, BURN_IN
// values dropped first; the recursions start at 0 (random walks at 0 before
// the burn-in too), the GARCH variances at their unconditional value 1.
void simulate_more(more_design design, double rho, design_id first, int n, std::uint64_t seed,
                   double *x, double *y, more_coefficients a = {});

// The panel of the extended study: PANEL_SERIES series of n values, series k
// at out[k * n .. k * n + n - 1], S1 first. Every S_k[t] = 0.3 S_k[t-1] +
// e_k[t], plus its planted links: S2 += 0.4 S1[t-1]; S4 += 0.4 (S3[t-1]^2 -
// 1); S6 += 0.4 S5[t-2]; S8 += 0.4 S7[t-1]; S9 += 0.4 S7[t-2].
constexpr int PANEL_SERIES = 10;
void simulate_panel(int n, std::uint64_t seed, double *out);

// Whether cause -> effect (1-based series numbers) is a planted link of the
// panel, and whether the pair is S8 and S9, whose discoveries are counted
// apart (S8's past carries S7's, so a bivariate test rightly finds S8 -> S9).
bool panel_link(int cause, int effect);
bool panel_common_driver_pair(int a, int b);
constexpr int PANEL_LINKS = 5;

// Seeds derived from a key (a variant's name), n and the replication r.
std::uint64_t more_series_seed(const char *key, int n, int r);
std::int32_t more_tool_seed(const char *key, int n, int r);

}  // namespace npgc
