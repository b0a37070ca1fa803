// npgc: a nonparametric Granger-causality test in both directions, with
// stationary-bootstrap p-values, as a library.
//
// A scan tests, for every lag l from -max_lag to max_lag, whether one series
// helps to predict the other beyond the other's own past. Negative lags test
// whether the first series helps predict the second; positive lags the
// reverse; lag 0 has no test. For each lag the observed statistic (the
// difference of two conditional correlation-integral ratios over delay
// vectors of |l| past values, the series standardized, closeness within
// epsilon standard deviations in the maximum norm) is set against
// `replicates` statistics in which the series tested as the cause is
// resampled with the stationary bootstrap.
//
// A scan may also be given conditioning series Z1..Zk: it then tests whether
// the source helps predict the target beyond the target's own past and the
// past of Z1..Zk (see scan).
//
// Results are exact and reproducible: the same series, seed and options give
// the same bits on every machine, for every thread count. With default
// options a scan gives the console tool's numbers.
//
// Errors are thrown as npgc::error. Nothing here prints, exits, handles
// signals or keeps global state; nothing runs between calls except the
// threads of a live scanner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "npgc/version.h"

#if defined(_WIN32) || defined(__CYGWIN__)
#define NPGC_API
#else
#define NPGC_API __attribute__((visibility("default")))
#endif

