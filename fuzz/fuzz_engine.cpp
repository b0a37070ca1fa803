// Holds the counting engine against the reference kernels: for short series,
// a window, a threshold and replicate positions taken from the input, on the
// code path and thread count the input names, every replicate's counts from
// replicate_counts must equal causality_counts over the standardized target
// and the standardized working source, given the standardized conditioning
// series when the input has them. The input, byte by byte (missing bytes
// read as 0, so every input is valid):
//
//   0      code path: % 3 gives ENGINE_PORTABLE, ENGINE_AVX2, ENGINE_AUTO
//   1      threads: low 3 bits a count 0..7 (0: as many as the work keeps
//          busy); bit 3 set runs the call on a pool started beforehand, and
//          a second call on the same pool must give the same counts; with
//          bit 3, bit 4 set counts the replicates on the pool in two chunks
//          with the target's masks kept between them (kept_masks) instead;
//          bit 5 set remakes every replicate but the first (as the residual
//          null does) with the source's values as the fit and the target's
//          as the residuals: working source source[s] + target[position];
//          bit 6 set gives the statistic conditioning series (see below)
//   2, 3   n = 1 + (little-endian 16-bit value % 300)
//   4      window m = byte % min(64, n)
//   5      threshold: below 0xF0 one of the table EPS below; else the next
//          8 bytes are the threshold's bits
//   6      replicates: 1 + byte % 8
//   7      value encoding of the target, 8 that of the source (see value_at)
//   then   the target's values, the source's values, and one description
//          of positions for each replicate (see positions_of)
//   then   with bit 6 of byte 1: the conditions' count, 1 + byte % 3; their
//          lags, byte % 64; then for each condition its value encoding
//          and its values
//
// Values and positions past the end of the input are filled from their index,
// so a short input still makes ordinary series. Any difference aborts with
// the input's figures and the first differing replicate.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "stats/bootstrap.h"
#include "stats/engine/engine.h"
#include "stats/random.h"
#include "stats/statistic.h"

using namespace npgc;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Thresholds worth trying: the tool's, grid steps that values of the byte
// encodings land on after standardizing, the edges, and ones that make no
// pair close.
const double EPS[] = {1.0, 0.5, 0.25, 2.0, 0.0, -0.0, 1e-300, 1e300, INF, -1.0, NaN, 0.75, 1.5};

// Values that are unusual in every way a standardized series can be.
const double SPECIAL[] = {0.0, -0.0, 1.0, -1.0, NaN, INF, -INF, 1e300, -1e300, 1e-300,
                          5e-324, 1e154, 1e8, 1e8 + 1, 0.03, 1.77};

struct reader {
    const std::uint8_t *data;
    std::size_t size, at = 0;

    bool more() const { return at < size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint16_t u16() {
        const std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | byte() << 8);
    }
    double raw_double() {
        std::uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) bits |= static_cast<std::uint64_t>(byte()) << (8 * k);
        double x;
        std::memcpy(&x, &bits, sizeof x);
        return x;
    }
};

// One value in the given encoding (encoding % 5):
//   0: one byte, (b - 128) / 4: a grid, with many ties and distances on a
//      threshold of 0.25, 0.5 or 1 standard deviations
//   1: one byte, b % 4: few distinct values
//   2: two bytes, a signed 16-bit value / 256
//   3: eight bytes, any double: NaN, infinities, subnormals, huge values
//   4: one byte: below 16 a value of SPECIAL, else (b - 144) / 8
// Past the end of the input: a spread of values from the index.
double value_at(reader *in, int encoding, int i) {
    if (!in->more()) return ((i * 37) % 11) * 0.25 - 1.0;
    switch (encoding % 5) {
        case 0: return (in->byte() - 128) / 4.0;
        case 1: return in->byte() % 4;
        case 2: return static_cast<std::int16_t>(in->u16()) / 256.0;
        case 3: return in->raw_double();
        default: {
            const int b = in->byte();
            return b < 16 ? SPECIAL[b] : (b - 144) / 8.0;
        }
    }
}

