// Adjusted p-values: R's p.adjust, operation for operation. Each product is
// one rounded multiplication of an exact integer factor (Bonferroni, Holm)
// or of one rounded quotient m / i (Benjamini-Hochberg) by the p-value, and
// the running maximum or minimum is taken over the sorted values before the
// cap at 1, as p.adjust takes them.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <string>
#include <vector>

#include "npgc/npgc.h"

namespace npgc {

namespace {

[[noreturn]] void refuse(const std::string &option, const std::string &value, const std::string &range,
                         std::ptrdiff_t index) {
    error facts(error_kind::bad_option, std::string(), 0, index);
    facts.option = option;
    facts.value = value;
    facts.range = range;
    throw error(facts.facts(), describe(facts));
}

std::string written(double x) {
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, x).ptr;
    return std::string(text, end);
}

}  // namespace

std::vector<double> adjust_p_values(std::span<const double> p, adjustment a) {
    if (a != adjustment::holm && a != adjustment::benjamini_hochberg && a != adjustment::bonferroni)
        refuse("adjustment", std::to_string(static_cast<int>(a)), "holm, benjamini_hochberg or bonferroni", -1);
    std::vector<std::size_t> tested;  // positions of the values that are not NaN
    for (std::size_t k = 0; k < p.size(); ++k) {
        if (std::isnan(p[k])) continue;
        if (!(p[k] >= 0.0 && p[k] <= 1.0))
            refuse("p", written(p[k]), "from 0 to 1, or NaN", static_cast<std::ptrdiff_t>(k));
        tested.push_back(k);
    }
    std::vector<double> adjusted(p.begin(), p.end());
    const std::size_t m = tested.size();
    if (m <= 1) return adjusted;
    const double count = static_cast<double>(m);
    switch (a) {
        case adjustment::bonferroni:
            for (std::size_t k : tested) adjusted[k] = std::min(1.0, count * p[k]);
            break;
        case adjustment::holm: {
            // Ascending; equal values keep their order (they get the same figure either way).
            std::stable_sort(tested.begin(), tested.end(), [&](std::size_t x, std::size_t y) { return p[x] < p[y]; });
            double most = 0.0;
            for (std::size_t i = 0; i < m; ++i) {
                const double term = static_cast<double>(m - i) * p[tested[i]];
                most = i == 0 ? term : std::max(most, term);
                adjusted[tested[i]] = std::min(1.0, most);
            }
            break;
        }
        case adjustment::benjamini_hochberg: {
            std::stable_sort(tested.begin(), tested.end(), [&](std::size_t x, std::size_t y) { return p[x] > p[y]; });
            double least = 0.0;
            for (std::size_t k = 0; k < m; ++k) {
                const double rank = static_cast<double>(m - k);  // i, from m down to 1
                const double term = (count / rank) * p[tested[k]];
                least = k == 0 ? term : std::min(least, term);
                adjusted[tested[k]] = std::min(1.0, least);
            }
            break;
        }
    }
    return adjusted;
}

}  // namespace npgc
