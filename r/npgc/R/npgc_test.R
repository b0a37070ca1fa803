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
check_times <- function(x, y, labels = c("x", "y")) {
    if (stats::is.ts(x) && stats::is.ts(y) &&
        any(abs(tsp(x) - tsp(y)) > getOption("ts.eps", 1e-05)))
        stop(sprintf("'%s' and '%s' are time series over different times (start, end, frequency: %s and %s); pairing them by position would misalign them, so align them first with ts.intersect(%s, %s)",
                     labels[1L], labels[2L],
                     paste(format(tsp(x)), collapse = ", "), paste(format(tsp(y)), collapse = ", "),
                     labels[1L], labels[2L]),
             call. = FALSE)
    if (inherits(x, "zoo") && inherits(y, "zoo")) {
        ## zoo is not a dependency: its series come with it loaded, and
        ## time() then gives their times; else the index they hold is
        ## compared.
        same <- if (isNamespaceLoaded("zoo")) identical(stats::time(x), stats::time(y))
                else identical(attr(x, "index"), attr(y, "index"))
        if (!same)
            stop(sprintf("'%s' and '%s' are zoo series over different times; pairing them by position would misalign them, so align them first: merge(%s, %s) pairs them by time, and na.omit() of that keeps the times both have",
                         labels[1L], labels[2L], labels[1L], labels[2L]),
                 call. = FALSE)
    }
}

