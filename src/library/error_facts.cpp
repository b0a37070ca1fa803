// Errors as data for the bindings: a kind from its name, and the checks of
// the lengths alone, so that no binding lists the kinds by trial or builds
// series to learn what a scan would refuse.
#include <string>

#include "library/tested_series.h"
#include "npgc/npgc.h"

namespace npgc {

std::optional<error_kind> error_kind_from_name(const std::string &name) {
    for (const error_kind kind : ERROR_KINDS)
        if (name == error_kind_name(kind)) return kind;
    return std::nullopt;
}

void check_lengths(std::size_t first_length, std::size_t second_length, const options &opts,
                   std::span<const std::size_t> condition_lengths) {
    // The checks as check() makes them, in the same place.
    detail::check_options_and_lengths(first_length, second_length, opts, condition_lengths);
}

}  // namespace npgc