// One replicate's positions, from a kind byte (kind % 5):
//   0: the identity (the observed statistic's row)
//   1: the resampler's, from a 16-bit seed: blocks that wrap round the end
//   2: one byte per position, % n
//   3: every position the same byte % n: a constant working source
//   4: the reversal
// Past the end of the input: the identity.
void positions_of(reader *in, int n, int *positions) {
    const int kind = in->more() ? in->byte() % 5 : 0;
    switch (kind) {
        case 1: {
            random_state rng;
            seed_random(&rng, static_cast<std::int16_t>(in->u16()));
            replicate_positions(&rng, n, positions);
            break;
        }
        case 2:
            for (int s = 0; s < n; ++s) positions[s] = in->more() ? in->byte() % n : s;
            break;
        case 3: {
            const int p = in->byte() % n;
            for (int s = 0; s < n; ++s) positions[s] = p;
            break;
        }
        case 4:
            for (int s = 0; s < n; ++s) positions[s] = n - 1 - s;
            break;
        default:
            for (int s = 0; s < n; ++s) positions[s] = s;
    }
}

// The reference: the engine's plain path; remade, the source's values as the
// fit and the target's as the residuals.
pair_counts reference(const std::vector<double> &target, const std::vector<double> &source,
                      const int *positions, int n, int m, double eps, bool remade, const conditioning &z) {
    std::vector<double> work((2 + static_cast<std::size_t>(z.count)) * n);
    if (remade)
        return plain_remade_counts(target.data(), source.data(), target.data(), n, m, eps, positions, work.data(),
                                   z);
    return plain_replicate_counts(target.data(), source.data(), n, m, eps, positions, work.data(), z);
}

void print_series(const char *name, const std::vector<double> &v) {
    std::fprintf(stderr, "%s:", name);
    for (double x : v) std::fprintf(stderr, " %a", x);
    std::fprintf(stderr, "\n");
}

bool remade_inputs = false;  // this input remakes its replicates, for differ's report
std::vector<std::vector<double>> conditions_of_input;  // and its conditions
int condition_lags_of_input = 0;

