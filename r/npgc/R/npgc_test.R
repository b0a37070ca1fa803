## npgc_test(): the arguments checked and converted here, the scan and every
## number from the library (src/npgc_r.cpp), the result as a data frame.

npgc_constants <- function() .Call(npgc_r_constants)

## One series argument as a double vector, or one stop() naming the argument.
series_values <- function(value, name) {
    what <- if (is.data.frame(value)) "a data frame"
            else if (is.matrix(value) || length(dim(value)) > 1L) "a matrix"
            else if (is.list(value)) "a list"
            else NULL
    if (!is.null(what))
        stop(sprintf("'%s' is %s; give one series as a numeric vector (one column, such as %s[, 1])",
                     name, what, name), call. = FALSE)
    if (is.factor(value) || !(is.numeric(value) || is.logical(value))) {
        kind <- if (is.factor(value)) "a factor"
                else if (is.object(value)) sprintf("an object of class %s", class(value)[1L])
                else sprintf("of type %s", typeof(value))
        stop(sprintf("'%s' must be a numeric vector or a time series, not %s; convert it with as.numeric() once it holds numbers",
                     name, kind), call. = FALSE)
    }
    as.numeric(value)
}

## A whole number argument in R's integer range, or one stop() naming it.
whole_option <- function(value, name, low, high) {
    if (!is.numeric(value) || length(value) != 1L || is.na(value) || value != trunc(value) ||
        abs(value) > .Machine$integer.max)
        stop(sprintf("'%s' must be a whole number from %d to %d", name, low, high), call. = FALSE)
    as.integer(value)
}

real_option <- function(value, name) {
    if (!is.numeric(value) || length(value) != 1L)
        stop(sprintf("'%s' must be one number", name), call. = FALSE)
    as.numeric(value)
}

## The seed: drawn from R's generator when NULL, else a whole number taken
## modulo 2^32 into the signed 32-bit range, as the tool takes it.
scan_seed <- function(seed) {
    if (is.null(seed))
        return(floor(runif(1) * 2^32) - 2^31)
    if (!is.numeric(seed) || length(seed) != 1L || !is.finite(seed) || seed != trunc(seed))
        stop("'seed' must be NULL or one whole number", call. = FALSE)
    .Call(npgc_r_seed, as.numeric(seed))
}

## A library error as one stop(): its sentence with the series named by its
## argument ('x' for series 1), and for a value that is not finite a sentence
## naming the position in the series as given (1-based).
scan_error <- function(e, values, positions, omitting) {
    series <- e$series
    argument <- c("x", "y")[series]
    if (e$kind == "not_finite" && series %in% 1:2 && !is.na(e$index)) {
        value <- values[[series]][e$index]
        shown <- if (is.nan(value)) "NaN" else if (is.na(value)) "NA" else format(value)
        advice <- if (is.na(value) && !omitting)
                      "; remove it, or use na.action = na.omit to drop every position where x or y is NA from both"
                  else "; the test needs finite values"
        message <- sprintf("'%s' holds %s at position %d%s", argument, shown,
                           positions[e$index], advice)
    } else if (series %in% 1:2) {
        message <- sub(paste("series", series), sprintf("'%s'", argument), e$message, fixed = TRUE)
    } else {
        message <- e$message
    }
    cond <- structure(class = c(paste0("npgc_error_", e$kind), "npgc_error", "error", "condition"),
                      list(message = message, call = NULL, kind = e$kind, series = series))
    stop(cond)
}

## A progress bar that appears once a scan has run for a second.
progress_reporter <- function() {
    started <- proc.time()[["elapsed"]]
    bar <- NULL
    update <- function(done, total) {
        if (is.null(bar)) {
            if (proc.time()[["elapsed"]] - started < 1) return(invisible())
            bar <<- txtProgressBar(min = 0, max = total, style = 3)
        }
        setTxtProgressBar(bar, done)
        invisible()
    }
    close <- function() if (!is.null(bar)) base::close(bar)
    list(update = update, close = close)
}

