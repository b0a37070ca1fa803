## npgc_test(): what only R can tell about the series checked here (their
## type, shape and times); the options, the scan (a study of one pair),
## every number, notice and sentence from the library (src/npgc_r.cpp); the
## result as a data frame.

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
## (the two series' names, the place of the value at fault counted from 1
## in the series as given, the argument's name), R's advice appended, the
## error's fields in the condition. The error of a pair of a table's columns
## is prefixed by the pair and names its place by the table's row. value:
## the R value at fault, where the caller has it: R's NA, which the library
## sees as one more NaN, is said to be missing.
scan_error <- function(e, positions = NULL, labels = c("x", "y"), conditions = character(), value = NULL) {
    table <- !is.null(e$row)
    if (table) labels <- c(e$first, e$second)
    any_series <- if (length(conditions)) "any of the series" else "either series"
    any_column <- if (length(conditions)) "either column or a condition" else "either column"
    at <- if (is.na(e$index)) NA_integer_
          else if (table) as.integer(e$row)
          else if (is.null(positions)) as.integer(e$index)
          else positions[e$index]
    wording <- list(first = sprintf("'%s'", labels[1L]), second = sprintf("'%s'", labels[2L]),
                    position = if (is.na(at)) "" else sprintf(if (table) "row %d" else "position %d", at),
                    option = if (nzchar(e$option)) sprintf("'%s'", e$option) else "",
                    conditions = sprintf("condition '%s'", conditions))
    message <- .Call(npgc_r_describe, e, wording)
    if (is.null(message)) message <- e$message
    if (e$kind == "not_finite" && length(value) == 1L && nzchar(wording$position)) {
        ## The value as R spells it: NA is missing, NaN and Inf are held.
        subject <- if (e$condition > 0L) wording$conditions[e$condition]
                   else if (e$series == 2L) wording$second else wording$first
        message <- if (is.na(value) && !is.nan(value)) sprintf("%s is missing (NA) at %s", subject, wording$position)
                   else sprintf("%s holds %s at %s; every value must be a finite number", subject, format(value),
                                wording$position)
    }
    if (e$kind == "not_finite" && is.na(e$offending))
        message <- paste0(message, if (table) sprintf("; na.action = na.omit drops, pair by pair, every row where %s is NA or NaN", any_column)
                                   else if (length(conditions)) "; na.action = na.omit drops every position where any of the series is NA or NaN from all of them"
                                   else "; na.action = na.omit drops every position where either series is NA or NaN from both")
    if (table) message <- sprintf("columns '%s' (x) and '%s' (y): %s", labels[1L], labels[2L], message)
    fields <- e[setdiff(names(e), c("error", "message", "index", "row", "notices"))]
    fields$pair <- as.integer(fields$pair)
    stop(structure(class = c(paste0("npgc_error_", e$kind), "npgc_error", "error", "condition"),
                   c(list(message = message, call = NULL, index = at), fields)))
}

