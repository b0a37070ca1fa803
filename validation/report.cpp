/*
 * Turns the counts of the study's cells into rates with standard errors and writes them as two CSV
 * tables and a Markdown report. The small statistics functions return NaN where there is nothing
 * to divide by, and put_number prints that as nan, so an empty count never looks like a rate of
 * zero. The three writers take the same cells and share these functions, so their figures agree up
 * to rounding. They write to the caller's stream and do not close it.
 */
#include "report.h"

#include <cmath>

namespace npgc {

namespace {

// The sign of the lag gives the tested direction. Lag 0 has no test, and the caller skips it
// before coming here.
const char *direction_of(int lag) { return lag < 0 ? "first->second" : "second->first"; }

// lag is signed and is shifted by MAX_LAG to index the counts. With 490 p-values in 500
// replications the share is 10 / 500 = 0.02.
double nan_share(const rejection_counts &counts, int lag) {
    const int reps = counts.replications;
    return reps > 0 ? static_cast<double>(reps - counts.with_p_value[lag + MAX_LAG]) / reps : NAN;
}

// A figure with the given printf format, or the text nan when it is
// undefined (printf spells a NaN differently across C libraries and signs).
void put_number(std::FILE *out, const char *format, double value) {
    if (std::isnan(value))
        std::fputs("nan", out);
    else
        std::fprintf(out, format, value);
}

// The columns are n, R and the non-zero lags in ascending order. The row loops in write_markdown
// must visit the lags in the same order, or figures land under the wrong heading.
void table_head(std::FILE *out) {
    std::fputs("| n | R |", out);
    for (int lag = -MAX_LAG; lag <= MAX_LAG; ++lag)
        if (lag != 0) std::fprintf(out, " %d |", lag);
    std::fputs("\n|---:|---:|", out);
    for (int lag = -MAX_LAG; lag <= MAX_LAG; ++lag)
        if (lag != 0) std::fputs("---:|", out);
    std::fputc('\n', out);
}

}  // namespace

// The denominator is the replications with a p-value, not all of them: 392 rejections among 490
// p-values give 0.8 even if 500 were run.
double rejection_rate(int rejections, int with_p_value) {
    return with_p_value > 0 ? static_cast<double>(rejections) / with_p_value : NAN;
}

// Needs no check of its own for a zero count, since the NaN rate carries through. 25 rejections of
// 500 give sqrt(0.05 * 0.95 / 500) = 0.0097. A rate of exactly 0 or 1 gives an error of 0.
double standard_error(int rejections, int with_p_value) {
    const double r = rejection_rate(rejections, with_p_value);
    return std::sqrt(r * (1.0 - r) / with_p_value);
}

// Uses the level instead of the observed rate, so it stays positive when nothing was rejected and
// can serve as the divisor of z. The check is needed here because a zero count would otherwise
// give infinity, not NaN.
double null_standard_error(double level, int with_p_value) {
    return with_p_value > 0 ? std::sqrt(level * (1.0 - level) / with_p_value) : NAN;
}

double pooled_rate(const pooled_size_counts &pooled, int k) {
    return pooled.lags > 0 ? static_cast<double>(pooled.rejections[k]) / pooled.lags : NAN;
}

// Takes the replication as the unit, not the lag. Two replications with b = 5 and a = 1 and 0 have
// P = 0.1, so squares = 1 - 2 * 0.1 * 5 + 0.01 * 50 = 0.5 and the result is sqrt(0.5) / 10 =
// 0.0707.
double pooled_standard_error(const pooled_size_counts &pooled, int k) {
    if (pooled.lags == 0) return NAN;
    const double p = pooled_rate(pooled, k);
    // sum (a - P b)^2 = sum a^2 - 2 P sum a b + P^2 sum b^2; where every
    // replication has a = P b, rounding leaves a tiny value of either sign.
    const double squares = static_cast<double>(pooled.rejections_squared[k]) -
                           2.0 * p * static_cast<double>(pooled.rejections_times_lags[k]) +
                           p * p * static_cast<double>(pooled.lags_squared);
    // Without the clamp a tiny negative sum from rounding would turn an error of zero into nan.
    return std::sqrt(squares > 0.0 ? squares : 0.0) / static_cast<double>(pooled.lags);
}

// Writes one row per cell and non-zero lag. The header and the rows are built by separate loops
// over the levels, so a column added to one must be added to the other at the same place.
void write_csv(std::FILE *out, const std::vector<study_cell> &cells) {
    std::fputs("design,n,lag,direction,tests,replications,with_p_value,nan_share", out);
    for (int k = 0; k < LEVEL_COUNT; ++k) {
        // Rounds because a product such as 0.29 * 100 falls just below 29 in binary and a plain
        // cast would cut it to 28. With two digits the names end in 05 and 10.
        const int level = static_cast<int>(std::lround(LEVELS[k] * 100));
        std::fprintf(out, ",rejections_%02d,rate_%02d,se_%02d,null_se_%02d,z_%02d", level, level,
                     level, level, level);
    }
    std::fputc('\n', out);
    for (const study_cell &cell : cells) {
        for (int lag = -MAX_LAG; lag <= MAX_LAG; ++lag) {
            if (lag == 0) continue;
            const int with_p = cell.counts.with_p_value[lag + MAX_LAG];
            // The format ends in a comma because nan_share follows through put_number, which
            // writes no separator itself.
            std::fprintf(out, "%s,%d,%d,%s,%s,%d,%d,", design_of(cell.design).key, cell.n, lag,
                         direction_of(lag), tests_causal_direction(cell.design, lag) ? "power" : "size",
                         cell.counts.replications, with_p);
            put_number(out, "%.4f", nan_share(cell.counts, lag));
            for (int k = 0; k < LEVEL_COUNT; ++k) {
                const int rej = cell.counts.rejections[lag + MAX_LAG][k];
                const double rate = rejection_rate(rej, with_p);
                const double null_se = null_standard_error(LEVELS[k], with_p);
                std::fprintf(out, ",%d,", rej);
                put_number(out, "%.4f", rate);
                std::fputc(',', out);
                put_number(out, "%.4f", standard_error(rej, with_p));
                std::fputc(',', out);
                put_number(out, "%.4f", null_se);
                std::fputc(',', out);
                // Distance of the rate from the level in null standard errors: a rate of 0.07 at
                // level 0.05 with 500 p-values gives 0.02 / 0.00975 = 2.05. With no p-values both
                // operands are NaN and the field reads nan.
                put_number(out, "%.2f", (rate - LEVELS[k]) / null_se);
            }
            std::fputc('\n', out);
        }
    }
}

// Writes one row per cell, without a lag column, since the size lags of a cell are already summed.
// The sums are long long, hence %lld.
void write_pooled_csv(std::FILE *out, const std::vector<study_cell> &cells) {
    std::fputs("design,n,replications,size_lags_with_p_value", out);
    for (int k = 0; k < LEVEL_COUNT; ++k) {
        const int level = static_cast<int>(std::lround(LEVELS[k] * 100));
        std::fprintf(out, ",rejections_%02d,rate_%02d,se_%02d", level, level, level);
    }
    std::fputc('\n', out);
    for (const study_cell &cell : cells) {
        const pooled_size_counts &pooled = cell.counts.pooled;
        std::fprintf(out, "%s,%d,%d,%lld", design_of(cell.design).key, cell.n,
                     cell.counts.replications, pooled.lags);
        for (int k = 0; k < LEVEL_COUNT; ++k) {
            std::fprintf(out, ",%lld,", pooled.rejections[k]);
            put_number(out, "%.4f", pooled_rate(pooled, k));
            std::fputc(',', out);
            put_number(out, "%.4f", pooled_standard_error(pooled, k));
        }
        std::fputc('\n', out);
    }
}

void write_markdown(std::FILE *out, const std::vector<study_cell> &cells) {
    std::fputs("Rejection rates of the tool's test (reject when p <= level). A lag's rate "
               "counts only the replications in which that lag has a p-value (its result "
               "line shows a number, not nan); how many those are, and the share of nan "
               "lines, is in the last table of each design. In parentheses the Monte Carlo "
               "standard error: for size entries the error at the level, sqrt(a(1-a)/count), "
               "the yardstick for asking whether the rate exceeds the level a; for power "
               "entries the rate's own, sqrt(r(1-r)/count). "
               "Negative lags test first -> second, positive lags second -> first. "
               "Entries in **bold** are power (the tested direction is causal); "
               "all others are size (no causality in that direction).\n", out);
    // Goes through the designs in enum order and filters the cells for each, so cells of one
    // design need not be adjacent. Within a table the rows keep the order of the vector.
    for (int d = 0; d < DESIGN_COUNT; ++d) {
        const design_id design = static_cast<design_id>(d);
        // A design without cells is skipped whole, so a partial run leaves no empty headings.
        bool any = false;
        for (const study_cell &cell : cells) any = any || cell.design == design;
        if (!any) continue;
        std::fprintf(out, "\n### %s\n\n`%s`\n", design_of(design).title,
                     design_of(design).model);
        for (int k = 0; k < LEVEL_COUNT; ++k) {
            std::fprintf(out, "\nLevel %.2f:\n\n", LEVELS[k]);
            table_head(out);
            for (const study_cell &cell : cells) {
                if (cell.design != design) continue;
                std::fprintf(out, "| %d | %d |", cell.n, cell.counts.replications);
                for (int lag = -MAX_LAG; lag <= MAX_LAG; ++lag) {
                    if (lag == 0) continue;
                    const int with_p = cell.counts.with_p_value[lag + MAX_LAG];
                    const int rej = cell.counts.rejections[lag + MAX_LAG][k];
                    // Decides both the bold type and the error shown. With 490 p-values at level
                    // 0.05, a size entry shows 0.010 whatever its rate, while a power entry with
                    // rate 0.8 shows its own 0.018.
                    const bool power = tests_causal_direction(design, lag);
                    const char *bold = power ? "**" : "";
                    std::fprintf(out, " %s", bold);
                    put_number(out, "%.3f", rejection_rate(rej, with_p));
                    std::fputs(" (", out);
                    put_number(out, "%.3f", power ? standard_error(rej, with_p)
                                                  : null_standard_error(LEVELS[k], with_p));
                    std::fprintf(out, ")%s |", bold);
                }
                std::fputc('\n', out);
            }
        }
        std::fputs("\nReplications in which the lag has a p-value, out of R (share of nan "
                   "lines in parentheses):\n\n", out);
        // These counts do not depend on the level, so the table is written once per design, after
        // the level loop.
        table_head(out);
        for (const study_cell &cell : cells) {
            if (cell.design != design) continue;
            std::fprintf(out, "| %d | %d |", cell.n, cell.counts.replications);
            for (int lag = -MAX_LAG; lag <= MAX_LAG; ++lag) {
                if (lag == 0) continue;
                std::fprintf(out, " %d (", cell.counts.with_p_value[lag + MAX_LAG]);
                put_number(out, "%.3f", nan_share(cell.counts, lag));
                std::fputs(") |", out);
            }
            std::fputc('\n', out);
        }
        // The lag ranges are literal text that matches MAX_LAG = 5, so they have to be edited if
        // it changes. They are chosen by first_causes_second, while the counts were selected by
        // tests_causal_direction, and the two must agree.
        std::fprintf(out, "\nAll lags without causality (%s) taken together: their rejections "
                     "over those of them with a p-value, and in parentheses the standard "
                     "error with each replication as one cluster (its lags are computed on "
                     "the same pair of series):\n\n| n | R | lags with a p-value |",
                     design_of(design).first_causes_second ? "lags 1 to 5" : "lags -5 to -1 and 1 to 5");
        for (int k = 0; k < LEVEL_COUNT; ++k) std::fprintf(out, " level %.2f |", LEVELS[k]);
        // Three fixed alignment cells and one per level; the number must equal that of the heading
        // cells, or the table does not render.
        std::fputs("\n|---:|---:|---:|", out);
        for (int k = 0; k < LEVEL_COUNT; ++k) std::fputs("---:|", out);
        std::fputc('\n', out);
        for (const study_cell &cell : cells) {
            if (cell.design != design) continue;
            std::fprintf(out, "| %d | %d | %lld |", cell.n, cell.counts.replications,
                         cell.counts.pooled.lags);
            for (int k = 0; k < LEVEL_COUNT; ++k) {
                std::fputc(' ', out);
                put_number(out, "%.4f", pooled_rate(cell.counts.pooled, k));
                std::fputs(" (", out);
                put_number(out, "%.4f", pooled_standard_error(cell.counts.pooled, k));
                std::fputs(") |", out);
            }
            std::fputc('\n', out);
        }
    }
}

}  // namespace npgc
