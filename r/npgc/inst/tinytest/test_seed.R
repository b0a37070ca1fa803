# seed = NULL draws the seed from R's generator, so set.seed() repeats a run;
# a given seed is taken modulo 2^32 into the signed 32-bit range.
data(egg, package = "npgc", envir = environment())
data(chicken, package = "npgc", envir = environment())
scan_of <- function(...) npgc_test(egg, chicken, ..., threads = 2, progress = FALSE)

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

# given seed, the seed recorded (the tool's seed after wrapping)
wraps <- list(c(1, 1), c(-5, -5), c(2^32 + 1, 1), c(2^31, -2^31), c(2^31 - 1, 2^31 - 1),
              c(-2^31, -2^31), c(-2^31 - 1, 2^31 - 1), c(2^32 - 1, -1), c(-2^32 * 3 + 42, 42),
              c(2^53, 0))
for (w in wraps) {
    r <- scan_of(seed = w[1L])
    expect_identical(attr(r, "seed"), w[2L], info = format(w[1L], scientific = FALSE))
    if (w[1L] != w[2L])
        expect_identical(format_lines(r), format_lines(scan_of(seed = w[2L])),
                         info = format(w[1L], scientific = FALSE))
}
expect_identical(format_lines(scan_of(seed = 42L)), format_lines(scan_of(seed = 42)))
