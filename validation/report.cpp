#include "report.h"

#include <cmath>

namespace {

const char *direction_of(int lag) { return lag < 0 ? "first->second" : "second->first"; }

bool is_causal(design_id design, int lag) {
    return lag < 0 && design_of(design).first_causes_second;
}

double rate_of(int rejections, int replications) {
    return replications > 0 ? static_cast<double>(rejections) / replications : NAN;
}

}  // namespace

double standard_error(int rejections, int replications) {
    const double r = rate_of(rejections, replications);
    return std::sqrt(r * (1.0 - r) / replications);
}

void write_csv(std::FILE *out, const std::vector<study_cell> &cells) {
    std::fputs("design,n,lag,direction,tests,replications,"
               "rejections_05,rate_05,se_05,rejections_10,rate_10,se_10\n", out);
    for (const study_cell &cell : cells) {
        const int reps = cell.counts.replications;
        for (int lag = -MAX_LAG; lag <= MAX_LAG; ++lag) {
            if (lag == 0) continue;
            std::fprintf(out, "%s,%d,%d,%s,%s,%d", design_of(cell.design).key, cell.n, lag,
                         direction_of(lag), is_causal(cell.design, lag) ? "power" : "size",
                         reps);
            for (int k = 0; k < LEVEL_COUNT; ++k) {
                const int rej = cell.counts.rejections[lag + MAX_LAG][k];
                std::fprintf(out, ",%d,%.4f,%.4f", rej, rate_of(rej, reps),
                             standard_error(rej, reps));
            }
            std::fputc('\n', out);
        }
    }
}

void write_markdown(std::FILE *out, const std::vector<study_cell> &cells) {
    std::fputs("Rejection rates of the tool's test (reject when p <= level), with "
               "Monte Carlo standard errors sqrt(r(1-r)/R) in parentheses. "
               "Negative lags test first -> second, positive lags second -> first. "
               "Entries in **bold** are power (the tested direction is causal); "
               "all others are size (no causality in that direction).\n", out);
    for (int d = 0; d < DESIGN_COUNT; ++d) {
        const design_id design = static_cast<design_id>(d);
        bool any = false;
        for (const study_cell &cell : cells) any = any || cell.design == design;
        if (!any) continue;
        std::fprintf(out, "\n### %s\n\n`%s`\n", design_of(design).title,
                     design_of(design).model);
        for (int k = 0; k < LEVEL_COUNT; ++k) {
            std::fprintf(out, "\nLevel %.2f:\n\n| n | R |", LEVELS[k]);
            for (int lag = -MAX_LAG; lag <= MAX_LAG; ++lag)
                if (lag != 0) std::fprintf(out, " %d |", lag);
            std::fputs("\n|---:|---:|", out);
            for (int lag = -MAX_LAG; lag <= MAX_LAG; ++lag)
                if (lag != 0) std::fputs("---:|", out);
            std::fputc('\n', out);
            for (const study_cell &cell : cells) {
                if (cell.design != design) continue;
                const int reps = cell.counts.replications;
                std::fprintf(out, "| %d | %d |", cell.n, reps);
                for (int lag = -MAX_LAG; lag <= MAX_LAG; ++lag) {
                    if (lag == 0) continue;
                    const int rej = cell.counts.rejections[lag + MAX_LAG][k];
                    const char *bold = is_causal(design, lag) ? "**" : "";
                    std::fprintf(out, " %s%.3f (%.3f)%s |", bold, rate_of(rej, reps),
                                 standard_error(rej, reps), bold);
                }
                std::fputc('\n', out);
            }
        }
    }
}