npgc_test <- function(x, y, seed = NULL, replicates = 99L, max_lag = 5L, epsilon = 1,
                      restart_probability = 0.05, threads = getOption("npgc.threads", 0L),
                      na.action = na.fail, progress = interactive()) {
    name_of <- function(expr, default)
        if (is.symbol(expr)) as.character(expr) else default
    names <- c(name_of(substitute(x), "x"), name_of(substitute(y), "y"))
    limits <- npgc_constants()

    if (stats::is.ts(x) && stats::is.ts(y) &&
        any(abs(tsp(x) - tsp(y)) > getOption("ts.eps", 1e-05)))
        stop(sprintf("'x' and 'y' are time series over different times (start, end, frequency: %s and %s); pairing them by position would misalign them, so align them first with ts.intersect(x, y)",
                     paste(format(tsp(x)), collapse = ", "), paste(format(tsp(y)), collapse = ", ")),
             call. = FALSE)
    values <- list(series_values(x, "x"), series_values(y, "y"))

    replicates <- whole_option(replicates, "replicates", limits$replicates_min, limits$replicates_max)
    max_lag <- whole_option(max_lag, "max_lag", limits$max_lag_min, limits$max_lag_max)
    threads <- whole_option(threads, "threads", 0L, limits$threads_max)
    epsilon <- real_option(epsilon, "epsilon")
    restart_probability <- real_option(restart_probability, "restart_probability")
    if (!is.logical(progress) || length(progress) != 1L || is.na(progress))
        stop("'progress' must be TRUE or FALSE", call. = FALSE)
    seed <- scan_seed(seed)

    ## Missing values: na.fail leaves them to the library's check (whose
    ## error names the position); any other na.action is applied to the two
    ## series side by side, so that they stay aligned.
    positions <- seq_along(values[[1L]])
    na.action <- match.fun(na.action)
    omitting <- !identical(na.action, na.fail)
    omitted <- NULL
    if (omitting && length(values[[1L]]) == length(values[[2L]])) {
        kept <- na.action(data.frame(x = values[[1L]], y = values[[2L]]))
        if (!is.data.frame(kept) || ncol(kept) != 2L)
            stop("'na.action' must return the data frame it is given, with rows left out", call. = FALSE)
        positions <- as.integer(row.names(kept))
        omitted <- attr(kept, "na.action")
        values <- list(as.numeric(kept[[1L]]), as.numeric(kept[[2L]]))
    }

    reporter <- if (progress) progress_reporter() else NULL
    if (!is.null(reporter)) on.exit(reporter$close(), add = TRUE)
    out <- .Call(npgc_r_scan, values[[1L]], values[[2L]], seed, replicates, max_lag, epsilon,
                 restart_probability, threads, if (is.null(reporter)) NULL else reporter$update)
    if (out$error)
        scan_error(out, values, positions, omitting)

    direction <- ifelse(out$lag < 0L, paste(names[1L], "->", names[2L]),
                        ifelse(out$lag > 0L, paste(names[2L], "->", names[1L]), ""))
    result <- data.frame(lag = out$lag, direction = direction, statistic = out$statistic,
                         p.value = out$p_value, defined_replicates = out$defined_replicates,
                         stringsAsFactors = FALSE)
    attr(result, "seed") <- seed
    attr(result, "n") <- length(values[[1L]])
    attr(result, "options") <- list(replicates = replicates, max_lag = max_lag, epsilon = epsilon,
                                    restart_probability = restart_probability, threads = threads)
    attr(result, "data.name") <- names
    if (!is.null(omitted)) attr(result, "na.action") <- omitted
    class(result) <- c("npgc_test", "data.frame")
    result
}

format_lines <- function(x, ...) UseMethod("format_lines")

format_lines.npgc_test <- function(x, ...) {
    .Call(npgc_r_lines, as.integer(x$lag), as.numeric(x$p.value), as.numeric(x$statistic),
          as.integer(x$defined_replicates))
}

as.data.frame.npgc_test <- function(x, row.names = NULL, optional = FALSE, ...) {
    attributes(x) <- attributes(x)[c("names", "row.names")]
    class(x) <- "data.frame"
    if (!is.null(row.names)) row.names(x) <- row.names
    x
}

print.npgc_test <- function(x, digits = getOption("digits"), ...) {
    opts <- attr(x, "options")
    cat("\n\tNonparametric Granger causality test (stationary bootstrap)\n\n")
    if (!is.null(opts)) {
        cat(sprintf("n = %d, seed = %s, replicates = %d, max_lag = %d, epsilon = %s, restart_probability = %s\n",
                    attr(x, "n"), format(attr(x, "seed"), scientific = FALSE), opts$replicates,
                    opts$max_lag, format(opts$epsilon), format(opts$restart_probability)))
        cat(sprintf("p-values are multiples of 1/(V + 1), V = defined_replicates <= %d\n\n",
                    opts$replicates))
    }
    print(as.data.frame(x), digits = digits, row.names = FALSE, ...)
    invisible(x)
}

plot.npgc_test <- function(x, alpha = 0.05, main = "p-value by lag", xlab = "lag",
                           ylab = "p-value", ...) {
    lag <- x$lag
    p <- x$p.value
    tested <- lag != 0L
    missing <- tested & is.na(p)
    colours <- ifelse(lag < 0L, 1L, 2L)
    plot(lag[tested], ifelse(missing, NA, p)[tested], ylim = c(0, 1), xlim = range(lag),
         type = "h", col = colours[tested], lwd = 2, main = main, xlab = xlab, ylab = ylab,
         xaxt = "n", ...)
    points(lag[tested], ifelse(missing, NA, p)[tested], col = colours[tested], pch = 19)
    axis(1, at = lag)
    abline(h = alpha, lty = 2)
    if (any(missing)) {
        points(lag[missing], rep(0, sum(missing)), pch = 4, col = colours[missing], cex = 1.5)
        text(lag[missing], rep(0, sum(missing)), "nan", pos = 3, cex = 0.8)
    }
    directions <- c(x$direction[lag < 0L][1L], x$direction[lag > 0L][1L])
    legend("topright", legend = c(directions, sprintf("p = %g", alpha)), col = c(1L, 2L, 1L),
           lty = c(1L, 1L, 2L), bty = "n")
    invisible(x)
}
