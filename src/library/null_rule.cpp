// When the default null may find causality that is not there: the rule read
// off the simulation study's maps of its size.
#include <cmath>

#include "npgc/npgc.h"

namespace npgc {

bool source_null_may_mislead(double autocorrelation_first, double autocorrelation_second,
                             double correlation, int n) {
    if (std::isnan(autocorrelation_first) || std::isnan(autocorrelation_second) ||
        std::isnan(correlation) || n < 1)
        return false;
    // Provisional, until the study's maps replace it: either series
    // persistent and a marked same-time link.
    const double a = autocorrelation_first > autocorrelation_second ? autocorrelation_first
                                                                    : autocorrelation_second;
    return a >= 0.85 && std::fabs(correlation) >= 0.3;
}

}  // namespace npgc
