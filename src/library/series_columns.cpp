// Which columns of a table taken whole are a time or an index rather than a
// series: by their name, or by values that rise in equal steps.
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "npgc/npgc.h"

namespace npgc {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_time_name(const std::string &name) {
    std::string lowered;
    for (char c : name) lowered.push_back(lower(c));
    for (const char *known : TIME_NAMES)
        if (lowered == known) return true;
    return false;
}

// At least three values, none missing, each step above 0 and within 1e-9 of
// the larger magnitude of its two values of the first step.
bool rises_in_equal_steps(std::span<const double> values) {
    if (values.size() < 3) return false;
    for (const double v : values)
        if (!std::isfinite(v)) return false;
    const double first = values[1] - values[0];
    if (!(first > 0.0)) return false;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double step = values[i] - values[i - 1];
        const double scale = std::fmax(std::fabs(values[i]), std::fabs(values[i - 1]));
        if (!(step > 0.0) || std::fabs(step - first) > 1e-9 * scale) return false;
    }
    return true;
}

bool holds_a_value(std::span<const double> values) {
    for (const double v : values)
        if (!std::isnan(v)) return true;
    return false;
}

}  // namespace

std::vector<notice> columns_not_series(std::span<const named_column> columns) {
    std::vector<notice> out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const named_column &column = columns[i];
        if (!column.not_a_number.empty() || !holds_a_value(column.values)) continue;
        notice n;
        n.kind = notice_kind::column_left_out;
        n.column = static_cast<int>(i);
        n.first = column.name;
        if (column.name.empty()) n.reason = left_out_reason::row_names;
        else if (is_time_name(column.name)) n.reason = left_out_reason::time_name;
        else if (rises_in_equal_steps(column.values)) n.reason = left_out_reason::equal_steps;
        else continue;
        out.push_back(std::move(n));
    }
    return out;
}

}  // namespace npgc
