// Errors as data for the bindings: a kind from its name, and the checks of
// the lengths alone, so that no binding lists the kinds by trial or builds
// series to learn what a scan would refuse.
#include <string>

#include "npgc/npgc.h"

namespace npgc {

std::optional<error_kind> error_kind_from_name(const std::string &name) {
    for (const error_kind kind : ERROR_KINDS)
        if (name == error_kind_name(kind)) return kind;
    return std::nullopt;
}

void check_lengths(std::size_t first_length, std::size_t second_length, const options &opts) {
    check(opts);
    const transform t = opts.transform;
    // The error as check() makes it: the facts, then the sentence from them.
    auto refuse = [&](error_kind kind, std::size_t limit) {
        error facts(kind, std::string());
        facts.length = static_cast<std::ptrdiff_t>(first_length);
        facts.limit = static_cast<std::ptrdiff_t>(limit);
        facts.transform = t;
        error e(kind, describe(facts));
        e.length = facts.length;
        e.limit = facts.limit;
        e.transform = facts.transform;
        return e;
    };
    if (first_length != second_length) throw refuse(error_kind::lengths_differ, second_length);
    // A transform uses up one value: the series as tested need max_lag + 2.
    const std::size_t needed = static_cast<std::size_t>(opts.max_lag) + (t == transform::none ? 2 : 3);
    if (first_length < needed) throw refuse(error_kind::too_short, needed);
    if (first_length > static_cast<std::size_t>(SERIES_LENGTH_MAX))
        throw refuse(error_kind::too_long, static_cast<std::size_t>(SERIES_LENGTH_MAX));
}

}  // namespace npgc
