// Every double operation is rounded to double on its own: the result lines
// are the same on every machine only then. A compiler that keeps wider
// intermediates (FLT_EVAL_METHOD other than 0: the x87 unit of 32-bit x86,
// with its 80-bit registers) would round sums, ratios and index draws
// differently and print other p-values, so such a build is refused here.
#pragma once

#include <cfloat>

#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "double arithmetic must not use excess precision (FLT_EVAL_METHOD 0); on 32-bit x86 compile with -msse2 -mfpmath=sse"
#endif

// Fast maths lets the compiler reorder, fuse and approximate floating-point
// work, and assume there is no NaN or infinity: other counts, other p-values.
#if defined(__FAST_MATH__)
#error "npgc must not be compiled with -ffast-math (or -Ofast): its results would change"
#endif
