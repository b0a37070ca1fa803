// The fast scan. The draws depend only on the seed, n and the options, never
// on the values, so the scan's own thread makes each chunk's draws while the
// pool counts the chunk before (lag 0's draws, which feed no statistic,
// with lag 1's first chunk; lag -max_lag's first chunk while the pool clears
// fresh working memory). The generator passes through exactly the states of
// the plain scan in the same order, and each lag's tie-share draw is made
// from the copy of the generator kept at the point where it is due. With
// stop_after the draws run ahead as if no lag stopped; a lag that stops
// inside a chunk (or has no observed statistic) puts the generator back to
// where its stopping replicate's draws ended, kept for every row of the
// chunk, and the next lag's first chunk is drawn again from there. Under the
// residual null the draws are the same; each lag's first chunk makes its
// regression on the scan's thread, and the engine makes every replicate's
// source from the fit and the residuals at the drawn positions and ranks it.
// A lag without a fit counts only its observed statistic. Conditioning
// series are ranked once, with the two series, and go to the engine with
// every lag, their lags the lag's own m unless options.condition_lags says
// otherwise; they change no draw.
#include "stats/float_evaluation.h"
#include "library/fast_scan.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "stats/bootstrap.h"
#include "stats/regression.h"
#include "stats/statistic.h"

namespace npgc::detail {

namespace {

// The scan's arrays in its block. What the scan's own thread writes first
// (the ranks and the first chunk's positions) comes first, then the rest,
// which a fresh block has cleared on the pool meanwhile.
struct scan_layout {
    int *first_ranks;     // n: value_ranks of the first series
    int *second_ranks;    // n: value_ranks of the second series
    int *rank_orders[3];  // n each: value_ranks' scratch, one for each series and one for the conditions
    int *condition_ranks;  // conditions * n: value_ranks of each condition
    int *positions[2];    // CHUNK_ROWS * n each: the chunk being counted and the next
    std::size_t rest;     // offset of the rest: the second buffer, the counts, the workspace
    pair_counts *counts;  // CHUNK_ROWS
    char *workspace;      // the engine's
    std::size_t workspace_bytes;
    std::uint64_t *masks;  // target_mask_words(n), or null: the lag's kept target masks
    // The residual null's lag: its fit and residuals (n each), the target
    // standardized (n), and the regression's scratch.
    double *fit, *residual, *tau, *fit_scratch;
};

// Chunks small enough for the target masks to be a large part of each
// engine call (below half the row cap at the longest window) keep them
// between the calls of a lag.
// Above SERIES_LENGTH_MAX (a long series under the wide source) none are
// kept: they would take n^2 / 8 bytes.
bool keeps_masks(int n, int threads, int most_rows) {
    return n <= SERIES_LENGTH_MAX && chunk_rows(n, MAX_LAG_MAX, threads, most_rows) < CHUNK_ROWS / 2;
}

void lay_out(arena *a, int n, int threads, bool masks, int conditions, scan_layout *l) {
    const std::size_t length = static_cast<std::size_t>(n);
    const std::size_t rows = static_cast<std::size_t>(layout_rows(n, threads, 0));
    l->workspace_bytes = replicate_counts_workspace(n, static_cast<int>(rows), threads, conditions);
    l->first_ranks = place<int>(a, length);
    l->second_ranks = place<int>(a, length);
    l->rank_orders[0] = place<int>(a, length);
    l->rank_orders[1] = place<int>(a, length);
    l->rank_orders[2] = place<int>(a, conditions > 0 ? length : 0);
    l->condition_ranks = place<int>(a, static_cast<std::size_t>(conditions) * length);
    l->positions[0] = place<int>(a, rows * length);
    l->rest = a->used;
    l->positions[1] = place<int>(a, rows * length);
    l->counts = place<pair_counts>(a, CHUNK_ROWS);
    l->workspace = place<char>(a, l->workspace_bytes);
    l->masks = nullptr;
    if (masks) l->masks = place<std::uint64_t>(a, target_mask_words(n));
    l->fit = place<double>(a, length);
    l->residual = place<double>(a, length);
    l->tau = place<double>(a, length);
    l->fit_scratch = place<double>(a, residual_fit_scratch_size(MAX_LAG_MAX));
}

// The residual null's regression for a lag of window m: the source and the
// target standardized as for the observed statistic, then the fit. False
// when the lag has none.
bool fit_lag(const double *source, const double *target, int n, int m, const scan_layout &l) {
    std::memcpy(l.residual, source, sizeof(double) * n);
    std::memcpy(l.tau, target, sizeof(double) * n);
    standardize(l.residual, n);
    standardize(l.tau, n);
    return residual_fit(l.residual, l.tau, n, m, l.fit, l.residual, l.fit_scratch);
}

// A chunk of one lag: rows first_row .. first_row + rows - 1 of its 0..R.
struct chunk {
    int lag, first_row, rows;
    bool last;      // the lag's last chunk
    int next_lag;   // index of the next lag's first chunk (the number of chunks after the last lag)
};

// Every lag's draws, in the scan's order, a chunk at a time. With
// stop_after the draws assume that no lag stops; a lag that stops (or has
// no observed statistic) puts the generator back with resume().
struct drawer {
    random_state rng;
    int n, max_lag, replicates;
    double restart_probability;
    bool sequential;
    int lag;       // the lag whose rows are drawn next
    int next_row;  // its next row
    std::vector<random_state> tie_share;  // per lag: the generator where its tie-share draw is due

