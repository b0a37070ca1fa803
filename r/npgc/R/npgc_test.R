## npgc_test(): what only R can tell about the series checked here (their
## type, shape and times); the options, the scan, every number and every
## sentence from the library (src/npgc_r.cpp); the result as a data frame.

npgc_constants <- function() .Call(npgc_r_constants)

## One series argument, left as it is (the glue reads doubles in place and
## converts integers only once their lengths pass), or one stop() naming it.
check_series <- function(value, name) {
    one_column_zoo <- inherits(value, "zoo") && length(dim(value)) == 2L && ncol(value) == 1L
    what <- if (is.data.frame(value)) "a data frame"
            else if ((is.matrix(value) || length(dim(value)) > 1L) && !one_column_zoo) "a matrix"
            else if (is.list(value)) "a list"
            else NULL
    if (!is.null(what))
        stop(sprintf("'%s' is %s; give one series as a numeric vector (one column, such as %s[, 1])",
                     name, what, name), call. = FALSE)
    if (is.logical(value))
        stop(sprintf("'%s' must be a numeric vector or a time series, not logical: TRUE and FALSE are not measurements (as.numeric() makes them 1 and 0, if that is meant)",
                     name), call. = FALSE)
    if (is.factor(value) || !is.numeric(value) || !(typeof(value) %in% c("double", "integer"))) {
        kind <- if (is.factor(value)) "a factor"
                else if (is.object(value)) sprintf("an object of class %s", class(value)[1L])
                else sprintf("of type %s", typeof(value))
        stop(sprintf("'%s' must be a numeric vector or a time series, not %s; convert it with as.numeric() once it holds numbers",
                     name, kind), call. = FALSE)
    }
    invisible(value)
}

## Two time series are paired by position only when they cover the same
## times: ts by their start, end and frequency, zoo (xts among them) by their
## times.
check_times <- function(x, y) {
    if (stats::is.ts(x) && stats::is.ts(y) &&
        any(abs(tsp(x) - tsp(y)) > getOption("ts.eps", 1e-05)))
        stop(sprintf("'x' and 'y' are time series over different times (start, end, frequency: %s and %s); pairing them by position would misalign them, so align them first with ts.intersect(x, y)",
                     paste(format(tsp(x)), collapse = ", "), paste(format(tsp(y)), collapse = ", ")),
             call. = FALSE)
    if (inherits(x, "zoo") && inherits(y, "zoo")) {
        ## zoo is not a dependency: its series come with it loaded, and
        ## time() then gives their times; else the index they hold is
        ## compared.
        same <- if (isNamespaceLoaded("zoo")) identical(stats::time(x), stats::time(y))
                else identical(attr(x, "index"), attr(y, "index"))
        if (!same)
            stop("'x' and 'y' are zoo series over different times; pairing them by position would misalign them, so align them first: merge(x, y) pairs them by time, and na.omit() of that keeps the times both have",
                 call. = FALSE)
    }
}

## A library error as one stop(): the library's sentence for R's subjects
## ('x', 'y', position P counted from 1 in the series as given, the
## argument's name), R's advice appended, the error's fields in the
## condition.
scan_error <- function(e, positions, omitting) {
    at <- if (is.na(e$index)) NA_integer_
          else if (is.null(positions)) as.integer(e$index)
          else positions[e$index]
    wording <- list(first = "'x'", second = "'y'",
                    position = if (is.na(at)) "" else sprintf("position %d", at),
                    option = if (nzchar(e$option)) sprintf("'%s'", e$option) else "")
    message <- .Call(npgc_r_describe, e, wording)
    if (is.null(message)) message <- e$message
    if (e$kind == "not_finite" && is.na(e$offending) && !omitting)
        message <- paste0(message, "; na.action = na.omit drops every position where x or y is NA or NaN from both")
    fields <- e[setdiff(names(e), c("error", "message", "index"))]
    stop(structure(class = c(paste0("npgc_error_", e$kind), "npgc_error", "error", "condition"),
                   c(list(message = message, call = NULL, index = at), fields)))
}

## The progress bar: none when progress is FALSE, or NA outside an
## interactive session on a terminal; else a bar from the start (TRUE) or
## once the scan has run for a second (NA).
progress_reporter <- function(progress) {
    if (isFALSE(progress) || (is.na(progress) && !(interactive() && isatty(stdout()))))
        return(NULL)
    after <- if (isTRUE(progress)) 0 else 1
    started <- proc.time()[["elapsed"]]
    bar <- NULL
    update <- function(done, total) {
        if (is.null(bar)) {
            if (proc.time()[["elapsed"]] - started < after) return(invisible())
            bar <<- txtProgressBar(min = 0, max = total, style = 3)
        }
        setTxtProgressBar(bar, done)
        invisible()
    }
    close <- function() if (!is.null(bar)) base::close(bar)
    list(update = update, close = close)
}

## The shortest decimal that reads back as x: 1e-320, not 9.999889e-321.
shortest <- function(x) {
    for (digits in 1:16) {
        text <- format(x, digits = digits)
        if (as.numeric(text) == x) return(text)
    }
    format(x, digits = 17)
}

