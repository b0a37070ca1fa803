# A user interrupt during a scan, and an R error in the progress function,
# end the scan at the next progress call on R's thread: the library stops its
# threads, and R sees the interrupt or the error as it was raised. The
# interrupt is a real SIGINT, sent from the second progress call.
x <- sin(1:2000)
y <- cos(1:2000 * 1.3)
scan_with <- function(progress)
    .Call(npgc:::npgc_r_scan, x, y, list(seed = 1, replicates = 2000L, threads = 2L), progress, c("x", "y"), list())
## Every pair of a table's three columns, as npgc_all_pairs runs them.
pairs_with <- function(progress)
    .Call(npgc:::npgc_r_all_pairs, c("x", "y", "z"), list(x, y, x + y), rep(NA_character_, 3L), rep(NA_integer_, 3L),
          list(seed = 1, replicates = 2000L, threads = 2L), "bh", FALSE, progress, integer(), FALSE)

if (.Platform$OS.type == "unix") {
    calls <- 0L
    interrupt_at_second <- function(done, total) {
        calls <<- calls + 1L
        if (calls == 2L) tools::pskill(Sys.getpid(), tools::SIGINT)
    }
    for (run in list(scan_with, pairs_with)) {
        calls <- 0L
        outcome <- tryCatch(run(interrupt_at_second), interrupt = function(e) "interrupted")
        expect_identical(outcome, "interrupted")
        expect_identical(calls, 2L)
    }
}

failing <- function(done, total) stop("the progress function failed")
expect_error(scan_with(failing), "the progress function failed")
expect_error(pairs_with(failing), "the progress function failed")

# The package scans as before afterwards.
expect_identical(format_lines(npgc_test(x[1:200], y[1:200], seed = 1, threads = 2, progress = FALSE)),
                 format_lines(npgc_test(x[1:200], y[1:200], seed = 1, threads = 1, progress = FALSE)))
