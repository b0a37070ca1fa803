# Negative lags test whether x helps predict y, as grangertest(x, y) does;
# the direction column names the arguments as written.
data(egg, package = "npgc", envir = environment())
data(chicken, package = "npgc", envir = environment())
# (egg's levels trend, and are warned of; not the point here)
npgc_test <- function(...) suppressWarnings(npgc::npgc_test(...), classes = "npgc_warning_non_stationary")
r <- npgc_test(egg, chicken, seed = 1, threads = 2, progress = FALSE)
expect_identical(r$lag, -5:5)
expect_identical(r$direction, c(rep("egg -> chicken", 5), "", rep("chicken -> egg", 5)))
expect_identical(npgc_test(egg * 1, chicken, seed = 1, threads = 2, progress = FALSE)$direction[1],
                 "egg * 1 -> chicken")
expect_identical(npgc_test(egg, chicken + 0, seed = 1, threads = 2, progress = FALSE)$direction[11],
                 "chicken + 0 -> egg")

# A driver and a series it drives one step later: the driver's direction is
# found at lag -1 when it is x, at lag 1 when it is y; the other way is not.
driver <- sin(1:300 * 1.3) + cos(1:300 * 0.71)
driven <- c(0, driver[-300]^2) + 0.3 * sin(1:300 * 2.9)
forward <- npgc_test(driver, driven, seed = 3, threads = 2, progress = FALSE)
backward <- npgc_test(driven, driver, seed = 3, threads = 2, progress = FALSE)
expect_true(forward$p_value[forward$lag == -1] <= 0.02)
expect_true(backward$p_value[backward$lag == 1] <= 0.02)
expect_identical(forward$direction[forward$lag == -1], "driver -> driven")
expect_identical(backward$direction[backward$lag == 1], "driver -> driven")