    // Draws the rows of c into buffer (rows of n positions; row 0 of a lag,
    // the observed statistic, is the identity), and the generator before
    // each row into states[0..rows - 1], after them into states[rows]. Lag
    // 0, which comes between lag -1 and c's lag 1 and counts nothing, makes
    // its draws first.
    void draw(const chunk &c, int *buffer, random_state *states) {
        if (lag != c.lag) draw_lag_zero(buffer);
        for (int i = 0; i < c.rows; ++i) {
            states[i] = rng;
            int *row = buffer + static_cast<std::size_t>(i) * n;
            if (c.first_row + i == 0) {
                for (int s = 0; s < n; ++s) row[s] = s;
            } else {
                replicate_positions(&rng, n, row, restart_probability);
            }
        }
        states[c.rows] = rng;
        next_row = c.first_row + c.rows;
        if (c.last) end_lag();
    }

    // Lag 0 takes its full turn in the draws, its replicates and its
    // tie-share draw, though it has no test: through buffer's first row.
    // With stop_after it has no observed statistic and draws nothing.
    void draw_lag_zero(int *buffer) {
        if (sequential) {
            ++lag;
            return;
        }
        for (int r = 1; r <= replicates; ++r) replicate_positions(&rng, n, buffer, restart_probability);
        end_lag();
    }

    void end_lag() {
        tie_share[lag + max_lag] = rng;
        skip_tie_share(&rng);
        ++lag;
        next_row = 0;
    }

