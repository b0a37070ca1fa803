# The library's notices as r/expected-values.cpp writes them ("notice KIND
# series direction undefined kpss autocorrelation_first
# autocorrelation_second correlation tested_length lags"), against the
# warnings of a call: the same kinds in the same order, each with the same
# figures. Sourced by the tests that compare with the library's results.
expect_notices <- function(warnings, lines, info) {
    fields <- strsplit(sub("^notice ", "", lines), " ")
    expect_identical(vapply(warnings, function(w) w$kind, ""), vapply(fields, `[`, "", 1L), info = info)
    if (length(warnings) != length(fields)) return(invisible())
    for (i in seq_along(fields)) {
        f <- fields[[i]]
        w <- warnings[[i]]
        about <- paste(info, f[1L])
        expect_inherits(w, c(paste0("npgc_warning_", f[1L]), "npgc_warning"), info = about)
        expect_identical(c(w$series, w$direction), as.integer(f[2:3]), info = about)
        expect_identical(w$undefined, f[4L] == "1", info = about)
        expect_identical(c(w$kpss, w$autocorrelation_first, w$autocorrelation_second, w$correlation),
                         as.numeric(f[5:8]), info = about)
        expect_identical(w$tested_length, as.integer(f[9L]), info = about)
        expect_identical(w$lags, if (f[10L] == "-") integer(0) else as.integer(strsplit(f[10L], ",")[[1L]]),
                         info = about)
    }
}

## The warnings of class npgc_warning that expr raised (muffled), and its
## value as the attribute "value".
npgc_warnings <- function(expr) {
    caught <- list()
    value <- withCallingHandlers(expr, npgc_warning = function(w) {
        caught[[length(caught) + 1L]] <<- w
        invokeRestart("muffleWarning")
    })
    structure(caught, value = value)
}