[[noreturn]] void differ(const char *what, engine_path path, int threads, bool pool, int n,
                         int m, double eps, const std::vector<double> &target,
                         const std::vector<double> &source, const std::vector<int> &positions,
                         int r, const pair_counts &want, const pair_counts &got) {
    std::fprintf(stderr,
                 "fuzz_engine: %s: path %d, threads %d%s%s, n %d, m %d, eps %a, replicate %d:\n"
                 "  reference c1 %lld c2 %lld c3 %lld c4 %lld\n  engine    c1 %lld c2 %lld c3 %lld c4 %lld\n",
                 what, static_cast<int>(path), threads, pool ? " on a pool" : "",
                 remade_inputs ? ", remade from the second replicate" : "", n, m, eps, r,
                 static_cast<long long>(want.c1), static_cast<long long>(want.c2),
                 static_cast<long long>(want.c3), static_cast<long long>(want.c4), static_cast<long long>(got.c1),
                 static_cast<long long>(got.c2), static_cast<long long>(got.c3), static_cast<long long>(got.c4));
    print_series("target", target);
    print_series("source", source);
    if (!conditions_of_input.empty()) std::fprintf(stderr, "condition lags: %d\n", condition_lags_of_input);
    for (const auto &z : conditions_of_input) print_series("condition", z);
    std::fprintf(stderr, "positions:");
    for (int s = 0; s < n; ++s) std::fprintf(stderr, " %d", positions[static_cast<std::size_t>(r) * n + s]);
    std::fprintf(stderr, "\n");
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    reader in{data, size};
    const engine_path paths[] = {ENGINE_PORTABLE, ENGINE_AVX2, ENGINE_AUTO};
    const engine_path path = paths[in.byte() % 3];
    const int thread_byte = in.byte();
    const int threads = thread_byte & 7;
    const bool on_pool = (thread_byte & 8) != 0;
    const bool remade = (thread_byte & 32) != 0;
    remade_inputs = remade;
    const int n = 1 + in.u16() % 300;
    const int m = in.byte() % (n < 64 ? n : 64);
    const int eps_byte = in.byte();
    const double eps = eps_byte < 0xF0 ? EPS[eps_byte % (sizeof EPS / sizeof EPS[0])] : in.raw_double();
    const int replicates = 1 + in.byte() % 8;
    const int target_encoding = in.byte(), source_encoding = in.byte();

    std::vector<double> target(n), source(n);
    for (int i = 0; i < n; ++i) target[i] = value_at(&in, target_encoding, i);
    for (int i = 0; i < n; ++i) source[i] = value_at(&in, source_encoding, i);
    std::vector<int> positions(static_cast<std::size_t>(replicates) * n);
    for (int r = 0; r < replicates; ++r) positions_of(&in, n, positions.data() + static_cast<std::size_t>(r) * n);
    conditions_of_input.clear();
    condition_lags_of_input = 0;
    std::vector<const double *> condition_values;
    if ((thread_byte & 64) != 0) {
        const int count = 1 + in.byte() % 3;
        condition_lags_of_input = in.byte() % 64;
        for (int j = 0; j < count; ++j) {
            const int encoding = in.byte();
            std::vector<double> z(n);
            for (int i = 0; i < n; ++i) z[i] = value_at(&in, encoding, i + 7 * j);
            conditions_of_input.push_back(z);
        }
        for (const auto &z : conditions_of_input) condition_values.push_back(z.data());
    }
    const conditioning given{condition_values.data(), static_cast<int>(condition_values.size()),
                             condition_lags_of_input};

    std::vector<pair_counts> want(replicates);
    for (int r = 0; r < replicates; ++r)
        want[r] = reference(target, source, positions.data() + static_cast<std::size_t>(r) * n, n, m, eps,
                            remade && r >= 1, given);

    engine_options options;
    options.path = path;
    options.threads = threads;
    options.conditions = given;
    if (remade) {
        options.fit = source.data();
        options.residual = target.data();
        options.remade_from = 1;
    }
    engine_pool *pool = nullptr;
    if (on_pool) {
        pool = start_engine_pool(engine_threads(n, replicates, threads));
        if (pool == nullptr) std::abort();
        options.pool = pool;
    }
    if (on_pool && (thread_byte & 16) != 0) {
        // Two chunks, the first making the masks and the second reading them.
        const std::size_t words = target_mask_words(n);
        auto *kept = reinterpret_cast<std::uint64_t *>(obtain_memory(words * sizeof(std::uint64_t)));
        if (kept == nullptr) std::abort();
        kept_masks masks;
        masks.words = kept;
        options.masks = &masks;
        const int half = replicates > 1 ? replicates / 2 : 1;
        for (int first = 0; first < replicates; first += half) {
            const int count = replicates - first < half ? replicates - first : half;
            if (remade) options.remade_from = first == 0 ? 1 : 0;
            std::vector<pair_counts> got(count);
            if (!replicate_counts(target.data(), source.data(), n, m, eps,
                                  positions.data() + static_cast<std::size_t>(first) * n, count, got.data(),
                                  options))
                std::abort();
            for (int r = 0; r < count; ++r)
                if (!(got[r] == want[first + r]))
                    differ("counts differ with kept masks", path, threads, on_pool, n, m, eps, target, source,
                           positions, first + r, want[first + r], got[r]);
        }
        release_memory(reinterpret_cast<char *>(kept), words * sizeof(std::uint64_t));
        stop_engine_pool(pool);
        return 0;
    }
    const int calls = on_pool ? 2 : 1;
    for (int call = 0; call < calls; ++call) {
        std::vector<pair_counts> got(replicates);
        if (!replicate_counts(target.data(), source.data(), n, m, eps, positions.data(), replicates,
                              got.data(), options)) {
            std::fprintf(stderr, "fuzz_engine: replicate_counts found no memory (n %d, %d replicates)\n",
                         n, replicates);
            std::abort();
        }
        for (int r = 0; r < replicates; ++r)
            if (!(got[r] == want[r]))
                differ(call == 0 ? "counts differ" : "counts differ on the pool's second call", path,
                       threads, on_pool, n, m, eps, target, source, positions, r, want[r], got[r]);
    }
    stop_engine_pool(pool);
    return 0;
}
