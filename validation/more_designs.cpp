/*
 * Generates simulated series with a known causal structure, and the seeds that make each
 * replication repeatable. Except for MORE_FIRST_STUDY, which goes to simulate_pair, a simulation
 * runs one generator through BURN_IN discarded steps and writes from t = 0 on. Formulas and their
 * truth live in separate functions, so a link changed in simulate_more must be matched in
 * more_direction, and one changed in simulate_panel in panel_link. An added or moved sim_normal
 * call changes the shocks of everything drawn after it.
 */
#include "more_designs.h"

#include <cmath>
#include <cstring>

namespace npgc {

namespace {

constexpr std::uint64_t MORE_SERIES_STREAM = 0x4d4f524553455200ull;  // "MORESER"
constexpr std::uint64_t MORE_TOOL_STREAM = 0x4d4f4f52544f4f4cull;    // "MOORTOOL"

std::uint64_t key_hash(const char *key) {
    std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a over the key's bytes
    // The cast to unsigned char keeps a byte of 0x80 or above from being sign-extended into the
    // high bits where char is signed, so the hash is the same on every platform.
    for (const char *p = key; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 0x100000001b3ull;
    return h;
}

std::uint64_t more_key(std::uint64_t stream, const char *key, int n, int r) {
    std::uint64_t h = mix64(stream ^ key_hash(key));
    // n is mixed in before r is XORed. With a single XOR of both, n = 30, r = 40 and n = 40, r =
    // 30 would give the same seed.
    h = mix64(h ^ static_cast<std::uint64_t>(n));
    return mix64(h ^ static_cast<std::uint64_t>(r));
}

}  // namespace

// Only a link from one series' past counts as causal. MORE_SQUARED_LINK therefore falls to the
// default: its Y depends on the shock of X at the same t.
causal_direction more_direction(more_design design, design_id first) {
    switch (design) {
        case MORE_CORRELATED_CAUSAL: return CAUSAL_FIRST_TO_SECOND;
        case MORE_SPILLOVER: return CAUSAL_SECOND_TO_FIRST;
        case MORE_FIRST_STUDY:
            return design_of(first).first_causes_second ? CAUSAL_FIRST_TO_SECOND : CAUSAL_NONE;
        default: return CAUSAL_NONE;
    }
}

double sim_exp(double x) {
    // x = k ln 2 + r with |r| <= ln 2 / 2; k ln 2 in two parts so that the
    // reduction is exact for |k| < 2^11; exp r by its Taylor series to r^20.
    constexpr double LN2_HI = 6.93147180369123816490e-01;
    constexpr double LN2_LO = 1.90821492927058770002e-10;
    constexpr double INV_LN2 = 1.44269504088896338700e+00;
    // For x = 1, x * INV_LN2 is about 1.44, so kd = 1 and r is about 0.307; the series gives about
    // 1.359, and scaling by 2 gives 2.718.
    const double kd = std::nearbyint(x * INV_LN2);
    const double r = (x - kd * LN2_HI) - kd * LN2_LO;
    double sum = 1.0;
    // Horner's form from the innermost term outwards: the pass for i = 1 comes last and adds the
    // leading 1.
    for (int i = 20; i >= 1; --i) sum = 1.0 + r * sum / i;
    // Scale by 2^k through the exponent bits, in two steps so neither
    // factor overflows or is subnormal for |k| < 1022.
    const int k = static_cast<int>(kd);
    // Division truncates toward zero and the second factor takes the remainder, so odd and
    // negative k work too: k = -5 splits into -2 and -3.
    const int half = k / 2;
    auto power_of_two = [](int e) {
        const std::uint64_t bits = static_cast<std::uint64_t>(e + 1023) << 52;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    };
    return sum * power_of_two(half) * power_of_two(k - half);
}

void simulate_more(more_design design, double rho, design_id first, int n, std::uint64_t seed,
                   double *x_out, double *y_out, more_coefficients a) {
    if (design == MORE_FIRST_STUDY) {
        simulate_pair(first, n, seed, x_out, y_out);
        return;
    }
    sim_random rng;
    sim_seed(&rng, seed);
    // Gives e2 = rho e1 + rest v unit variance, since rho^2 + rest^2 = 1: rho = 0.6 gives rest =
    // 0.8. Needs |rho| <= 1, or the root is NaN.
    const double rest = std::sqrt(1.0 - rho * rho);
    double x = 0.0, y = 0.0;
    double walk_x = 0.0, walk_y = 0.0;  // cumulative sums
    double hx = 1.0, hy = 1.0;          // GARCH conditional variances
    for (int t = -BURN_IN; t < n; ++t) {
        const double e1 = sim_normal(&rng);
        const double v = sim_normal(&rng);
        const double x_prev = x, y_prev = y;
        switch (design) {
            case MORE_CORRELATED: {
                const double e2 = rho * e1 + rest * v;
                x = a.first * x_prev + e1;
                y = a.second * y_prev + e2;
                break;
            }
            case MORE_CORRELATED_CAUSAL: {
                const double e2 = rho * e1 + rest * v;
                x = 0.3 * x_prev + e1;
                y = 0.3 * y_prev + 0.2 * x_prev + e2;
                break;
            }
            case MORE_SPILLOVER:
                y = 0.3 * y_prev + v;
                // The past of Y sets only the scale of X, not its mean: y_prev = 2 or -2 both give
                // sqrt(2.6), about 1.61, times e1.
                x = std::sqrt(0.2 + 0.6 * (y_prev * y_prev)) * e1;
                break;
            case MORE_RANDOM_WALKS:
            case MORE_GEOMETRIC_WALKS:
                walk_x = walk_x + e1;
                walk_y = walk_y + v;
                if (design == MORE_RANDOM_WALKS) {
                    x = walk_x;
                    y = walk_y;
                } else {
                    x = 100.0 * sim_exp(0.01 * walk_x);
                    y = 100.0 * sim_exp(0.01 * walk_y);
                }
                break;
            case MORE_PERSISTENT_AR:
                x = 0.9 * x_prev + e1;
                y = 0.9 * y_prev + v;
                break;
            case MORE_CORRELATED_GARCH: {
                const double e2 = rho * e1 + rest * v;
                // The variance is updated before the shock is scaled, from the previous value and
                // variance. With x_prev = 2 and hx = 1 it becomes 0.05 + 0.4 + 0.85 = 1.3.
                hx = 0.05 + 0.1 * (x_prev * x_prev) + 0.85 * hx;
                hy = 0.05 + 0.1 * (y_prev * y_prev) + 0.85 * hy;
                x = std::sqrt(hx) * e1;
                y = std::sqrt(hy) * e2;
                break;
            }
            case MORE_SQUARED_LINK:
                x = a.first * x_prev + e1;
                // Subtracting 1 centres the squared shock at mean zero. e1 = 2 or -2 both add 1.5,
                // so the link is uncorrelated with e1 itself.
                y = a.second * y_prev + 0.5 * (e1 * e1 - 1.0) + v;
                break;
            case MORE_FIRST_STUDY:
            case MORE_DESIGN_COUNT:
                break;
        }
        if (t >= 0) {
            x_out[t] = x;
            y_out[t] = y;
        }
    }
}

void simulate_panel(int n, std::uint64_t seed, double *out) {
    sim_random rng;
    sim_seed(&rng, seed);
    // The last three values of each series: now[k], one[k] = t-1, two[k] = t-2.
    double one[PANEL_SERIES] = {}, two[PANEL_SERIES] = {};
    for (int t = -BURN_IN; t < n; ++t) {
        double now[PANEL_SERIES];
        // Every series takes its own shock before any link is added, so changing a link leaves the
        // draws alone. The links read only one and two, so their order does not matter.
        for (int k = 0; k < PANEL_SERIES; ++k) now[k] = 0.3 * one[k] + sim_normal(&rng);
        now[1] = now[1] + 0.4 * one[0];                        // S1 -> S2, lag 1
        now[3] = now[3] + 0.4 * (one[2] * one[2] - 1.0);       // S3 -> S4, nonlinear
        now[5] = now[5] + 0.4 * two[4];                        // S5 -> S6, lag 2
        now[7] = now[7] + 0.4 * one[6];                        // S7 -> S8, lag 1
        now[8] = now[8] + 0.4 * two[6];                        // S7 -> S9, lag 2
        for (int k = 0; k < PANEL_SERIES; ++k) {
            // Must run before one[k] is replaced; the other way round, two[k] would hold the
            // current value and the lag 2 links would act at lag 1.
            two[k] = one[k];
            one[k] = now[k];
            if (t >= 0) out[static_cast<long>(k) * n + t] = now[k];
        }
    }
}

bool panel_link(int cause, int effect) {
    return (cause == 1 && effect == 2) || (cause == 3 && effect == 4) || (cause == 5 && effect == 6) ||
           (cause == 7 && effect == 8) || (cause == 7 && effect == 9);
}

bool panel_common_driver_pair(int a, int b) { return (a == 8 && b == 9) || (a == 9 && b == 8); }

std::uint64_t more_series_seed(const char *key, int n, int r) {
    return more_key(MORE_SERIES_STREAM, key, n, r);
}

std::int32_t more_tool_seed(const char *key, int n, int r) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(more_key(MORE_TOOL_STREAM, key, n, r)));
}

}  // namespace npgc