namespace npgc {

// The ranges of the options and of the series, shared by every front end.
constexpr int REPLICATES_MIN = 1;
constexpr int REPLICATES_MAX = 32767;
constexpr int MAX_LAG_MIN = 1;
constexpr int MAX_LAG_MAX = 63;
constexpr int THREADS_MAX = 1024;  // threads: 0 (automatic) or 1..THREADS_MAX
// Most values a series may hold under the default random source (lcg15):
// above it the source's 15-bit draws cannot start a block at every position.
constexpr int SERIES_LENGTH_MAX = 32767;
// Most values a series may hold under random_source::wide, 2^20. What sets
// it: the pair counts are 64-bit (n^2 / 2 passes 2^31 above 65536 values)
// and exact as doubles up to 2^27 values; positions and indexes are 32-bit
// with room to spare; the source's index draws reach 2^32 - 1; ranks above
// 65535 distinct values take the engine's comparison of values. The bound
// is the engine's list of tiles, about n^2 / 2^19 entries of 24 bytes (some
// 50 MB at 2^20, 200 MB at 2^21), the one part of a scan's working memory
// that is not linear in n (scanner), and the time, which grows as n^2: a
// scan at 2^20 values takes hours of CPU time (docs/long-series.md).
constexpr int WIDE_SERIES_LENGTH_MAX = 1'048'576;
// epsilon: finite and > 0; restart_probability: in (0, 1].

// Conditioning series a pair may have (scan), and the most past values of
// each that a scan compares (options.condition_lags).
constexpr int CONDITIONS_MAX = 16;
constexpr int CONDITION_LAGS_MAX = 63;

// Work between two calls of the progress callback, for each thread of a
// scan, in the units options.progress describes.
constexpr std::int64_t CHUNK_WORK = 30'000'000'000;

// The defaults, which are the console tool's fixed constants.
constexpr int DEFAULT_REPLICATES = 99;
constexpr int DEFAULT_MAX_LAG = 5;
constexpr double DEFAULT_EPSILON = 1.0;
constexpr double DEFAULT_RESTART_PROBABILITY = 0.05;

// How a scan changes both series before testing them (front ends drop
// missing values first). Under diff and log_diff the series as tested hold
// one value fewer than the series as passed, and the index of every error
// still counts the values as passed. The logarithm is the library's own,
// within 1 ulp of the true one and the same bits on every machine.
enum class transform {
    none,      // the series as passed
    diff,      // changes of levels: x[t] - x[t-1], t = 1..n-1
    log_diff,  // log returns: log x[t] - log x[t-1]; every value must be above 0 (not_positive)
};

// A transform as every front end spells it: "none", "diff", "log-diff".
NPGC_API const char *transform_name(transform t);

// The transform named by text ("none", "diff" or "log-diff", exactly as
// transform_name spells them). Throws bad_option (option "transform") for
// any other text.
NPGC_API transform parse_transform(const std::string &text);

// What a lag's bootstrap replicates hold fixed: the null hypothesis its
// p-value is drawn under. For lag l (m = |l|) the source S is the series
// tested as the cause (series 1 at negative lags, series 2 at positive
// ones) and the target T the other.
enum class null_model {
    // The source resampled as it is, independently of the target: no link
    // of any kind between the two. The default, and every earlier version's.
    source,
    // Only the part of the source that the target's current and last m
    // values do not explain linearly is resampled, so a replicate keeps the
    // series' linear same-time link. With s and tau the source and the target
    // standardized as for the observed statistic:
    //  1. regressors x_t = (1, tau[t], tau[t-1], ..., tau[t-m]) for
    //     t = m..n-1, p = m + 2 of them;
    //  2. A[i][j] = sum of x_t[i] * x_t[j] (j <= i), b[i] = sum of
    //     x_t[i] * s[t], each from 0 over t = m..n-1 in increasing order,
    //     each product rounded before it is added;
    //  3. Cholesky, column by column: for j = 0..p-1, d = A[j][j] -
    //     L[j][0]*L[j][0] - ... - L[j][j-1]*L[j][j-1] (k increasing),
    //     L[j][j] = sqrt(d); for i > j, L[i][j] = (A[i][j] - L[i][0]*L[j][0]
    //     - ... - L[i][j-1]*L[j][j-1]) / L[j][j];
    //  4. forward y[i] = (b[i] - L[i][0]*y[0] - ... - L[i][i-1]*y[i-1]) /
    //     L[i][i]; back, i = p-1 down to 0, beta[i] = (y[i] - L[i+1][i] *
    //     beta[i+1] - ... - L[p-1][i]*beta[p-1]) / L[i][i] (k increasing);
    //  5. for t = 0..n-1, fit[t] = beta[0] + beta[1]*tau[t] + ... +
    //     beta[m+1]*tau[t-m], left to right, tau at a negative index 0;
    //     r[t] = s[t] - fit[t];
    //  6. replicate source S*[t] = fit[t] + r[pos_t], pos_t the stationary
    //     bootstrap's position for step t, with the same draws in the same
    //     order as under source; then standardized as any working series.
    // No fit when n - m < p or some d of step 3 is not above 2^-40 A[j][j]:
    // the lag then has no null (lag_result::has_null false, V = 0, p-value
    // NaN), its observed statistic is reported as ever, and it makes the
    // draws of a lag with no defined replicate (every replicate's, then the
    // tie-share draw; with stop_after it never stops, unless its observed
    // statistic is NaN, when it draws nothing). The draws of every lag, and
    // so of every later lag, are those of source.
    residual,
};

// A null as every front end spells it: "source", "residual".
NPGC_API const char *null_name(null_model n);

// The null named by text, exactly as null_name spells it. Throws bad_option
// (option "null") for any other text.
NPGC_API null_model parse_null(const std::string &text);

// What a scan takes out of the series as tested before it tests them.
enum class prefilter {
    none,  // nothing: the series as tested
    // The linear part: a vector autoregression with a constant, VAR(p),
    // fitted by least squares to the two series and their conditions
    // together, and the test run on its residuals, so that what the test
    // finds is predictive power that no linear model of these lags has:
    //  1. each series as tested centred by its mean (summed in index
    //     order, divisor n); the regressors of row t the constant and every
    //     series' values at t-1, ..., t-p (series 1, series 2, the
    //     conditions in order, for t-1, then for t-2, ...), q = k p + 1 of
    //     them for k series; the responses every series at t;
    //  2. the normal equations of rows t = t0..n-1, each entry a sum over t
    //     in increasing order, every product rounded before it is added,
    //     solved by the residual null's Cholesky factor and its forward and
    //     back steps (null_model::residual, steps 3 and 4), one factor for
    //     all k equations; each fit beta[0] + beta[1] * x[1] + ... added
    //     left to right, and the residual the series' value less it;
    //  3. prefilter_lags 0: p by the Schwarz criterion from 1..max_lag, all
    //     on the rows t = max_lag..n-1 (T of them): Sigma the residuals'
    //     covariance, sum over the rows of e_i * e_j divided by T, ln det
    //     Sigma from its Cholesky factor as 2 (log L[0][0] + ... + log
    //     L[k-1][k-1]) with the library's own logarithm, BIC(p) = ln det
    //     Sigma + ((p k^2) log T) / T, the smallest p of the least BIC;
    //  4. the order chosen, or prefilter_lags, fitted on the rows t =
    //     p..n-1: the series tested (and the conditions given) are its
    //     residuals, n - p values each.
    // Refused (error_kind::singular_prefilter) when a pivot of any of these
    // Cholesky factors is not above 2^-40 of its diagonal entry, as the
    // residual null's, or when a series' residuals of the final fit have a
    // sum of squares (over t increasing) not above 2^-40 of the series' own
    // centred values' over the same rows (the pivot of its column after the
    // regressors: its past values determine it); result::prefilter_condition
    // holds the final fit's
    // condition estimate (docs/prefilter.md), and a study notices a fit
    // whose estimate is above PREFILTER_CONDITION_WARNING.
    var,
};

// A prefilter as every front end spells it: "none", "var".
NPGC_API const char *prefilter_name(prefilter f);

// The prefilter named by text, exactly as prefilter_name spells it. Throws
// bad_option (option "prefilter") for any other text.
NPGC_API prefilter parse_prefilter(const std::string &text);

// The most past values a VAR prefilter may be given (options.prefilter_lags).
constexpr int PREFILTER_LAGS_MAX = 63;

// The condition estimate above which a study notices that a VAR prefilter's
// fit is near singular (notice_kind::near_singular_prefilter): the 1-norm
// condition number of its normal equations scaled to a unit diagonal, about
// the square of its design's condition number (then about 10^5), where the
// coefficients may have lost ten of their sixteen digits.
constexpr double PREFILTER_CONDITION_WARNING = 1e10;

// The random source a scan draws from.
enum class random_source {
    // The default and every earlier version's: a 32-bit linear congruential
    // generator with 15-bit draws; series of at most SERIES_LENGTH_MAX values.
    lcg15,
    // xoshiro256** seeded by SplitMix64 from the seed's 32-bit pattern, with
    // 53-bit uniform draws and exactly uniform index draws (Lemire's method
    // with rejection), integer arithmetic only: the same bits on every
    // target. Series of up to WIDE_SERIES_LENGTH_MAX values. Its numbers are
    // not lcg15's for the same seed; a block restarts with probability
    // (floor(p 2^53) + 1) / 2^53 for restart_probability p, the mean block
    // length about 1 / p.
    wide,
};

// A source as every front end spells it: "lcg15", "wide".
NPGC_API const char *random_source_name(random_source r);

// The source named by text, exactly as random_source_name spells it. Throws
// bad_option (option "random_source") for any other text.
NPGC_API random_source parse_random_source(const std::string &text);

// The most values a series may hold under source r: SERIES_LENGTH_MAX or
// WIDE_SERIES_LENGTH_MAX.
constexpr int series_length_max(random_source r) {
    return r == random_source::wide ? WIDE_SERIES_LENGTH_MAX : SERIES_LENGTH_MAX;
}

// The KPSS statistic's critical value at 1% for level stationarity
// (Kwiatkowski, Phillips, Schmidt and Shin 1992, table 1): a series whose
// statistic is above it is unlikely to be stationary. The library never
// warns; a front end may.
constexpr double KPSS_CRITICAL_1_PERCENT = 0.739;

// How far a scan has come, as the progress callback sees it.
struct progress_info {
    int lags_done;                 // lags finished, of lag_count = 2 * max_lag + 1 (lag 0 counts)
    int lag_count;
    // Replicates finished over the whole scan. A lag that ends before its
    // last replicate (stop_after), or makes no draws, counts all of its
    // `replicates` once it ends, so the figure rises to replicates_total.
    std::int64_t replicates_done;
    std::int64_t replicates_total; // lag_count * replicates: the most the scan may draw
};

struct options {
    // Bootstrap replicates per lag, REPLICATES_MIN..REPLICATES_MAX (with
    // stop_after, the most a lag may draw). A lag's p-value is a multiple of
    // 1 / (V + 1), V <= replicates; a lag stopped by stop_after has H / V.
    int replicates = DEFAULT_REPLICATES;
    // Lags -max_lag..max_lag are scanned, MAX_LAG_MIN..MAX_LAG_MAX. The
    // series need at least max_lag + 2 values.
    int max_lag = DEFAULT_MAX_LAG;
    // Closeness threshold in standard deviations: two delay vectors are close
    // when epsilon >= their maximum-norm distance. Finite, > 0.
    double epsilon = DEFAULT_EPSILON;
    // A bootstrap step starts a new block when uniform01() <= it; in (0, 1].
    // Blocks have the mean length 32768 / (floor(32767 p) + 1): 19.99 for 0.05.
    double restart_probability = DEFAULT_RESTART_PROBABILITY;
    // Changes both series before they are tested (see transform; check()
    // gives the order of the checks, made on the values as passed and on the
    // transformed ones). With none every check, draw and number is as
    // without it.
    npgc::transform transform = npgc::transform::none;
    // Threads: 0 for as many as the work keeps busy (at most the CPUs the
    // process may use, capped by the environment variable NPGC_THREADS), or
    // 1..THREADS_MAX; fewer where their working memory together would pass
    // half of the memory the process may use. Never changes a result.
    // NPGC_THREADS holds a whole number from 1 to THREADS_MAX, blanks around
    // it allowed; empty, blank or 0 it caps nothing, and any other value
    // makes every automatic thread count throw bad_option (option
    // "NPGC_THREADS").
    int threads = 0;
    // Sequential p-values (Besag and Clifford, 1991): 0 (off) or H from 1 to
    // replicates. A lag then draws its replicates one at a time and stops at
    // the first at which H of the V defined so far are >= its observed
    // statistic; its p-value is H / V, not a multiple of 1 / (V + 1), and it
    // makes no tie-share draw. A lag that reaches `replicates` without
    // stopping gets the usual p-value from them. A lag without an observed
    // statistic (lag 0, or an undefined one) then draws nothing. The
    // p-values stay valid (never too small: P(p <= a) <= a), and a lag whose
    // true p-value is p uses about H / p replicates, so a lag far from
    // significance ends early, while a small p-value still gets every
    // replicate. For studies of many tests where a multiple-testing
    // correction needs small p-values: a lone discovery at level a among m
    // tests needs 1 / (replicates + 1) <= a / m, i.e. replicates >= m / a - 1
    // (20 m - 1 at 0.05), so beyond m = 1638 tests at 0.05 no allowed count
    // suffices. H = 10 is a usual choice. With 0 every draw and number is as
    // without the option.
    int stop_after = 0;
    // What the replicates hold fixed (null_model). With source every draw and
    // number is as without the option.
    null_model null = null_model::source;
    // K, the past values of each conditioning series compared (scan): 0 for
    // each lag's own m = |l|, or 1..CONDITION_LAGS_MAX. Above 0 only for a
    // pair with a conditioning series (bad_option, option "condition_lags",
    // otherwise). Without conditions every draw and number is as without
    // the option.
    int condition_lags = 0;
    // The linear part taken out before the test (prefilter), after the
    // checks of the values as passed and the transform and before the
    // checks of the series as tested (all_equal and not_standardizable, made
    // before the fit on the series and after it on the residuals). With none
    // every draw and number is as without the option.
    npgc::prefilter prefilter = npgc::prefilter::none;
    // p, the past values of every series the VAR prefilter fits: 0 for the
    // order the Schwarz criterion chooses from 1..max_lag, or
    // 1..PREFILTER_LAGS_MAX. Above 0 only under prefilter var (bad_option,
    // option "prefilter_lags", otherwise). The series as tested then need
    // P + max(L + 2, k (P + 1) + 1) values, with P this (max_lag for 0), L
    // the lags too_short counts and k the series of the VAR.
    int prefilter_lags = 0;
    // The random source (random_source). With lcg15 every draw and number is
    // as without the option.
    npgc::random_source random_source = npgc::random_source::lcg15;
    // Optional; called on the calling thread between chunks of replicates
    // and after each lag. A chunk is at most CHUNK_WORK units of work for
    // each thread of the scan (about 0.2 s), or one replicate where one
    // replicate is more (0.3 to 0.4 s on one thread at n = 32767, lag 63),
    // and then the callback is called within it too, between bands of its
    // pairs of at most CHUNK_WORK units for each thread (a long series
    // under random_source::wide: some forty a replicate at 10^6 values on 4
    // threads), so that cancelling is never further off. A
    // unit is one pair of positions of the series compared over one past
    // value: a replicate of lag l on series of n values is n^2 * max(|l|, 5)
    // units.
    // Returning false stops the scan with error_kind::cancelled; an exception
    // it throws propagates unchanged once every thread has stopped.
    std::function<bool(const progress_info &)> progress = nullptr;
};

struct lag_result {
    int lag;                 // negative: does the first series help predict the second; positive: the reverse
    double p_value;          // NaN where there is none (lag 0, or an undefined statistic)
    double statistic;        // the observed statistic; NaN where undefined and at lag 0
    int defined_replicates;  // V, replicates whose statistic is not NaN (counted even when p is NaN); 0 at lag 0
    // Replicates the lag drew, defined or not: `replicates` at every lag (lag
    // 0 included) without stop_after; with it, where the lag stopped, and 0
    // for a lag without an observed statistic.
    int replicates_used = 0;
    // False only under null_model::residual, at a lag whose regression had no
    // fit: it has no null, so no replicate has a statistic (V = 0, p NaN).
    bool has_null = true;
};

struct result {
    std::vector<lag_result> lags;  // 2 * max_lag + 1 entries, lag -max_lag first, lag 0 included
    // The series as tested: the transform applied to both, and the values
    // each holds (as passed, or one fewer under diff or log_diff; under the
    // VAR prefilter its residuals, prefilter_lags fewer again).
    npgc::transform transform = npgc::transform::none;
    int tested_length = 0;
    // kpss_statistic() of series 1 and of series 2 as tested (after the
    // transform); compare with KPSS_CRITICAL_1_PERCENT.
    double kpss_first = std::numeric_limits<double>::quiet_NaN();
    double kpss_second = std::numeric_limits<double>::quiet_NaN();
    // The null the replicates were drawn under.
    null_model null = null_model::source;
    // The random source the replicates were drawn from.
    npgc::random_source random_source = npgc::random_source::lcg15;
    // Of the two series as tested, with d_t = x_t - mean (the mean and every
    // sum below in index order, divisor n): the lag-1 autocorrelations
    // (sum over t = 1..n-1 of d_t * d_(t-1)) / (sum of d_t * d_t), and the
    // same-time correlation (sum of d_t * e_t) / sqrt((sum of d_t * d_t) *
    // (sum of e_t * e_t)), e_t the second series' deviations.
    double autocorrelation_first = std::numeric_limits<double>::quiet_NaN();
    double autocorrelation_second = std::numeric_limits<double>::quiet_NaN();
    double correlation = std::numeric_limits<double>::quiet_NaN();
    // The conditioning series the pair was tested given (0 for none), and
    // options.condition_lags as used (0: each lag's m).
    int conditions = 0;
    int condition_lags = 0;
    // The prefilter the series were tested after; under var the order p
    // fitted (as chosen, or given) and the fit's condition estimate
    // (PREFILTER_CONDITION_WARNING). tested_length counts the residuals
    // then: n - p values. 0 and NaN under none.
    npgc::prefilter prefilter = npgc::prefilter::none;
    int prefilter_lags = 0;
    double prefilter_condition = std::numeric_limits<double>::quiet_NaN();
};

// True when two series with these figures (result's autocorrelations and
// correlation, n values as tested) lie where the simulation study finds the
// default null's size at 5% above 0.10, or cannot show it is not: persistent
// series that move together at the same time, for which null_model::source
// may find causality that is not there. With A the larger and B the smaller
// absolute autocorrelation and C the absolute correlation, it holds when
// (A, B, C) reaches, all three at once, a corner of the study's map at n;
// between two studied lengths, of either one's map; at or below the
// shortest, of its map; above the longest, of its map. A front end warns
// then, under null_model::source; the maps and how they were read off are
// the study's (docs/choosing-settings.md, "The warning"; its cells in
// validation/results/more/). False for any NaN figure and for n < 1.
NPGC_API bool source_null_may_mislead(double autocorrelation_first, double autocorrelation_second,
                                      double correlation, int n);

enum class error_kind {
    lengths_differ,      // the two series differ in length, or a conditioning series from them
    too_short,           // fewer than max_lag + 2 values (max(max_lag, condition_lags) + 2 with conditions)
    too_long,            // more than series_length_max(options.random_source) values
    not_finite,          // a NaN or an infinity (series and index say where)
    all_equal,           // every value of a series is the same
    not_standardizable,  // a series that standardization cannot bring to a usable scale
    bad_option,          // an option outside its range
    out_of_memory,       // not even one thread's working memory could be had
    cancelled,           // the progress callback returned false
    not_positive,        // under log_diff, a value <= 0 (series and index say where)
    // The VAR prefilter had no fit: the series and their past values are
    // linearly dependent, or nearly (a pivot of its least squares not above
    // 2^-40 of its diagonal entry).
    singular_prefilter,
};

// The name of a kind, as the bindings spell it: "lengths_differ", ...
NPGC_API const char *error_kind_name(error_kind kind);

// What went wrong, as data: every fact a front end needs to word its own
// message, so that none has to read the sentence. One value, so that a copy
// of an error's facts is one assignment.
struct NPGC_API error_facts {
    error_kind kind = error_kind::lengths_differ;
    int series = 0;                   // 1 or 2 where one series is at fault, else 0
    // 1..k where conditioning series `condition` of the pair is at fault
    // (series is then 0), else 0.
    int condition = 0;
    std::ptrdiff_t index = -1;        // 0-based index of the first offending value, or -1
    // not_standardizable: the series' true (two-pass) figures.
    double mean = std::numeric_limits<double>::quiet_NaN();
    double standard_deviation = std::numeric_limits<double>::quiet_NaN();
    std::ptrdiff_t pair = -1;         // scan_many: the 0-based index of the pair at fault; else -1
    // bad_option: the option as named here ("replicates", ...); too_long
    // under random_source::lcg15: "random_source", the option that lifts the
    // limit (the sentence names it); else empty.
    std::string option;
    std::string value;                // bad_option: the value refused, as written ("0", "inf")
    std::string range;                // bad_option: what it must be ("from 1 to 32767")
    // not_finite, not_positive: the value at index.
    double offending = std::numeric_limits<double>::quiet_NaN();
    // lengths_differ: the first's and the second's lengths (for a condition:
    // its length and the first's); too_short and too_long: the series'
    // length and the least or most allowed; else -1.
    std::ptrdiff_t length = -1, limit = -1;
    // The transform the series were checked under: all_equal and
    // not_standardizable then concern the series as transformed, too_short's
    // limit counts the value a transform uses up, and index still counts the
    // values as passed.
    npgc::transform transform = npgc::transform::none;
    // var where all_equal or not_standardizable concern the VAR prefilter's
    // residuals (options.prefilter), and for too_short under it (its limit
    // counts the values the fit uses up); else none.
    npgc::prefilter prefilter = npgc::prefilter::none;
};

// The error the library throws: its facts, and what() the sentence
// describe(*this) makes of them with the library's own subjects ("series
// 1", "series 2", "condition 1", "index I"), prefixed "pair P: " for a pair of
// scanner::scan_many. Every fact is a field of its own (e.kind, e.series,
// ...), and facts() is all of them as one value.
class NPGC_API error : public std::runtime_error, public error_facts {
public:
    error(error_kind kind, const std::string &message, int series = 0, std::ptrdiff_t index = -1,
          double mean = std::numeric_limits<double>::quiet_NaN(),
          double standard_deviation = std::numeric_limits<double>::quiet_NaN());
    // An error with these facts and this sentence.
    error(const error_facts &facts, const std::string &message);
    const error_facts &facts() const { return *this; }
};

// How a front end names what the library calls series 1 and 2 and the
// place of a value, for describe(). Empty fields keep the library's words.
struct wording {
    std::string first;     // series 1, e.g. "file egg.txt", "column DAX", "'x'"
    std::string second;    // series 2
    std::string position;  // the place of e.index, e.g. "line 12", "2020-01-03", "position 5"
    std::string option;    // the option's name, e.g. "--replicates"
    // Conditioning series j (error_facts::condition) at j - 1, e.g. "file
    // z.txt", "column mkt"; missing or empty: "condition J".
    std::vector<std::string> conditions = {};
};

// The sentence of e for the caller's subjects, without a pair prefix: for
// example "the values of column DAX are all equal; there is nothing to
// test". With an empty wording it is the library's own sentence.
NPGC_API std::string describe(const error &e, const wording &w = {});

// The error check() throws for option `name` (as spelt in options) when it
// holds `value`: for a front end whose own type holds values that an
// options field cannot (an integer beyond 32 bits, 10**400).
NPGC_API error option_error(const std::string &name, const std::string &value);

// A seed as the tool takes it: an integer modulo 2^32, as a signed 32-bit
// value (4294967295 and -1 give -1).
NPGC_API std::int32_t wrap_seed(std::int64_t seed);

// A seed written in decimal: an optional sign and digits, any number of
// them, wrapped modulo 2^32. Throws bad_option (option "seed") for any other
// text, blanks included.
NPGC_API std::int32_t seed_from_text(const std::string &text);

// Throws error_kind::bad_option, naming the first option outside its range
// and the range. Draws nothing.
NPGC_API void check(const options &opts);

// Conditioning series of a pair (scan): each a series of the pair's length.
using condition_series = std::span<const std::span<const double>>;

// Every check a scan makes, without a seed and without drawing, in this
// order: the options; bad_option for more than CONDITIONS_MAX conditions
// (option "conditions") and for condition_lags above 0 without one (option
// "condition_lags"); lengths_differ (the second
// series, then each condition, against the first); too_short (fewer than
// max_lag + 2 values, max(max_lag, condition_lags) + 2 with conditions, one
// more under diff or log_diff); too_long (more than
// series_length_max(opts.random_source), whatever the transform); then for series 1, series 2 and each condition
// in turn: not_finite (the first NaN or infinity), under log_diff
// not_positive (the first value <= 0), and on the series as transformed
// all_equal and not_standardizable (also for a difference beyond the range
// of a double). Under prefilter var these come for every series first, then
// singular_prefilter, then all_equal and not_standardizable of the
// residuals of series 1, series 2 and each condition in turn; too_short
// then counts the values the fit uses up (options.prefilter_lags). Lengths
// and indexes count the values as passed; a condition's error names it by
// error_facts::condition.
NPGC_API void check(std::span<const double> first, std::span<const double> second,
                    const options &opts, condition_series conditions = {});

// Checks, then scans every lag -max_lag..max_lag in order. The random source
// is seeded once with seed; every lag, lag 0 included, makes the draws of
// `replicates` stationary-bootstrap replicates and then one tie-share draw
// (with stop_after, a lag's draws end where it stops: options.stop_after).
// Any number of threads may call scan at once.
// The series scanned are the series as tested (options.transform); the
// result records them and their KPSS statistics.
//
// With conditioning series Z1..Zk (k from 1 to CONDITIONS_MAX, each checked
// and transformed as the two series are) a lag tests whether its source
// helps predict its target given the target's past and the past of Z1..Zk.
// Each Zj is standardized once, after the transform, as the series are, and
// is never resampled. With K = condition_lags (0: the lag's m) the pairs
// (t, s) are those with t0 <= t < s <= n - 1, t0 = max(m, K), and a pair
// counts only where also epsilon >= the largest |Zj[t - i] - Zj[s - i]|
// over j = 1..k and i = 1..K (a NaN difference never raises it). The source
// is resampled as without conditions, with the same draws in the same
// order; the target and the conditions stay in place; the p-value rule is
// the same, and under null_model::residual so is the regression (on the
// target alone). So a condition equal to the target with K = m gives the
// unconditioned results, a condition equal to the source with K = m an
// observed statistic of 0 at every lag that has one, and the order of the
// conditions never changes a bit. With none every draw and number is as
// without them.
NPGC_API result scan(std::span<const double> first, std::span<const double> second,
                     std::int32_t seed, const options &opts = {}, condition_series conditions = {});

// ---------------------------------------------------------------- a scan in parts
//
// A scan cut into (lag, range of replicates) pieces that any number of
// processes or machines may compute, put together into exactly scan()'s
// result: each piece starts from the random source's position the serial
// scan has at its first replicate. The positions are found by replaying the
// draws alone (they depend only on the seed, n and the options, never on the
// values), since the draws per replicate vary and no jump-ahead can count
// them. The serial order of a scan's draws: lags -max_lag..max_lag, each
// drawing its replicates 1..R in order and then one tie-share draw (lag 0
// too, though it has no test); with stop_after a lag that stops after
// replicate k makes no more draws and no tie-share draw, and a lag without
// an observed statistic (lag 0 among them) draws nothing.

// The random source's state, as a value that can be copied, stored or sent.
struct random_position {
    npgc::random_source source = npgc::random_source::lcg15;
    std::uint32_t lcg15 = 1;          // lcg15's state
    std::uint64_t wide[4] = {0, 0, 0, 0};  // the wide source's state
    bool operator==(const random_position &) const = default;
};

// The position of a scan with this seed and these options before its first
// draw. Checks the options (bad_option). Draws nothing.
NPGC_API random_position scan_start(std::int32_t seed, const options &opts);

// The position after count replicates' draws from at, for series of n
// values as tested (tested_length), with opts' restart probability. It
// replays those draws alone: some 1.05 n draws a replicate, a few
// nanoseconds each (about 0.15 ms a replicate at n = 10^5 on one core,
// under a thousandth of counting that replicate for one lag). Throws
// bad_option (option "random_source") when at's source is not opts'.
NPGC_API random_position skip_replicates(random_position at, int n, const options &opts, int count);

// The position after one tie-share draw from at.
NPGC_API random_position skip_tie_share(random_position at);

// The position before lag `lag`'s first replicate in a scan whose earlier
// lags each drew every replicate and their tie-share draw: the serial
// scan's, for every lag, without stop_after. Costs what skip_replicates
// costs for (lag + max_lag) * replicates replicates.
NPGC_API random_position lag_start(std::int32_t seed, int n, const options &opts, int lag);

// The statistics of rows first_row .. first_row + rows - 1 of lag lag, row 0
// the observed statistic (no draws) and row r >= 1 replicate r, drawn from
// at, which must be the position before replicate max(first_row, 1): what
// scan() computes for those rows. first and second (and the conditions) as
// scan takes them, checked and transformed as scan() does (the errors
// scan() throws); then 0 <= first_row, rows >= 0, first_row + rows <=
// replicates + 1 and -max_lag <= lag <= max_lag (bad_option, options
// "first_row", "rows", "lag"). At lag 0 every statistic is NaN and only the
// draws are made. Runs on options.threads threads (0: automatic); does not
// call options.progress.
struct lag_part {
    std::vector<double> statistics;  // rows entries, NaN where undefined
    random_position end;             // the position after the part's draws
    // False only under null_model::residual at a lag without a fit (its
    // replicates' statistics are then NaN).
    bool has_null = true;
};
NPGC_API lag_part scan_lag_part(std::span<const double> first, std::span<const double> second,
                                const options &opts, int lag, int first_row, int rows, random_position at,
                                condition_series conditions = {});

// The values scan() would test: first's length as passed, less one under
// diff or log_diff. Without a prefilter only: under prefilter::var the order
// fitted takes its p values too, which the overload below finds.
NPGC_API int tested_length(std::size_t length, const options &opts);

// The values scan() would test of these series: after the transform and,
// under prefilter::var, less the VAR's order as fitted (chosen by the
// Schwarz criterion where prefilter_lags is 0), so that a scan in parts
// replays its draws over the right n. Checks the series and fits the VAR
// as scan() does, and throws its errors.
NPGC_API int tested_length(std::span<const double> first, std::span<const double> second, const options &opts,
                           condition_series conditions = {});

// A lag's result from its statistics, as scan() reaches it. statistics:
// rows 0..R' in order (row 0 the observed statistic), R' = replicates, or
// fewer with stop_after when the rule stops within them. lag_start: the
// position before the lag's first replicate; after_replicates: the
// position after all `replicates` (used only where the lag makes its
// tie-share draw, and then it must be right). next is the position before
// the next lag's first draw: after the tie-share draw, or with stop_after
// after the replicate where the lag stopped (replayed from lag_start) or,
// for a lag without an observed statistic, lag_start itself. Throws
// bad_option (option "statistics") when there are too few statistics for
// the rule. has_null as lag_part gives it.
struct finished_lag {
    lag_result result;
    random_position next;
};
NPGC_API finished_lag finish_lag(int lag, std::span<const double> statistics, int n, const options &opts,
                                 random_position lag_start, random_position after_replicates,
                                 bool has_null = true);

// scan()'s result for lags computed in parts: the series checked and
// recorded as scan() records them, with lags (2 max_lag + 1 of them, lag
// -max_lag first, as finish_lag gives them) as its lags.
NPGC_API result scan_of_lags(std::span<const double> first, std::span<const double> second,
                             const options &opts, std::vector<lag_result> lags,
                             condition_series conditions = {});

// The KPSS level-stationarity statistic of one series (Kwiatkowski,
// Phillips, Schmidt and Shin 1992), sum of S_t^2 / (n^2 s^2(l)) with S_t the
// partial sums of the demeaned series, s^2(l) the long-run variance with
// Bartlett weights and l the largest integer with 100 l^4 <= 256 n: the same
// bits on every machine. A scan gives it for each series as tested (in
// result). Checks the series as check() checks a scan's: too_short (fewer
// than 2 values), too_long, not_finite, all_equal, not_standardizable, the
// series named series 1 in the error. Draws nothing.
NPGC_API double kpss_statistic(std::span<const double> series);

// The console tool's line for a lag, without a newline: "l=-5 p-value =
// 0.210000" (six decimals), "l=0 p-value = nan". No locale changes it.
NPGC_API std::string result_line(const lag_result &r);

// The library's version, "1.2.0".
NPGC_API const char *version();

// Corrections of p-values for many tests at once (of the lags of a scan, or
// of the pairs of a study).
enum class adjustment {
    holm,                // Holm's step-down: the family-wise error rate
    benjamini_hochberg,  // Benjamini and Hochberg's step-up: the false discovery rate
    bonferroni,          // m times each p-value
};

// The p-values adjusted for the m tests among p that have one, in p's order.
// NaN entries stay NaN and are not counted among the m; with m <= 1 every
// value comes back as it is. The figures are those of R's p.adjust, to the
// bit: bonferroni min(1, m p); holm, over the p-values sorted ascending,
// the running maximum of (m - i + 1) p(i), capped at 1; benjamini_hochberg,
// over them sorted descending (i from m down to 1), the running minimum of
// (m / i) p(i), capped at 1. Throws bad_option, with option "p", value the
// value as written and index its 0-based position, for a value outside
// [0, 1] (an infinity included), and with option "adjustment" for a value
// the enum does not name.
NPGC_API std::vector<double> adjust_p_values(std::span<const double> p, adjustment a);

struct pair_input {
    std::span<const double> first, second;
    std::int32_t seed;
    condition_series conditions = {};  // the pair's conditioning series (scan), or none
};

namespace detail {
struct scanner_seams;  // the library's own (src/library/schedule.h)
}

// Threads kept between scans, for studies of many pairs. A scanner runs one
// scan at a time; its scans run on its own threads (options.threads is not
// used) and give exactly what npgc::scan gives. A call of scan or scan_many
// while the same scanner is scanning (from its progress callback, or from
// another thread) throws std::logic_error and leaves that scan whole; so
// does either call on a moved-from scanner. npgc::scan and other scanners
// may be used from a callback. Destroying a scanner, assigning to it or
// moving from it while it is scanning calls std::terminate, as destroying a
// joinable std::thread does.
//
// The working memory of a scanner's threads together is kept to half of the
// smaller of the physical memory and the process's memory cgroup limit: a
// scan runs on fewer of them (at least one) where all would need more. For
// a series of n > 65536 values (random_source::wide) on T threads a scan's
// block is, to within 256 KiB per thread, (72 + 28 R + 61.5 T) n + 24 n^2 /
// 2^19 bytes ((66 + 22 R + 57.5 T) n + ... from 32768 to 65536 values), R =
// max(1, min(100, floor(6 10^9 T / n^2))) the rows of positions a chunk
// holds: some 210 MB at n = 10^6 on one thread and 62 MB more for each
// further thread, with 46 MB of it the engine's list of tiles, the only
// part that grows faster than n.
class NPGC_API scanner {
public:
    // threads: 0 for automatic (the CPUs the process may use, capped by
    // NPGC_THREADS), or 1..THREADS_MAX.
    explicit scanner(int threads = 0);
    ~scanner();
    scanner(scanner &&) noexcept;
    scanner &operator=(scanner &&) noexcept;
    scanner(const scanner &) = delete;
    scanner &operator=(const scanner &) = delete;