    // The lag `ended` has ended early with the generator at `at`: the next
    // lag's draws start there (lag 0, which then draws nothing, skipped).
    void resume(int ended, random_state at) {
        rng = at;
        lag = ended == -1 ? 1 : ended + 1;
        next_row = 0;
    }
};

struct draw_task {
    drawer *draws;
    const chunk *c;
    int *buffer;
    random_state *states;
};

void draw_chunk(void *context) {
    const auto *task = static_cast<const draw_task *>(context);
    task->draws->draw(*task->c, task->buffer, task->states);
}

struct ranking {
    const double *values;
    int n;
    int *ranks, *order;
};

void rank_values(void *context) {
    const auto *r = static_cast<const ranking *>(context);
    value_ranks(r->values, r->n, r->ranks, r->order);
}

// The ranks of every condition, one after another in one scratch.
struct condition_ranking {
    condition_series conditions;
    int n;
    int *ranks, *order;  // ranks: conditions.size() * n
};

void rank_conditions(void *context) {
    const auto *r = static_cast<const condition_ranking *>(context);
    for (std::size_t j = 0; j < r->conditions.size(); ++j)
        value_ranks(r->conditions[j].data(), r->n, r->ranks + j * static_cast<std::size_t>(r->n), r->order);
}

// The chunks of the non-zero lags, in the order of the draws.
std::vector<chunk> chunks_of(int n, const options &opts, int threads, int most_rows) {
    std::vector<chunk> chunks;
    for (int lag = -opts.max_lag; lag <= opts.max_lag; ++lag) {
        if (lag == 0) continue;
        const std::size_t first = chunks.size();
        int row = 0;
        for (int rows : lag_chunks(n, lag, opts.replicates, threads, opts.stop_after, most_rows)) {
            chunks.push_back(chunk{lag, row, rows, row + rows > opts.replicates, 0});
            row += rows;
        }
        for (std::size_t k = first; k < chunks.size(); ++k) chunks[k].next_lag = static_cast<int>(chunks.size());
    }
    return chunks;
}

}  // namespace

int chunk_rows(int n, int lag, int threads, int most_rows) {
    const std::int64_t window = lag < 0 ? -static_cast<std::int64_t>(lag) : lag;
    const std::int64_t per_replicate =
        static_cast<std::int64_t>(n) * n * (window > SHORT_WINDOW ? window : SHORT_WINDOW);
    const std::int64_t budget = CHUNK_WORK * (threads > 1 ? threads : 1);
    std::int64_t rows = per_replicate > 0 ? budget / per_replicate : CHUNK_ROWS;
    if (rows > CHUNK_ROWS) rows = CHUNK_ROWS;
    if (most_rows > 0 && rows > most_rows) rows = most_rows;
    return rows < 1 ? 1 : static_cast<int>(rows);
}

std::vector<int> lag_chunks(int n, int lag, int replicates, int threads, int stop_after,
                            int most_rows) {
    const int cap = chunk_rows(n, lag, threads, most_rows);
    std::vector<int> rows;
    int size = stop_after > 0 ? stop_after + 1 : cap;
    for (int row = 0; row <= replicates;) {
        if (size > cap) size = cap;
        const int take = replicates + 1 - row < size ? replicates + 1 - row : size;
        rows.push_back(take);
        row += take;
        if (stop_after > 0) size = size > cap / 2 ? cap : 2 * size;
    }
    return rows;
}

int layout_rows(int n, int threads, int most_rows) {
    // Every lag's chunks hold at most chunk_rows at the shortest window.
    return n <= SERIES_LENGTH_MAX ? CHUNK_ROWS : chunk_rows(n, 1, threads, most_rows);
}

std::vector<pair_row_band> pair_row_bands(int n, int lag, int rows, int threads, std::int64_t budget) {
    const std::int64_t m = lag < 0 ? -static_cast<std::int64_t>(lag) : lag;
    const std::int64_t window = m > SHORT_WINDOW ? m : SHORT_WINDOW;
    const std::int64_t cap = budget > 0 ? budget : CHUNK_WORK * (threads > 1 ? threads : 1);
    const int last = n - 1 - static_cast<int>(m);
    std::vector<pair_row_band> bands;
    int first = 1;
    std::int64_t work = 0;
    for (int d = 1; d <= last; ++d) {
        const std::int64_t row = static_cast<std::int64_t>(rows) * 2 * (n - m - d) * window;
        if (d > first && work + row > cap) {
            bands.push_back({first, d});
            first = d;
            work = 0;
        }
        work += row;
    }
    bands.push_back({first, last + 1 > first ? last + 1 : first + 1});
    return bands;
}

scan_memory::~scan_memory() { release_memory(block, bytes); }

namespace {

std::size_t bytes_of(int n, int threads, bool masks, int conditions) {
    arena measure;
    scan_layout l;
    lay_out(&measure, n, threads, masks, conditions, &l);
    return measure.used;
}

}  // namespace

std::size_t scan_memory::bytes_for(int n, int threads, int most_rows, int conditions) {
    return bytes_of(n, threads, keeps_masks(n, threads, most_rows), conditions);
}

bool scan_memory::reserve(int n, int threads, int most_rows, int conditions) {
    // With room for kept target masks where the chunks want them, else
    // without: the scan is then slower, but gives the same results.
    const bool wanted = keeps_masks(n, threads, most_rows);
    for (const bool masks : {wanted, false}) {
        const std::size_t need = bytes_of(n, threads, masks, conditions);
        with_masks = masks;
        if (block != nullptr && bytes >= need) return true;
        char *larger = obtain_memory(need);
        if (larger == nullptr) continue;
        release_memory(block, bytes);
        block = larger;
        bytes = need;
        fresh = true;
        return true;
    }
    return false;
}

owned_pool obtain_pool_and_memory(int n, int threads, scan_memory *memory, int most_rows, int conditions) {
    // The memory first: a thread's stack takes address space too, and a
    // scan on fewer threads gives the same result.
    int count = threads < 1 ? 1 : threads;
    while (!memory->reserve(n, count, most_rows, conditions)) {
        if (count == 1) throw error(error_kind::out_of_memory, "not enough memory for the scan");
        count /= 2;
    }
    owned_pool pool(start_engine_pool(count));
    if (pool.get() == nullptr) throw error(error_kind::out_of_memory, "not enough memory for the scan");
    return pool;
}

result fast_scan(const double *first, const double *second, int n, std::int32_t seed,
                 const options &opts, engine_pool *pool, scan_memory *memory, chunk_hook hook,
                 int most_rows, condition_series conditions, std::int64_t band_budget) {
    const int threads = engine_pool_threads(pool);
    arena a;
    a.block = memory->block;
    scan_layout l;
    const int condition_count = static_cast<int>(conditions.size());
    lay_out(&a, n, threads, memory->with_masks && keeps_masks(n, threads, most_rows), condition_count, &l);

    const bool sequential = opts.stop_after > 0;
    result out;
    out.lags.reserve(2 * static_cast<std::size_t>(opts.max_lag) + 1);
    const std::vector<chunk> chunks = chunks_of(n, opts, threads, most_rows);
    drawer draws{random_state{}, n, opts.max_lag, opts.replicates, opts.restart_probability, sequential,
                 -opts.max_lag, 0, std::vector<random_state>(2 * opts.max_lag + 1)};
    seed_random(&draws.rng, seed, opts.random_source == random_source::wide);
    // The generator before each row of the chunk in each buffer, and after
    // its last row: where a lag that ends inside the chunk leaves it.
    std::vector<random_state> states[2] = {std::vector<random_state>(CHUNK_ROWS + 1),
                                           std::vector<random_state>(CHUNK_ROWS + 1)};

    // The first steps: both series' ranks, which serve every lag, each on a
    // thread of the pool, and the first chunk's draws on the scan's own
    // thread, while the pool clears the rest of a fresh block (its first
    // touch, with its page faults, shared out).
    ranking rankings[2] = {{first, n, l.first_ranks, l.rank_orders[0]},
                           {second, n, l.second_ranks, l.rank_orders[1]}};
    condition_ranking condition_rankings{conditions, n, l.condition_ranks, l.rank_orders[2]};
    const side_task rank_tasks[3] = {{rank_values, &rankings[0]}, {rank_values, &rankings[1]},
                                     {rank_conditions, &condition_rankings}};
    draw_task task{&draws, &chunks[0], l.positions[0], states[0].data()};
    const std::size_t clearing = memory->fresh ? a.used - l.rest : 0;
    clear_memory(pool, memory->block + l.rest, clearing, side_task{draw_chunk, &task}, rank_tasks,
                 conditions.empty() ? 2 : 3);
    memory->fresh = false;
    // The conditions as the engine takes them.
    const double *condition_values[CONDITIONS_MAX];
    const int *condition_ranks[CONDITIONS_MAX];
    for (int j = 0; j < condition_count; ++j) {
        condition_values[j] = conditions[j].data();
        condition_ranks[j] = l.condition_ranks + static_cast<std::size_t>(j) * n;
    }

    engine_options engine;
    engine.pool = pool;
    engine.workspace = l.workspace;
    engine.workspace_bytes = l.workspace_bytes;
    kept_masks masks;
    masks.words = l.masks;
    engine.conditions = conditioning{condition_values, condition_count, 0};
    engine.condition_ranks = condition_ranks;
    std::vector<double> statistics(CHUNK_ROWS);
    const bool residual_null = opts.null == null_model::residual;
    bool has_null = true;  // the lag's: under the residual null, whether it has a fit
    double observed = NAN;
    replicate_tally tally;
    std::int64_t reported = 0;  // replicates of the lag reported to the hook so far
    int buffer = 0;             // the buffer that holds chunk k's positions
    bool drawn = true;          // whether it does yet
    for (std::size_t k = 0; k < chunks.size();) {
        const chunk &c = chunks[k];
        if (!drawn) draws.draw(c, l.positions[buffer], states[buffer].data());
        const int m = c.lag < 0 ? -c.lag : c.lag;
        // The target is predicted, the source is the series tested as its cause.
        const double *target = c.lag < 0 ? second : first;
        const double *source = c.lag < 0 ? first : second;
        engine.target_ranks = c.lag < 0 ? l.second_ranks : l.first_ranks;
        engine.conditions.lags = opts.condition_lags > 0 ? opts.condition_lags : m;
        engine.source_ranks = c.lag < 0 ? l.first_ranks : l.second_ranks;
        engine.alongside = side_task{};
        // A lag of more than one chunk keeps its target's masks, made anew
        // by its first chunk.
        engine.masks = l.masks != nullptr && !(c.first_row == 0 && c.last) ? &masks : nullptr;
        if (c.first_row == 0) masks.made = false;
        if (k + 1 < chunks.size()) {
            task = draw_task{&draws, &chunks[k + 1], l.positions[1 - buffer], states[1 - buffer].data()};
            engine.alongside = side_task{draw_chunk, &task};
        }
        // Under the residual null the lag's replicates are made from its fit
        // (its first chunk computes it); a lag without one counts only its
        // observed statistic, and its replicates have none.
        if (residual_null && c.first_row == 0) has_null = fit_lag(source, target, n, m, l);
        int counted = c.rows;
        engine.fit = engine.residual = nullptr;
        if (residual_null && has_null) {
            engine.fit = l.fit;
            engine.residual = l.residual;
            engine.remade_from = c.first_row == 0 ? 1 : 0;
        } else if (residual_null) {
            counted = c.first_row == 0 ? 1 : 0;
        }
        const std::vector<pair_row_band> bands =
            counted > 0 ? pair_row_bands(n, c.lag, counted, threads, band_budget) : std::vector<pair_row_band>{};
        if (counted == 0) {
            if (engine.alongside.run != nullptr) engine.alongside.run(engine.alongside.context);
        } else if (bands.size() == 1) {
            if (!replicate_counts(target, source, n, m, opts.epsilon, l.positions[buffer], counted, l.counts,
                                  engine))
                throw error(error_kind::out_of_memory, "not enough memory for the scan");
        } else {
            // One replicate is more work than a chunk may be: its rows of
            // pairs in bands, the hook called between them (for progress
            // and cancelling), the counts added up. Every band prepares the
            // chunk's series again; no masks are kept.
            for (int i = 0; i < counted; ++i) l.counts[i] = pair_counts{};
            engine_options banded = engine;
            banded.masks = nullptr;
            for (std::size_t b = 0; b < bands.size(); ++b) {
                if (b > 0) banded.alongside = side_task{};
                banded.first_pair_row = bands[b].first;
                banded.end_pair_row = bands[b].end;
                pair_counts part[CHUNK_ROWS];
                if (!replicate_counts(target, source, n, m, opts.epsilon, l.positions[buffer], counted, part,
                                      banded))
                    throw error(error_kind::out_of_memory, "not enough memory for the scan");
                for (int i = 0; i < counted; ++i) {
                    l.counts[i].c1 += part[i].c1;
                    l.counts[i].c2 += part[i].c2;
                    l.counts[i].c3 += part[i].c3;
                    l.counts[i].c4 += part[i].c4;
                }
                if (b + 1 < bands.size() && hook.call != nullptr) hook.call(hook.context, 0, 0);
            }
        }
        for (int i = 0; i < counted; ++i) statistics[i] = statistic_from_counts(l.counts[i]);
        for (int i = counted; i < c.rows; ++i) statistics[i] = NAN;
        int from = 0;
        if (c.first_row == 0) {
            observed = statistics[0];
            tally = replicate_tally{};
            reported = 0;
            from = 1;
        }
        // The lag's end, when this chunk ends it: its result, and with
        // stop_after, where the generator stands after its last draw.
        bool ended = c.last, early = false;
        lag_result done{c.lag, NAN, observed, 0, opts.replicates, has_null};
        random_state resume_at{};
        if (sequential && std::isnan(observed)) {
            ended = early = true;
            done.replicates_used = 0;
            resume_at = states[buffer][0];
        } else if (sequential) {
            const int taken = tally_until_stop(observed, statistics.data() + from, c.rows - from,
                                               opts.stop_after, &tally);
            if (tally_stopped(tally, opts.stop_after)) {
                ended = early = true;
                done.p_value = stopped_p_value(tally);
                done.defined_replicates = tally.defined;
                done.replicates_used = c.first_row + from + taken - 1;
                resume_at = states[buffer][from + taken];
            }
        } else {
            tally_replicates(observed, statistics.data() + from, c.rows - from, &tally);
        }
        if (ended && !early) {
            done.p_value = p_value_from_tally(&draws.tie_share[c.lag + opts.max_lag], observed, tally);
            done.defined_replicates = tally.defined;
        }
        int lags_done = 0;
        std::int64_t replicates_done = c.rows - from;
        if (ended) {
            out.lags.push_back(done);
            lags_done = 1;
            replicates_done = opts.replicates - reported;
            // Lag 0 has no test of its own; its draws were made alongside
            // lag 1's first chunk, and its tie-share draw with them.
            if (c.lag == -1) {
                out.lags.push_back(lag_result{0, NAN, NAN, 0, sequential ? 0 : opts.replicates});
                lags_done = 2;
                replicates_done += opts.replicates;
            }
        }
        reported += replicates_done;
        if (hook.call != nullptr) hook.call(hook.context, lags_done, replicates_done);
        if (early) {
            // The draws made for the rest of the lag, and any made since for
            // the next lag, are dropped: its draws start where this lag's ended.
            draws.resume(c.lag, resume_at);
            k = static_cast<std::size_t>(c.next_lag);
            drawn = false;
        } else {
            ++k;
            buffer = 1 - buffer;
            drawn = true;
        }
    }
    return out;
}

}  // namespace npgc::detail
