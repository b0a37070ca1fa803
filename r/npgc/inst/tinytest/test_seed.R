# seed = NULL draws the seed from R's generator, so set.seed() repeats a run;
# a given seed is taken modulo 2^32 into the signed 32-bit range.
data(egg, package = "npgc", envir = environment())
data(chicken, package = "npgc", envir = environment())
# (egg's levels trend, and are warned of; not the point here)
scan_of <- function(...)
    suppressWarnings(npgc_test(egg, chicken, ..., threads = 2, progress = FALSE),
                     classes = "npgc_warning_non_stationary")

set.seed(2026)
first <- scan_of()
set.seed(2026)
drawn <- floor(runif(1) * 2^32) - 2^31
set.seed(2026)
again <- scan_of()
expect_identical(attr(first, "seed"), drawn)
expect_identical(format_lines(first), format_lines(again))
expect_identical(format_lines(first), format_lines(scan_of(seed = drawn)))
set.seed(2027)
expect_false(identical(attr(scan_of(), "seed"), drawn))

# given seed, the seed recorded (the tool's seed after wrapping: the
# integer modulo 2^32, as a signed 32-bit value)
wraps <- list(c(1, 1), c(-5, -5), c(2^32 + 1, 1), c(2^31, -2^31), c(2^31 - 1, 2^31 - 1),
              c(-2^31, -2^31), c(-2^31 - 1, 2^31 - 1), c(2^32 - 1, -1), c(-2^32 * 3 + 42, 42),
              c(2^53, 0), c(-2^53, 0), c(2^53 - 1, -1), c(-(2^53 - 1), 1),
              c(2^52 + 2^32 + 7, 7))
for (w in wraps) {
    r <- scan_of(seed = w[1L])
    expect_identical(attr(r, "seed"), w[2L], info = format(w[1L], scientific = FALSE))
    if (w[1L] != w[2L])
        expect_identical(format_lines(r), format_lines(scan_of(seed = w[2L])),
                         info = format(w[1L], scientific = FALSE))
}
expect_identical(format_lines(scan_of(seed = 42L)), format_lines(scan_of(seed = 42)))

# Beyond 2^53 a double no longer holds every integer, so the number given is
# not always the number typed (99999999999999999999 is read as
# 100000000000000000000, whose wrapped value differs from the tool's for the
# typed one): such seeds are refused, naming the range, as is anything but an
# integer.
refused <- list(2^53 + 2, -2^53 - 2, 99999999999999999999, 1e300, -1e300, 1.5, Inf, NaN, NA,
                NA_integer_, TRUE, "42", c(1, 2), numeric(0))
for (seed in refused) {
    info <- deparse1(seed)
    e <- tryCatch(scan_of(seed = seed), error = identity)
    expect_inherits(e, "npgc_error_bad_option", info = info)
    expect_identical(e$option, "seed", info = info)
    expect_true(grepl("^'seed' must be NULL or an integer of magnitude at most 2\\^53 \\(it is ",
                      conditionMessage(e)), info = info)
}
expect_identical(tryCatch(scan_of(seed = 1e300), error = conditionMessage),
                 "'seed' must be NULL or an integer of magnitude at most 2^53 (it is 1e+300)")
