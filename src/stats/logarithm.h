// The natural logarithm, the same bits on every machine.
#pragma once

#include "stats/float_evaluation.h"

namespace npgc {

// log(x) for x > 0 and finite, normal or subnormal, within 1 ulp of the true
// logarithm; portable_log(1) is +0. Made of IEEE additions, subtractions,
// multiplications and divisions in a fixed order and of exact bit
// operations, with no call of the C library, whose last bits differ from one
// library to the next: the result is the same on every target. Outside the
// domain: -inf for +0 and -0, +inf for +inf, NaN for a NaN or x < 0.
// tests/data/make_log_table.py repeats the computation step by step.
double portable_log(double x);

}  // namespace npgc