## A library error as one stop(): the library's sentence for R's subjects
## (the two series' names, position P counted from 1 in the series as
## given, the argument's name), R's advice appended, the error's fields in
## the condition.
scan_error <- function(e, positions, labels = c("x", "y")) {
    at <- if (is.na(e$index)) NA_integer_
          else if (is.null(positions)) as.integer(e$index)
          else positions[e$index]
    wording <- list(first = sprintf("'%s'", labels[1L]), second = sprintf("'%s'", labels[2L]),
                    position = if (is.na(at)) "" else sprintf("position %d", at),
                    option = if (nzchar(e$option)) sprintf("'%s'", e$option) else "")
    message <- .Call(npgc_r_describe, e, wording)
    if (is.null(message)) message <- e$message
    if (e$kind == "not_finite" && is.na(e$offending))
        message <- paste0(message, "; na.action = na.omit drops every position where either series is NA or NaN from both")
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

## The library's rule for the default null's warning (persistent series that
## move together at the same time), for the figures of a result.
source_null_may_mislead <- function(autocorrelation_x, autocorrelation_y, correlation, n)
    .Call(npgc_r_source_null_may_mislead, as.numeric(autocorrelation_x), as.numeric(autocorrelation_y),
          as.numeric(correlation), as.numeric(n))

## The lags of a vector in words: "lag 3", "lags -2 and 2", "lags -2, -1 and 2".
lags_words <- function(lags) {
    if (length(lags) == 1L) return(sprintf("lag %d", lags))
    sprintf("lags %s and %d", paste(lags[-length(lags)], collapse = ", "), lags[length(lags)])
}

## The warnings of the null: under the default null, two series that the
## library's rule flags (persistent, moving together at the same time);
## under the residual null, the lags without a null, named together.
null_warnings <- function(result, has_null) {
    labels <- attr(result, "data.name")
    pair <- sprintf("%s and %s", labels[1L], labels[2L])
    figures <- attr(result, "autocorrelation")
    if (identical(attr(result, "options")$null, "source") &&
        isTRUE(source_null_may_mislead(figures[[1L]], figures[[2L]], attr(result, "correlation"),
                                       attr(result, "tested_length"))))
        warning(warningCondition(
            sprintf("%s are persistent and move together at the same time (autocorrelations %.2f and %.2f, same-time correlation %.2f); the default null may find causality that is not there: give null = \"residual\"",
                    pair, figures[[1L]], figures[[2L]], attr(result, "correlation")),
            class = c("npgc_warning_comovement", "npgc_warning")))
    lags <- result$lag[!has_null & result$lag != 0L]
    if (length(lags))
        warning(warningCondition(
            sprintf("at %s of %s the residual null's regression on the target had no fit, so %s no p-value",
                    lags_words(lags), pair, if (length(lags) == 1L) "the lag has" else "these lags have"),
            class = c("npgc_warning_no_null", "npgc_warning")))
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

npgc_test <- function(x, ...) UseMethod("npgc_test")

## The two series' names: names = c(first, second) when given, else the
## arguments as written (egg, d$egg, diff(egg)) when they are a name or a
## call of at most NAME_WIDTH characters, else "x" and "y" (do.call() gives
## the values themselves).
NAME_WIDTH <- 60L
series_names <- function(names, x_expr, y_expr) {
    written <- function(expr, otherwise) {
        if (!is.symbol(expr) && !is.call(expr)) return(otherwise)
        text <- deparse1(expr)
        if (nchar(text) > NAME_WIDTH) otherwise else text
    }
    if (is.null(names))
        return(c(written(x_expr, "x"), written(y_expr, "y")))
    if (!is.character(names) || length(names) != 2L || anyNA(names) || !all(nzchar(names)))
        stop("'names' must be two non-empty strings, the names of x and of y", call. = FALSE)
    as.vector(names)
}

npgc_test.default <- function(x, y, seed = NULL, replicates = 99L, max_lag = 5L, epsilon = 1,
                              restart_probability = 0.05, threads = getOption("npgc.threads", 0L),
                              stop_after = 0L, transform = "none", null = "source", na.action = na.fail,
                              progress = NA, names = NULL, ...) {
    if (...length()) {
        extra <- base::names(list(...))
        extra <- if (is.null(extra) || !all(nzchar(extra))) "an unnamed argument"
                 else paste(sprintf("'%s'", extra), collapse = ", ")
        stop(sprintf("npgc_test() has no argument %s; see ?npgc_test for its arguments", extra),
             call. = FALSE)
    }
    if (missing(y))
        stop("'y' is missing: give two series, npgc_test(x, y), or a formula, npgc_test(y ~ x, data)",
             call. = FALSE)
    labels <- series_names(names, substitute(x), substitute(y))

    check_times(x, y, labels)
    check_series(x, labels[1L])
    check_series(y, labels[2L])
    if (!is.logical(progress) || length(progress) != 1L)
        stop("'progress' must be TRUE, FALSE or NA (automatic)", call. = FALSE)

    ## The options the caller gave, and threads, whose default is R's option
    ## npgc.threads; every other keeps the library's default. A seed left
    ## NULL is drawn from R's generator.
    given <- base::names(match.call())[-1L]
    known <- c("seed", base::names(npgc_constants()$defaults))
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
        scan_error(out, positions, labels)

    lag <- out$columns$lag
    rows <- length(lag)
    n <- length(series[[1L]])
    direction <- ifelse(lag < 0L, paste(labels[1L], "->", labels[2L]),
                        ifelse(lag > 0L, paste(labels[2L], "->", labels[1L]), ""))
    ## The columns in the order of the command line's csv and Python's
    ## frame: the pair, its length, seed and null, then each lag's figures.
    result <- data.frame(c(list(first = rep(labels[1L], rows), second = rep(labels[2L], rows),
                                n = rep(as.integer(n), rows), seed = rep(out$seed, rows),
                                null = rep(out$null, rows)),
                           out$columns[1L], list(direction = direction), out$columns[-1L]),
                         stringsAsFactors = FALSE)
    attr(result, "seed") <- out$seed
    attr(result, "n") <- n
    attr(result, "options") <- out$options
    attr(result, "data.name") <- labels
    attr(result, "kpss") <- c(x = out$kpss[1L], y = out$kpss[2L])
    attr(result, "autocorrelation") <- c(x = out$autocorrelation[1L], y = out$autocorrelation[2L])
    attr(result, "correlation") <- out$correlation
    attr(result, "tested_length") <- out$tested_length
    if (!is.null(omitted)) attr(result, "na.action") <- omitted
    class(result) <- c("npgc_test", "data.frame")
    result_warnings(result)
    null_warnings(result, out$has_null)
    result
}

## npgc_test(y ~ x, data): as lmtest::grangertest(y ~ x), x is tested as
## the cause of y at the negative lags; the same scan as npgc_test(x, y),
## the variables' names as the series' names. The series are taken as they
## are (na.pass), so that na.action and the positions an error names are
## those of the two-series form.
npgc_test.formula <- function(x, data = parent.frame(), ..., names = NULL) {
    formula <- x
    one_each <- "the formula must name one series on each side, y ~ x (x tested as the cause of y)"
    if (length(formula) != 3L)
        stop(sprintf("%s; %s has no left side", one_each, deparse1(formula)), call. = FALSE)
    left <- all.vars(formula[[2L]])
    right <- all.vars(formula[[3L]])
    if (length(left) != 1L || length(right) != 1L)
        stop(sprintf("%s; %s names %d on the left and %d on the right", one_each, deparse1(formula),
                     length(left), length(right)), call. = FALSE)
    frame <- stats::model.frame(formula, data = data, na.action = stats::na.pass)
    if (ncol(frame) != 2L || !is.null(dim(frame[[1L]])) || !is.null(dim(frame[[2L]])))
        stop(sprintf("%s; %s gives %d columns", one_each, deparse1(formula),
                     sum(vapply(frame, function(v) max(1L, NCOL(v)), 1L))), call. = FALSE)
    if (is.null(names))
        names <- base::names(frame)[c(2L, 1L)]
    npgc_test.default(frame[[2L]], frame[[1L]], ..., names = names)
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
    labels <- attr(x, "data.name")
    if (!is.null(labels))
        cat(sprintf("data: %s and %s\n", labels[1L], labels[2L]))
    if (!is.null(opts)) {
        ## Options beyond the first four and the null (and threads, which
        ## changes no result) are shown when they differ from the library's
        ## defaults.
        defaults <- npgc_constants()$defaults
        others <- setdiff(names(opts), c("replicates", "max_lag", "epsilon", "restart_probability", "threads",
                                         "null"))
        others <- Filter(function(name) !identical(opts[[name]], defaults[[name]]), others)
        cat(sprintf("n = %d, seed = %s, replicates = %d, max_lag = %d, epsilon = %s, restart_probability = %s, null = %s%s\n",
                    attr(x, "n"), format(attr(x, "seed"), scientific = FALSE), opts$replicates,
                    opts$max_lag, format(opts$epsilon), format(opts$restart_probability),
                    if (is.null(opts$null)) "source" else opts$null,
                    paste0(sprintf(", %s = %s", others, vapply(opts[others], format, "")), collapse = "")))
        if (isTRUE(opts$stop_after > 0L))
            cat(sprintf("p-values are %d/V where a lag stopped early (replicates_used < %d), else multiples of 1/(V + 1); V = defined_replicates\n\n",
                        opts$stop_after, opts$replicates))
        else
            cat(sprintf("p-values are multiples of 1/(V + 1), V = defined_replicates <= %d\n\n",
                        opts$replicates))
    }
    ## The pair, its length and seed are the heading's; the table shows the
    ## lags.
    table <- as.data.frame(x)
    print(table[setdiff(base::names(table), IDENTITY_COLUMNS)], digits = digits, row.names = FALSE, ...)
    invisible(x)
}

## The columns every row of a result repeats.
IDENTITY_COLUMNS <- c("first", "second", "n", "seed", "null")

## Per direction: the smallest p-value and its lag (the first of equal
## ones), and how many lags have a p-value below alpha; with the settings.
summary.npgc_test <- function(object, alpha = 0.05, ...) {
    if (!is.numeric(alpha) || length(alpha) != 1L || is.na(alpha))
        stop("'alpha' must be one number", call. = FALSE)
    tested <- object$lag != 0L
    directions <- unique(object$direction[tested])
    one <- function(d) {
        rows <- tested & object$direction == d
        p <- object$p.value[rows]
        lags <- object$lag[rows]
        defined <- !is.nan(p) & !is.na(p)
        at <- if (any(defined)) which(defined)[which.min(p[defined])] else NA_integer_
        data.frame(direction = d,
                   smallest_p.value = if (is.na(at)) NaN else p[at],
                   lag = if (is.na(at)) NA_integer_ else lags[at],
                   lags_below_alpha = sum(p[defined] < alpha),
                   lags_tested = length(p), stringsAsFactors = FALSE)
    }
    table <- do.call(rbind, lapply(directions, one))
    opts <- attr(object, "options")
    settings <- c(opts[intersect(c("replicates", "max_lag", "epsilon", "transform", "stop_after", "null"),
                                 base::names(opts))],
                  list(seed = attr(object, "seed")))
    structure(list(table = table, settings = settings, alpha = alpha,
                   data.name = attr(object, "data.name"), n = attr(object, "n")),
              class = "summary.npgc_test")
}

print.summary.npgc_test <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
    cat("\n\tNonparametric Granger causality test (stationary bootstrap)\n\n")
    if (!is.null(x$data.name))
        cat(sprintf("data: %s and %s, n = %d\n", x$data.name[1L], x$data.name[2L], x$n))
    s <- x$settings
    cat(paste(sprintf("%s = %s", base::names(s),
                      vapply(s, function(v) format(v, scientific = FALSE), "")), collapse = ", "), "\n\n", sep = "")
    table <- x$table
    base::names(table)[base::names(table) == "lags_below_alpha"] <- sprintf("lags p < %s", format(x$alpha))
    base::names(table)[base::names(table) == "smallest_p.value"] <- "min p-value"
    base::names(table)[base::names(table) == "lag"] <- "at lag"
    base::names(table)[base::names(table) == "lags_tested"] <- "of lags"
    print(table, digits = digits, row.names = FALSE, ...)
    cat("\nEach lag is a separate test; there is no correction for multiple testing.\n")
    invisible(x)
}

plot.npgc_test <- function(x, alpha = 0.05, main = "p-value by lag", xlab = "lag",
                           ylab = "p-value", col = c(1L, 2L), legend = "topright", ...) {
    lag <- x$lag
    p <- x$p.value
    tested <- lag != 0L
    missing <- tested & is.na(p)
    col <- rep_len(col, 2L)
    colours <- ifelse(lag < 0L, 1L, 2L)
    colours <- col[colours]
    ## The defaults, then every graphical parameter given (ylim, lwd, cex,
    ## ...) in their place.
    args <- utils::modifyList(list(x = lag[tested], y = ifelse(missing, NA, p)[tested], ylim = c(0, 1),
                                   xlim = range(lag), type = "h", col = colours[tested], lwd = 2,
                                   main = main, xlab = xlab, ylab = ylab, xaxt = "n"),
                              list(...))
    do.call(plot, args)
    points(lag[tested], ifelse(missing, NA, p)[tested], col = colours[tested], pch = 19)
    axis(1, at = lag)
    abline(h = alpha, lty = 2)
    if (any(missing)) {
        points(lag[missing], rep(0, sum(missing)), pch = 4, col = colours[missing], cex = 1.5)
        text(lag[missing], rep(0, sum(missing)), "nan", pos = 3, cex = 0.8)
    }
    if (!is.null(legend) && !isFALSE(legend))
        graphics::legend(legend, legend = legend_labels(x, alpha), col = c(col, 1L),
                         lty = c(1L, 1L, 2L), bty = "n")
    invisible(x)
}

## The plot's legend: the two directions and the line at alpha.
legend_labels <- function(x, alpha)
    c(x$direction[x$lag < 0L][1L], x$direction[x$lag > 0L][1L], sprintf("p = %g", alpha))