## Warnings read from the result: a series whose KPSS statistic (as
## tested) is above the library's 1% critical value, which is unlikely to
## be stationary; a direction whose every tested lag has an undefined
## statistic (no two delay vectors close enough) or a statistic of exactly
## 0 (every two of them close).
result_warnings <- function(result) {
    critical <- npgc_constants()$kpss_critical_1_percent
    transform <- attr(result, "options")$transform
    kpss <- attr(result, "kpss")
    for (i in which(!is.na(kpss) & kpss > critical)) {
        figures <- sprintf("KPSS level statistic %s, above %s, its 1%% critical value",
                           format(kpss[[i]], digits = 3), format(critical))
        warning(warningCondition(
            if (identical(transform, "none"))
                sprintf("%s may be non-stationary (%s); if these are prices or other levels, test their changes with transform = \"log-diff\"",
                        attr(result, "data.name")[i], figures)
            else
                sprintf("%s may be non-stationary even after transform = \"%s\" (%s)",
                        attr(result, "data.name")[i], transform, figures),
            class = c("npgc_warning_non_stationary", "npgc_warning")))
    }
    epsilon <- shortest(attr(result, "options")$epsilon)
    tested <- result$lag != 0L
    directions <- unique(result$direction[tested])
    every <- function(holds)
        Filter(function(d) all(holds(result$statistic[tested & result$direction == d])), directions)
    undefined <- every(is.nan)
    zero <- every(function(s) !is.nan(s) & s == 0)
    if (length(undefined))
        warning(warningCondition(
            sprintf("every lag of %s has an undefined statistic (NaN): with epsilon = %s no two delay vectors are close enough; a larger epsilon (or a longer series) is needed",
                    paste(undefined, collapse = " and "), epsilon),
            class = c("npgc_warning_undefined", "npgc_warning")))
    if (length(zero))
        warning(warningCondition(
            sprintf("every lag of %s has a statistic of exactly 0: within epsilon = %s standard deviations the cause's past never changes which delay vectors are close (every two are close when epsilon is too large; a smaller one may be needed)",
                    paste(zero, collapse = " and "), epsilon),
            class = c("npgc_warning_all_zero", "npgc_warning")))
}

npgc_test <- function(x, y, seed = NULL, replicates = 99L, max_lag = 5L, epsilon = 1,
                      restart_probability = 0.05, threads = getOption("npgc.threads", 0L),
                      stop_after = 0L, transform = "none", na.action = na.fail, progress = NA) {
    name_of <- function(expr, default)
        if (is.symbol(expr)) as.character(expr) else default
    labels <- c(name_of(substitute(x), "x"), name_of(substitute(y), "y"))

    check_times(x, y)
    check_series(x, "x")
    check_series(y, "y")
    if (!is.logical(progress) || length(progress) != 1L)
        stop("'progress' must be TRUE, FALSE or NA (automatic)", call. = FALSE)

    ## The options the caller gave, and threads, whose default is R's option
    ## npgc.threads; every other keeps the library's default. A seed left
    ## NULL is drawn from R's generator.
    given <- names(match.call())[-1L]
    known <- c("seed", names(npgc_constants()$defaults))
    chosen <- mget(intersect(known, c(given, "threads")), envir = environment())
    if (is.null(chosen$seed))
        chosen$seed <- floor(runif(1) * 2^32) - 2^31

    ## Missing values: na.fail leaves them to the library's check (whose
    ## error names the position); any other na.action is applied to the two
    ## series side by side, so that they stay aligned.
    series <- list(x, y)
    na.action <- match.fun(na.action)
    omitting <- !identical(na.action, na.fail)
    positions <- NULL
    omitted <- NULL
    if (omitting && length(x) == length(y)) {
        kept <- na.action(data.frame(x = as.vector(x), y = as.vector(y)))
        if (!is.data.frame(kept) || ncol(kept) != 2L)
            stop("'na.action' must return the data frame it is given, with rows left out", call. = FALSE)
        positions <- as.integer(row.names(kept))
        omitted <- attr(kept, "na.action")
        series <- list(kept[[1L]], kept[[2L]])
    }

    reporter <- progress_reporter(progress)
    if (!is.null(reporter)) on.exit(reporter$close(), add = TRUE)
    out <- .Call(npgc_r_scan, series[[1L]], series[[2L]], chosen, reporter$update)
    if (out$error)
        scan_error(out, positions, omitting)

    lag <- out$columns$lag
    direction <- ifelse(lag < 0L, paste(labels[1L], "->", labels[2L]),
                        ifelse(lag > 0L, paste(labels[2L], "->", labels[1L]), ""))
    result <- data.frame(c(out$columns[1L], list(direction = direction), out$columns[-1L]),
                         stringsAsFactors = FALSE)
    attr(result, "seed") <- out$seed
    attr(result, "n") <- length(series[[1L]])
    attr(result, "options") <- out$options
    attr(result, "data.name") <- labels
    attr(result, "kpss") <- c(x = out$kpss[1L], y = out$kpss[2L])
    if (!is.null(omitted)) attr(result, "na.action") <- omitted
    class(result) <- c("npgc_test", "data.frame")
    result_warnings(result)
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
        ## Options beyond the first four (and threads, which changes no
        ## result) are shown when they differ from the library's defaults.
        defaults <- npgc_constants()$defaults
        others <- setdiff(names(opts), c("replicates", "max_lag", "epsilon", "restart_probability", "threads"))
        others <- Filter(function(name) !identical(opts[[name]], defaults[[name]]), others)
        cat(sprintf("n = %d, seed = %s, replicates = %d, max_lag = %d, epsilon = %s, restart_probability = %s%s\n",
                    attr(x, "n"), format(attr(x, "seed"), scientific = FALSE), opts$replicates,
                    opts$max_lag, format(opts$epsilon), format(opts$restart_probability),
                    paste0(sprintf(", %s = %s", others, vapply(opts[others], format, "")), collapse = "")))
        if (isTRUE(opts$stop_after > 0L))
            cat(sprintf("p-values are %d/V where a lag stopped early (replicates_used < %d), else multiples of 1/(V + 1); V = defined_replicates\n\n",
                        opts$stop_after, opts$replicates))
        else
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