    // Threads of the scanner, the calling thread included; 0 once moved from.
    int threads() const;

    result scan(std::span<const double> first, std::span<const double> second,
                std::int32_t seed, const options &opts = {}, condition_series conditions = {});

    // Checks every pair before any work (throwing the first failing pair's
    // error, its sentence naming the pair's 0-based index), then scans them:
    // whole pairs side by side on the scanner's threads, or one after
    // another on all of them, whichever it measures to be faster on the
    // first pairs. Entry i is what scan(pairs[i].first, pairs[i].second,
    // pairs[i].seed, opts, pairs[i].conditions) gives, whichever way it was
    // scanned. progress sees the figures of all pairs together (lag_count =
    // pairs * (2 * max_lag + 1)) and is called on the calling thread.
    std::vector<result> scan_many(std::span<const pair_input> pairs, const options &opts = {});

private:
    struct impl;
    std::unique_ptr<impl> impl_;
    friend struct detail::scanner_seams;  // the library's own tests' way to the schedule
};

// ---------------------------------------------------------------- errors as data

// Every error kind, in the enum's order: for a binding that lists them.
inline constexpr error_kind ERROR_KINDS[] = {
    error_kind::lengths_differ, error_kind::too_short,  error_kind::too_long,
    error_kind::not_finite,     error_kind::all_equal,  error_kind::not_standardizable,
    error_kind::bad_option,     error_kind::out_of_memory, error_kind::cancelled,
    error_kind::not_positive,   error_kind::singular_prefilter,
};

// The kind that error_kind_name spells as name, exactly; nullopt for any
// other text ("unknown" included). Throws nothing.
NPGC_API std::optional<error_kind> error_kind_from_name(const std::string &name);

// The checks of check() that need only the lengths, in its order: the
// options (bad_option, the conditions' count and condition_lags among
// them); lengths_differ; too_short (fewer than max_lag + 2 values,
// max(max_lag, condition_lags) + 2 with conditions, one more under diff or
// log_diff, and under prefilter var what options.prefilter_lags says);
// too_long (more than series_length_max(opts.random_source)). condition_lengths
// holds the length of each conditioning series. Throws the error check()
// throws for series of these lengths, with the same fields and sentence,
// for any lengths, also those no series could have; returns when the
// lengths pass. Reads no value: check() on the series still makes the
// checks of their values.
NPGC_API void check_lengths(std::size_t first_length, std::size_t second_length, const options &opts,
                            std::span<const std::size_t> condition_lengths = {});

// ---------------------------------------------------------------- studies
//
// A study: named pairs of series scanned through one scanner, the p-values
// of all their tests adjusted together as one family, and what a front end
// tells its user about them as notices: data that describe() words, so that
// no front end computes a notice's condition, a family or a panel of its
// own. A single pair is a study of one.

// Two series with their names. The names are the front end's (column
// names, file names, "x" and "y") and only word notices.
struct named_pair {
    std::string first, second;     // the names of series 1 (x) and series 2 (y)
    std::span<const double> x, y;  // series 1 and 2, as scan takes them
    std::int32_t seed = 0;
    // The columns of a table the two series are (as pairs_of_columns numbers
    // them), so that a notice on one series (non_stationary) comes once per
    // column however many pairs hold it; -1: the series is this pair's own.
    int first_column = -1, second_column = -1;
    // The pair's conditioning series (scan), each of its length, and their
    // names, one for each or none.
    std::vector<std::span<const double>> conditions = {};
    std::vector<std::string> condition_names = {};
};

enum class notice_kind {
    // pairs_of_columns left a column out: reason, and for not_numbers the
    // value that is not a number (text, row).
    column_left_out,
    // pairs_of_columns dropped rows of a pair, where either column has no
    // value (drop_missing): dropped, and the first such row.
    rows_dropped,
    // Every tested lag of a direction of a pair has no statistic (undefined),
    // or every one the statistic 0 exactly: epsilon, too small or too large
    // for the series, tested nothing. direction, undefined, epsilon.
    degenerate_epsilon,
    // A series as tested whose KPSS statistic is above
    // KPSS_CRITICAL_1_PERCENT: series, kpss, transform.
    non_stationary,
    // Under null_model::source, a pair for which source_null_may_mislead
    // holds: autocorrelation_first, autocorrelation_second, correlation,
    // tested_length.
    persistent_comovement,
    // Lags of a pair that have no null (lag_result::has_null false: the
    // residual null's regression had no fit), so no p-value: lags.
    no_null,
    // With an adjustment, a family of m tests in which a lone discovery
    // cannot pass at 0.05 whatever the adjustment: 1 / (replicates + 1) >
    // 0.05 / m. replicates, family, needed = 20 m - 1 (above
    // REPLICATES_MAX no allowed count suffices).
    too_few_replicates,
    // Under prefilter var, a pair whose fit's condition estimate is above
    // PREFILTER_CONDITION_WARNING: prefilter_lags, condition.
    near_singular_prefilter,
    // A pair with conditioning series whose direction has no statistic at
    // more than half of its tested lags: in the dimensions of the target's
    // past and the conditions' past too few pairs of delay vectors are
    // close. direction, lags (those without a statistic), tested (the
    // direction's lags), epsilon, conditions, condition_names,
    // condition_lags. It stands for that direction's degenerate_epsilon of
    // undefined statistics, which is then not given.
    sparse_conditions,
};

// Every notice kind, in the enum's order, and a kind's name as the bindings
// spell it: "column_left_out", ..., "sparse_conditions" ("unknown" for a
// value the enum does not name).
inline constexpr notice_kind NOTICE_KINDS[] = {
    notice_kind::column_left_out,       notice_kind::rows_dropped,
    notice_kind::degenerate_epsilon,    notice_kind::non_stationary,
    notice_kind::persistent_comovement, notice_kind::no_null,
    notice_kind::too_few_replicates,    notice_kind::near_singular_prefilter,
    notice_kind::sparse_conditions,
};
NPGC_API const char *notice_kind_name(notice_kind kind);

// Why pairs_of_columns left a column out.
enum class left_out_reason {
    no_values,    // every value of it is missing (or it has none)
    not_numbers,  // its first value that is not missing is not a number
    // Where every column of a table is taken (columns_not_series):
    time_name,    // its name is a common name of a time or an index (TIME_NAMES)
    row_names,    // its name is empty, as a header is over R's or pandas' row names
    equal_steps,  // its values rise strictly, in equal steps: a time or an index
};

// A notice, as data: its kind, what it is about, and its figures. Fields
// that its kind does not use keep their defaults.
struct notice {
    notice_kind kind = notice_kind::non_stationary;
    // The 0-based index of the pair (in run_study's pairs, or in
    // pairs_of_columns' result); -1 for column_left_out and too_few_replicates.
    int pair = -1;
    int series = 0;   // non_stationary: 1 or 2; else 0
    // column_left_out: the column, as an index into the columns given;
    // non_stationary: the series' column (named_pair), or -1.
    int column = -1;
    // The names of the pair's series 1 and 2 (named_pair); column_left_out:
    // first is the column's name.
    std::string first, second;
    // degenerate_epsilon: -1 for series 1 -> series 2 (the negative lags), 1
    // for the reverse; undefined: no lag has a statistic (true) or every one
    // has the statistic 0 (false); the scan's epsilon. stopped: every lag
    // has the statistic 0 and stopped under stop_after at its first H
    // defined replicates, each tying with it: every p-value is H / V = 1 and
    // none is a tie-share draw.
    int direction = 0;
    bool undefined = false;
    bool stopped = false;
    double epsilon = std::numeric_limits<double>::quiet_NaN();
    // non_stationary: the series' KPSS statistic, and the transform it was
    // tested under.
    double kpss = std::numeric_limits<double>::quiet_NaN();
    npgc::transform transform = npgc::transform::none;
    // persistent_comovement: the result's figures.
    double autocorrelation_first = std::numeric_limits<double>::quiet_NaN();
    double autocorrelation_second = std::numeric_limits<double>::quiet_NaN();
    double correlation = std::numeric_limits<double>::quiet_NaN();
    int tested_length = 0;
    // no_null: the lags without a null, in increasing order (never 0);
    // sparse_conditions: the direction's lags without a statistic, in
    // increasing order.
    std::vector<int> lags;
    // near_singular_prefilter: result::prefilter_lags and
    // result::prefilter_condition.
    int prefilter_lags = 0;
    double condition = std::numeric_limits<double>::quiet_NaN();
    // sparse_conditions: the direction's tested lags (max_lag), the pair's
    // conditioning series and their names (named_pair::condition_names,
    // empty where it gave none), and options.condition_lags (0: each lag's
    // m).
    int tested = 0;
    int conditions = 0;
    std::vector<std::string> condition_names;
    int condition_lags = 0;
    // too_few_replicates: options.replicates, the tests in the family, and
    // 20 * family - 1.
    int replicates = 0;
    std::int64_t family = 0;
    std::int64_t needed = 0;
    // column_left_out: the reason; for not_numbers the value as the front
    // end showed it (named_column::not_a_number) and its row.
    // rows_dropped: the row of the first value dropped.
    left_out_reason reason = left_out_reason::no_values;
    std::string text;
    std::ptrdiff_t row = -1;
    std::ptrdiff_t dropped = 0;  // rows_dropped: the rows dropped
};

// How a front end names what a notice is about, for describe(). Empty
// fields keep the library's words: the notice's own names, "row R".
struct notice_wording {
    // The pair's series as the subjects of a sentence ("egg.txt", "t.csv
    // column DAX", "'x'"); column_left_out: first names the column
    // ("column DAX of t.csv").
    std::string first, second;
    // The series' names in a direction, "DAX -> SMI" (degenerate_epsilon,
    // sparse_conditions).
    std::string first_name, second_name;
    // The conditioning series' names, "mkt" (sparse_conditions); empty:
    // the notice's condition_names, or "2 conditions" where it has none.
    std::vector<std::string> conditions;
    // The place of the notice's row (column_left_out, rows_dropped), e.g.
    // "line 12".
    std::string position;
    // How the front end writes an option set to a value: option as options
    // spells it ("replicates", "stop_after", "max_lag", "epsilon",
    // "transform", "null", "condition_lags"), value as the user would write it ("119",
    // "log-diff"), or empty for the option alone. Empty: the command line's
    // spelling, "--replicates 119", "--max-lag".
    std::function<std::string(const std::string &option, const std::string &value)> option;
};

// The sentence of a notice for the caller's subjects, without a front end's
// prefix (the command line writes "npgc: warning: " before it), for example
// "egg.txt may be non-stationary (KPSS level statistic 1.94, above 0.739,
// its 1% critical value); if these are prices or other levels, test their
// changes with --transform log-diff". rows_dropped's sentence does not name
// its pair ("dropped 2 rows with a missing cell (the first on line 5)"): a
// front end puts the pair before it, as before an error's.
NPGC_API std::string describe(const notice &n, const notice_wording &w = {});

struct study_result {
    // Entry k: what scan(pairs[k].x, pairs[k].y, pairs[k].seed, opts,
    // pairs[k].conditions) gives.
    std::vector<result> results;
    // With an adjustment, for each pair and each of its lags (as in
    // results[k].lags), the p-value adjusted over the whole family: NaN at
    // lag 0 and where there is no p-value. Empty without an adjustment.
    std::vector<std::vector<double>> p_adjusted;
    // The family: the tests that have a p-value after the scan, every lag
    // but 0 of every pair whose p-value is not NaN, as adjust_p_values
    // counts them. Counted with an adjustment or without.
    std::int64_t family = 0;
    // In this order: for each pair, degenerate_epsilon or sparse_conditions
    // (series 1 -> series 2, then the reverse), non_stationary (series 1,
    // then 2; once per column), persistent_comovement, no_null,
    // near_singular_prefilter; then too_few_replicates.
    std::vector<notice> notices;
};

// Checks the options and the adjustment, then every pair before any work,
// and runs every pair through one scanner::scan_many call. An error of a
// pair is scan_many's: error::pair is its index in pairs, so that a front
// end names it by pairs[e.pair].first and .second (and a condition at fault
// by pairs[e.pair].condition_names[e.condition - 1]). With an adjustment the
// p-values of the family are adjusted together (adjust_p_values, in the
// order of the pairs and their lags). Draws as scan_many draws; progress
// as scan_many calls it. No pairs: an empty result.
NPGC_API study_result run_study(scanner &s, std::span<const named_pair> pairs, const options &opts,
                                std::optional<adjustment> a = std::nullopt);

// run_study's study for results already scanned: results[k] what
// scan(pairs[k].x, pairs[k].y, pairs[k].seed, opts, pairs[k].conditions)
// gives (a scan in parts, say). The family, the adjustment and the notices
// as run_study makes them. Draws nothing.
NPGC_API study_result study_of_results(std::span<const named_pair> pairs, const options &opts,
                                       std::vector<result> results, std::optional<adjustment> a = std::nullopt);

// The same on a scanner made for the call: of options.threads threads, or
// for 0 as many as npgc::scan takes for a single pair, and every CPU the
// process may use for more pairs.
NPGC_API study_result run_study(std::span<const named_pair> pairs, const options &opts,
                                std::optional<adjustment> a = std::nullopt);

// A column of a table, for pairs_of_columns.
struct named_column {
    std::string name;
    std::span<const double> values;  // one per row; NaN where the row has no value
    // For a column whose first value that is not missing is not a number:
    // that value as the front end shows it, and its row (0-based). The
    // column is then left out, whatever values holds. Empty for a column of
    // numbers.
    std::string not_a_number;
    std::ptrdiff_t not_a_number_row = -1;
};

// The pairs of a table's columns, ready for run_study. Move only: the pairs
// may point into its own storage.
struct column_pairs {
    column_pairs() = default;
    column_pairs(column_pairs &&) = default;
    column_pairs &operator=(column_pairs &&) = default;
    column_pairs(const column_pairs &) = delete;
    column_pairs &operator=(const column_pairs &) = delete;