## The value a library error names, from the series as passed to it (x, y,
## then the conditions); NULL where it names none.
value_at <- function(e, series) {
    k <- if (isTRUE(e$condition > 0L)) 2L + e$condition else e$series
    if (is.na(e$index) || !(k %in% seq_along(series)) || e$index > length(series[[k]])) return(NULL)
    series[[k]][[e$index]]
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

## The library's notices as warnings: each its sentence for R's subjects
## (worded by the library in the glue), its figures in the condition, and
## the classes of its kind, npgc_warning_<kind>, after the names some kinds
## had before notices had kinds.
notice_classes <- function(notice)
    c(switch(notice$kind,
             degenerate_epsilon = if (isTRUE(notice$undefined)) "npgc_warning_undefined" else "npgc_warning_all_zero",
             persistent_comovement = "npgc_warning_comovement"),
      paste0("npgc_warning_", notice$kind), "npgc_warning", "warning", "condition")

notice_warnings <- function(notices) {
    for (notice in notices)
        warning(structure(class = notice_classes(notice),
                          c(list(message = notice$message, call = NULL),
                            notice[setdiff(base::names(notice), "message")])))
}

npgc_test <- function(x, ...) UseMethod("npgc_test")

## Python's drop_missing = True and the command line's --drop-missing are
## R's na.action = na.omit: the refusal of the one names the other.
drop_missing_refused <- function(call, drops)
    sprintf("%s() has no argument 'drop_missing': R drops missing values with na.action = na.omit, which drops %s (as drop_missing=True does in Python and --drop-missing on the command line)",
            call, drops)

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

## The conditioning series of condition =, as a named list of vectors: a
## vector (named as the argument is written, else "z"); the columns of a
## matrix or data frame (by their names, else "z1", "z2", ...); or the
## vectors of a list (by its names, else the same).
condition_series <- function(condition, expr) {
    if (is.null(condition)) return(list())
    numbered <- function(count) if (count == 1L) "z" else paste0("z", seq_len(count))
    if (is.data.frame(condition) || is.matrix(condition)) {
        columns <- if (is.data.frame(condition)) as.list(condition)
                   else lapply(seq_len(ncol(condition)), function(j) as.vector(condition[, j]))
        labels <- colnames(condition)
        if (is.null(labels)) labels <- numbered(length(columns))
    } else if (is.list(condition) && !is.object(condition)) {
        columns <- condition
        labels <- base::names(condition)
        if (is.null(labels) || !all(nzchar(labels))) labels <- numbered(length(columns))
    } else {
        columns <- list(condition)
        labels <- if ((is.symbol(expr) || is.call(expr)) && nchar(deparse1(expr)) <= NAME_WIDTH) deparse1(expr)
                  else "z"
    }
    if (!length(columns))
        stop("'condition' holds no series; give NULL for none", call. = FALSE)
    if (anyNA(labels) || anyDuplicated(labels))
        stop(sprintf("'condition': two conditioning series are named '%s'; give them different names",
                     labels[anyDuplicated(labels)]), call. = FALSE)
    for (j in seq_along(columns)) check_series(columns[[j]], labels[j])
    base::names(columns) <- labels
    columns
}

npgc_test.default <- function(x, y, seed = NULL, replicates = 99L, max_lag = 5L, epsilon = 1,
                              restart_probability = 0.05, threads = getOption("npgc.threads", 0L),
                              stop_after = 0L, transform = "none", null = "source", na.action = na.fail,
                              progress = NA, names = NULL, condition = NULL, condition_lags = 0L,
                              prefilter = "none", prefilter_lags = 0L, random_source = "lcg15", ...) {
    if (...length()) {
        extra <- base::names(list(...))
        if ("drop_missing" %in% extra)
            stop(drop_missing_refused("npgc_test", "every position where either series (or a condition) is NA or NaN, from all of them"),
                 call. = FALSE)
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
    conditions <- condition_series(condition, substitute(condition))
    for (j in seq_along(conditions))
        check_times(x, conditions[[j]], c(labels[1L], base::names(conditions)[j]))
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
    series <- c(list(x, y), conditions)
    na.action <- match.fun(na.action)
    omitting <- !identical(na.action, na.fail)
    positions <- NULL
    omitted <- NULL
    if (omitting && all(lengths(series) == length(x))) {
        together <- lapply(series, as.vector)
        base::names(together) <- c("x", "y", if (length(conditions)) paste0("z", seq_along(conditions)))
        kept <- na.action(as.data.frame(together))
        if (!is.data.frame(kept) || ncol(kept) != length(series))
            stop("'na.action' must return the data frame it is given, with rows left out", call. = FALSE)
        positions <- as.integer(row.names(kept))
        omitted <- attr(kept, "na.action")
        series <- as.list(kept)
    }
    given_conditions <- series[-(1:2)]
    base::names(given_conditions) <- base::names(conditions)

    reporter <- progress_reporter(progress)
    if (!is.null(reporter)) on.exit(reporter$close(), add = TRUE)
    out <- .Call(npgc_r_scan, series[[1L]], series[[2L]], chosen, reporter$update, labels,
                 if (length(conditions)) given_conditions else list())
    if (out$error)
        scan_error(out, positions, labels, base::names(conditions), value_at(out, series))

    ## The columns of every front end's rows (the pair, the settings that
    ## decide its numbers, each lag's figures), as the glue names them.
    result <- list2DF(out$frame)
    figures <- out$results[[1L]]
    attr(result, "seed") <- out$seed
    attr(result, "n") <- length(series[[1L]])
    attr(result, "options") <- out$options
    attr(result, "data.name") <- labels
    attr(result, "kpss") <- c(x = figures$kpss[1L], y = figures$kpss[2L])
    attr(result, "autocorrelation") <- c(x = figures$autocorrelation[1L], y = figures$autocorrelation[2L])
    attr(result, "correlation") <- figures$correlation
    attr(result, "tested_length") <- figures$tested_length
    attr(result, "prefilter_condition") <- figures$prefilter_condition
    attr(result, "conditions") <- if (length(conditions)) base::names(conditions) else character()
    if (!is.null(omitted)) attr(result, "na.action") <- omitted
    class(result) <- c("npgc_test", "data.frame")
    notice_warnings(out$notices)
    result
}

## npgc_test(y ~ x, data): as lmtest::grangertest(y ~ x), x is tested as
## the cause of y at the negative lags; the same scan as npgc_test(x, y),
## the variables' names as the series' names. y ~ x | z1 + z2 tests it
## given the conditioning series after the bar (condition =, by their
## names). The series are taken as they are (na.pass), so that na.action
## and the positions an error names are those of the two-series form.
npgc_test.formula <- function(x, data = parent.frame(), ..., names = NULL) {
    formula <- x
    one_each <- "the formula must name one series on each side, y ~ x (x tested as the cause of y), with any conditioning series after a bar, y ~ x | z1 + z2"
    if (length(formula) != 3L)
        stop(sprintf("%s; %s has no left side", one_each, deparse1(formula)), call. = FALSE)
    if (...length() && "condition" %in% base::names(list(...)))
        stop("give the conditioning series of a formula after its bar, y ~ x | z, not as 'condition'",
             call. = FALSE)
    rhs <- formula[[3L]]
    given <- character()
    if (is.call(rhs) && identical(rhs[[1L]], as.name("|"))) {
        given <- all.vars(rhs[[3L]])
        if (!length(given))
            stop(sprintf("%s; %s names no conditioning series after its bar", one_each, deparse1(formula)),
                 call. = FALSE)
        rhs <- rhs[[2L]]
    }
    left <- all.vars(formula[[2L]])
    right <- all.vars(rhs)
    if (length(left) != 1L || length(right) != 1L)
        stop(sprintf("%s; %s names %d on the left and %d on the right", one_each, deparse1(formula),
                     length(left), length(right)), call. = FALSE)
    ## The frame of y ~ x + z1 + z2: one column each.
    whole <- formula
    whole[[3L]] <- if (length(given)) call("+", rhs, formula[[3L]][[3L]]) else rhs
    frame <- stats::model.frame(whole, data = data, na.action = stats::na.pass)
    if (ncol(frame) != 2L + length(given) || any(vapply(frame, function(v) !is.null(dim(v)), TRUE)))
        stop(sprintf("%s; %s gives %d columns", one_each, deparse1(formula),
                     sum(vapply(frame, function(v) max(1L, NCOL(v)), 1L))), call. = FALSE)
    if (is.null(names))
        names <- base::names(frame)[c(2L, 1L)]
    condition <- if (length(given)) as.list(frame[-(1:2)]) else NULL
    npgc_test.default(frame[[2L]], frame[[1L]], ..., names = names, condition = condition)
}

format_lines <- function(x, ...) UseMethod("format_lines")

format_lines.npgc_test <- function(x, ...) {
    .Call(npgc_r_lines, as.integer(x$lag), as.numeric(x$p_value), as.numeric(x$statistic),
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
    given <- attr(x, "conditions")
    if (length(given))
        cat(sprintf("given: %s; condition lags: %s\n", paste(given, collapse = ", "),
                    if (isTRUE(opts$condition_lags > 0L)) format(opts$condition_lags) else "the lag's"))
    tested <- prefilter_heading(x$prefilter, x$prefilter_lags, opts$prefilter_lags)
    if (!is.null(tested))
        cat(sprintf("tested: %s, %d values\n", tested, x$tested_length[1L]))
    if (!is.null(opts)) {
        ## Options beyond the first four and the null (and threads, which
        ## changes no result) are shown when they differ from the library's
        ## defaults.
        defaults <- npgc_constants()$defaults
        others <- setdiff(names(opts), c("replicates", "max_lag", "epsilon", "restart_probability", "threads",
                                         "null", "condition_lags"))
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
    ## The pair and its settings are the heading's; the table shows the
    ## lags.
    table <- as.data.frame(x)
    print(table[-seq_len(settings_columns(table))], digits = digits, row.names = FALSE, ...)
    invisible(x)
}

## How a heading names the series tested after the VAR prefilter: "VAR(2)
## residuals (lags by BIC)", or "(lags given)" where prefilter_lags was
## given; the orders of several pairs as "VAR(1-3)" where they differ. NULL
## without a prefilter.
prefilter_heading <- function(prefilter, lags, given) {
    if (!length(prefilter) || !any(prefilter == "var")) return(NULL)
    orders <- sort(unique(lags[prefilter == "var"]))
    order <- if (length(orders) == 1L) format(orders) else sprintf("%d-%d", orders[1L], orders[length(orders)])
    sprintf("VAR(%s) residuals (%s)", order, if (isTRUE(given > 0L)) "lags given" else "lags by BIC")
}

## The columns every row of a result repeats, the pair and its settings:
## those before lag.
settings_columns <- function(frame) match("lag", base::names(frame)) - 1L

## Per direction: the smallest p-value and its lag (the first of equal
## ones), and how many lags have a p-value below alpha; with the settings.
summary.npgc_test <- function(object, alpha = 0.05, ...) {
    if (!is.numeric(alpha) || length(alpha) != 1L || is.na(alpha))
        stop("'alpha' must be one number", call. = FALSE)
    tested <- object$lag != 0L
    directions <- unique(object$direction[tested])
    one <- function(d) {
        rows <- tested & object$direction == d
        p <- object$p_value[rows]
        lags <- object$lag[rows]
        defined <- !is.nan(p) & !is.na(p)
        at <- if (any(defined)) which(defined)[which.min(p[defined])] else NA_integer_
        data.frame(direction = d,
                   smallest_p_value = if (is.na(at)) NaN else p[at],
                   lag = if (is.na(at)) NA_integer_ else lags[at],
                   lags_below_alpha = sum(p[defined] < alpha),
                   lags_tested = length(p), stringsAsFactors = FALSE)
    }
    table <- do.call(rbind, lapply(directions, one))
    opts <- attr(object, "options")
    settings <- c(opts[intersect(c("replicates", "max_lag", "epsilon", "transform", "stop_after", "null",
                                   if (identical(opts$prefilter, "var")) "prefilter"),
                                 base::names(opts))],
                  list(seed = attr(object, "seed")))
    structure(list(table = table, settings = settings, alpha = alpha,
                   data.name = attr(object, "data.name"), n = attr(object, "n"),
                   conditions = attr(object, "conditions"),
                   condition_lags = if (is.null(opts$condition_lags)) 0L else opts$condition_lags,
                   tested = prefilter_heading(object$prefilter, object$prefilter_lags, opts$prefilter_lags),
                   tested_length = object$tested_length[1L]),
              class = "summary.npgc_test")
}

print.summary.npgc_test <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
    cat("\n\tNonparametric Granger causality test (stationary bootstrap)\n\n")
    if (!is.null(x$data.name))
        cat(sprintf("data: %s and %s, n = %d\n", x$data.name[1L], x$data.name[2L], x$n))
    if (length(x$conditions))
        cat(sprintf("given: %s; condition lags: %s\n", paste(x$conditions, collapse = ", "),
                    if (isTRUE(x$condition_lags > 0L)) format(x$condition_lags) else "the lag's"))
    if (!is.null(x$tested))
        cat(sprintf("tested: %s, %d values\n", x$tested, x$tested_length))
    s <- x$settings
    cat(paste(sprintf("%s = %s", base::names(s),
                      vapply(s, function(v) format(v, scientific = FALSE), "")), collapse = ", "), "\n\n", sep = "")
    table <- x$table
    base::names(table)[base::names(table) == "lags_below_alpha"] <- sprintf("lags p < %s", format(x$alpha))
    base::names(table)[base::names(table) == "smallest_p_value"] <- "min p-value"
    base::names(table)[base::names(table) == "lag"] <- "at lag"
    base::names(table)[base::names(table) == "lags_tested"] <- "of lags"
    print(table, digits = digits, row.names = FALSE, ...)
    cat("\nEach lag is a separate test; there is no correction for multiple testing.\n")
    invisible(x)
}

plot.npgc_test <- function(x, alpha = 0.05, main = "p-value by lag", xlab = "lag",
                           ylab = "p-value", col = c(1L, 2L), legend = "topright", ...) {
    lag <- x$lag
    p <- x$p_value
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