    // The pairs (0, 1), (0, 2), ..., (1, 2), ... of the columns kept, in
    // their order, pair k with seed wrap_seed(seed + k) and its columns'
    // indexes among those given. Empty when fewer than two columns are kept.
    std::vector<named_pair> pairs;
    std::vector<int> kept;          // the columns kept, as indexes into the columns given
    // column_left_out for each column left out, in the columns' order, then
    // rows_dropped for each pair that dropped rows, in the pairs' order.
    std::vector<notice> notices;
    // The row of value i of pair k: rows[k][i] where pair k dropped rows; i
    // where rows[k] is empty (its values are its columns' own).
    std::vector<std::vector<std::ptrdiff_t>> rows;
    std::ptrdiff_t row(std::size_t pair, std::ptrdiff_t index) const {
        return rows[pair].empty() ? index : rows[pair][static_cast<std::size_t>(index)];
    }
    // The values of the pairs that dropped rows; the other pairs' spans are
    // the columns' own values, which must outlive the pairs.
    std::vector<std::vector<double>> storage;
};

// Which columns of a table become pairs, by the command line's rule: a
// column whose first value that is not missing is not a number
// (not_a_number given), or whose every value is missing, is left out with a
// column_left_out notice; with every_column (every column of the table
// taken) so is each column of columns_not_series; every other column is
// kept, a constant one included (its pairs' scans refuse it). Without drop_missing the pairs are
// the columns as given (a missing value is then the scan's not_finite);
// with it each pair drops the rows where either of its two columns has no
// value, with a rows_dropped notice, unless its columns differ in length
// (then the scan refuses the pair as lengths_differ).
//
// conditions: columns (indexes into columns, in the order given) that
// condition every pair (named_pair::conditions, their names the columns'
// names) and are not paired themselves. They are never left out: a
// column of them that is not numbers or holds no value is the scans'
// error (not_finite naming the condition) or, with drop_missing, leaves
// too few rows. With drop_missing a pair then drops the rows where any of
// its columns or conditions has no value, and the notice counts them.
// Throws bad_option (option "conditions") for an index outside columns,
// one given twice or more than CONDITIONS_MAX of them; draws nothing.
NPGC_API column_pairs pairs_of_columns(std::span<const named_column> columns, std::int32_t seed,
                                       bool drop_missing = false, std::span<const int> conditions = {},
                                       bool every_column = false);

// The names of a time or an index that columns_not_series knows, in lower
// case (a name matches in any case).
inline constexpr const char *TIME_NAMES[] = {
    "date", "time", "datetime", "timestamp", "year", "quarter", "month", "week", "day", "period",
    "index", "id", "t", "obs", "unnamed: 0",
};

// Where every column of a table is taken (a front end given no list of
// columns), the columns of numbers that are not series but a time or an
// index: one whose name is in TIME_NAMES (letters in any case), one whose
// name is empty (a header over row names), then one of at least three
// values, none missing, that rise strictly in equal steps (each step within
// 1e-9 of the larger of its two values' magnitudes of the first step). A
// column_left_out notice for each (column, first, reason), in the columns'
// order; a column that is not numbers (not_a_number) or holds no value is
// pairs_of_columns' own and is not judged. pairs_of_columns(..., true)
// leaves them out; a front end takes such a column when it is named.
// Draws nothing.
NPGC_API std::vector<notice> columns_not_series(std::span<const named_column> columns);

}  // namespace npgc
