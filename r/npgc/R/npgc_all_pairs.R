## npgc_all_pairs(): every unordered pair of a table's columns as one study
## of the library (src/npgc_r.cpp): which columns become pairs, the check of
## every pair before any work, one scanner for them all, the family, the
## adjusted p-values and the notices are the library's. R reads the table,
## words the errors and raises the notices.

## The adjustments as every front end spells them, and the spellings of
## stats::p.adjust that name the same ones.
all_pairs_adjustments <- c(bh = "bh", holm = "holm", bonferroni = "bonferroni", none = "none",
                           BH = "bh", fdr = "bh")

## The adjustments' full names, for a heading.
all_pairs_adjustment_names <- c(bh = "Benjamini-Hochberg", holm = "Holm", bonferroni = "Bonferroni")

## The adjustment named by adjust, as the library's frame spells it ("bh",
## "holm", "bonferroni"), or NULL for "none".
all_pairs_adjustment <- function(adjust) {
    if (!is.character(adjust) || length(adjust) != 1L || is.na(adjust) ||
        !(adjust %in% base::names(all_pairs_adjustments)))
        stop(sprintf("'adjust' must be one of %s (or p.adjust's %s for \"bh\"); for p.adjust's other methods, adjust the p_value column with stats::p.adjust",
                     paste0('"', c("bh", "holm", "bonferroni", "none"), '"', collapse = ", "),
                     paste0('"', c("BH", "fdr"), '"', collapse = " or ")),
             call. = FALSE)
    spelt <- all_pairs_adjustments[[adjust]]
    if (spelt == "none") NULL else spelt
}

## The columns of a data frame or matrix as a named list of vectors.
all_pairs_table <- function(data) {
    if (is.data.frame(data)) {
        names <- names(data)
        if (anyDuplicated(names))
            stop(sprintf("'data' has more than one column named '%s'", names[anyDuplicated(names)]),
                 call. = FALSE)
        return(list(columns = as.list(data), names = names))
    }
    if (is.matrix(data)) {
        if (!is.numeric(data))
            stop(sprintf("'data' is a matrix of type %s; its columns must hold numbers", typeof(data)),
                 call. = FALSE)
        names <- colnames(data)
        if (is.null(names)) names <- as.character(seq_len(ncol(data)))
        if (anyDuplicated(names))
            stop(sprintf("'data' has more than one column named '%s'", names[anyDuplicated(names)]),
                 call. = FALSE)
        columns <- lapply(seq_len(ncol(data)), function(j) data[, j])
        names(columns) <- names
        return(list(columns = columns, names = names))
    }
    stop(sprintf("'data' must be a data frame or a matrix, not %s",
                 if (is.object(data)) sprintf("an object of class %s", class(data)[1L])
                 else sprintf("of type %s", typeof(data))), call. = FALSE)
}

## The chosen columns' names, in the order given: every column, or those
## named or numbered by columns.
all_pairs_columns <- function(columns, table) {
    names <- table$names
    if (is.null(columns)) {
        chosen <- names
    } else {
        if (is.numeric(columns)) {
            bad <- columns[is.na(columns) | columns != trunc(columns) | columns < 1 | columns > length(names)]
            if (length(bad))
                stop(sprintf("'columns': there is no column %s ('data' has columns 1 to %d)",
                             format(bad[1L]), length(names)), call. = FALSE)
            chosen <- names[columns]
        } else if (is.character(columns)) {
            missing <- setdiff(columns, names)
            if (length(missing) || anyNA(columns))
                stop(sprintf("'columns': 'data' has no column '%s'", c(missing, NA)[1L]), call. = FALSE)
            chosen <- columns
        } else {
            stop("'columns' must be NULL, column names or column numbers", call. = FALSE)
        }
        if (anyDuplicated(chosen))
            stop(sprintf("'columns': column '%s' is named twice", chosen[anyDuplicated(chosen)]),
                 call. = FALSE)
    }
    if (length(chosen) < 2L)
        stop(sprintf("npgc_all_pairs needs two or more columns; it has %s",
                     if (length(chosen)) sprintf("only column '%s'", chosen) else "none"), call. = FALSE)
    chosen
}

## A column as the library's pairs_of_columns takes it: numbers (doubles or
## integers, read in place), or for a column that does not hold numbers its
## first value that is not missing and its row (NA for a column that holds
## no value: the library leaves it out as empty).
all_pairs_column <- function(v) {
    if (is.numeric(v) && !is.factor(v) && typeof(v) %in% c("double", "integer"))
        return(list(values = v, text = NA_character_, row = NA_integer_))
    at <- which(!is.na(v))[1L]
    text <- if (is.na(at)) NA_character_ else as.character(v[at])[1L]
    if (!is.na(text) && nchar(text) > 40L) text <- paste0(substr(text, 1L, 40L), "...")
    list(values = NULL, text = text, row = as.integer(at))
}

## Missing values: na.fail and na.pass leave them to the library's check (an
## error naming the pair and the row); na.omit and na.exclude drop, pair by
## pair, the rows where either column has no value.
all_pairs_drop_missing <- function(na.action) {
    na.action <- match.fun(na.action)
    if (identical(na.action, stats::na.fail) || identical(na.action, stats::na.pass)) return(FALSE)
    if (identical(na.action, stats::na.omit) || identical(na.action, stats::na.exclude)) return(TRUE)
    stop("npgc_all_pairs takes na.action = na.fail (the default), na.pass, na.omit or na.exclude; for another, apply it to 'data' first",
         call. = FALSE)
}

## The columns of condition =, names or numbers, in the order given; each
## must hold numbers.
all_pairs_conditions <- function(condition, table) {
    if (is.null(condition)) return(character())
    names <- table$names
    if (is.numeric(condition)) {
        bad <- condition[is.na(condition) | condition != trunc(condition) | condition < 1 | condition > length(names)]
        if (length(bad))
            stop(sprintf("'condition': there is no column %s ('data' has columns 1 to %d)",
                         format(bad[1L]), length(names)), call. = FALSE)
        given <- names[condition]
    } else if (is.character(condition)) {
        missing <- setdiff(condition, names)
        if (length(missing) || anyNA(condition))
            stop(sprintf("'condition': 'data' has no column '%s'", c(missing, NA)[1L]), call. = FALSE)
        given <- condition
    } else {
        stop("'condition' must be NULL, column names or column numbers", call. = FALSE)
    }
    if (anyDuplicated(given))
        stop(sprintf("'condition': column '%s' is named twice", given[anyDuplicated(given)]), call. = FALSE)
    for (name in given) {
        v <- table$columns[[name]]
        if (!is.numeric(v) || is.factor(v) || !(typeof(v) %in% c("double", "integer")))
            stop(sprintf("'condition': column '%s' does not hold numbers", name), call. = FALSE)
    }
    given
}

npgc_all_pairs <- function(data, columns = NULL, seed = NULL, adjust = "bh", na.action = na.fail,
                           threads = getOption("npgc.threads", 0L), progress = NA, condition = NULL, ...) {
    adjustment <- all_pairs_adjustment(adjust)
    drop_missing <- all_pairs_drop_missing(na.action)
    if (!is.logical(progress) || length(progress) != 1L)
        stop("'progress' must be TRUE, FALSE or NA (automatic)", call. = FALSE)
    table <- all_pairs_table(data)
    conditioning <- all_pairs_conditions(condition, table)
    chosen <- all_pairs_columns(columns, table)
    ## The columns of condition condition every pair and are not paired.
    chosen <- setdiff(chosen, conditioning)
    if (length(conditioning) && length(chosen) < 2L)
        stop(sprintf("npgc_all_pairs needs two or more columns besides those of 'condition'; it has %s",
                     if (length(chosen)) sprintf("only column '%s'", chosen) else "none"), call. = FALSE)

    ## The options given, each as npgc_test takes it; every other keeps the
    ## library's default.
    options <- list(...)
    known <- setdiff(base::names(npgc_constants()$defaults), "threads")
    given <- base::names(options)
    if ("drop_missing" %in% given)
        stop(drop_missing_refused("npgc_all_pairs", "pair by pair the rows where either column (or a condition) is NA or NaN"),
             call. = FALSE)
    if (length(options) && (is.null(given) || !all(nzchar(given)) || !all(given %in% known))) {
        extra <- if (is.null(given) || !all(nzchar(given))) "an unnamed argument"
                 else paste(sprintf("'%s'", setdiff(given, known)), collapse = ", ")
        stop(sprintf("npgc_all_pairs() has no argument %s; see ?npgc_all_pairs for its arguments", extra),
             call. = FALSE)
    }
    ## One seed for the run, drawn as npgc_test draws one; pair k (from 0)
    ## has seed + k, wrapped as the tool wraps it.
    if (is.null(seed)) seed <- floor(runif(1) * 2^32) - 2^31
    options <- c(list(seed = seed, threads = threads), options)

    read <- lapply(table$columns[c(chosen, conditioning)], all_pairs_column)
    reporter <- progress_reporter(progress)
    if (!is.null(reporter)) on.exit(reporter$close(), add = TRUE)
    out <- .Call(npgc_r_all_pairs, c(chosen, conditioning), lapply(read, `[[`, "values"),
                 vapply(read, `[[`, "", "text"), vapply(read, `[[`, 0L, "row"),
                 options, adjustment, drop_missing, reporter$update,
                 length(chosen) + seq_along(conditioning), is.null(columns))
    ## Rows dropped by na.omit are what it asked for, as in R's models: they
    ## are kept with the other notices, in the attribute notices, and not
    ## warned of.
    notice_warnings(Filter(function(n) n$kind != "rows_dropped", out$notices))
    if (out$error) {
        column <- if (isTRUE(out$condition > 0L)) conditioning[out$condition]
                  else if (isTRUE(out$series %in% 1:2)) c(out$first, out$second)[out$series]
        at <- if (is.null(out$row) || is.na(out$row) || is.null(column)) NULL else table$columns[[column]][[out$row]]
        scan_error(out, conditions = conditioning, value = at)
    }
    if (length(out$kept) < 2L)
        stop(sprintf("npgc_all_pairs needs two or more columns of numbers; %s",
                     if (length(out$kept)) sprintf("only column '%s' holds numbers", chosen[out$kept])
                     else "none of them holds numbers"), call. = FALSE)

    result <- list2DF(out$frame)
    attr(result, "seed") <- out$seed
    attr(result, "options") <- out$options
    attr(result, "columns") <- chosen[out$kept]
    attr(result, "conditions") <- conditioning
    attr(result, "adjustment") <- out$adjustment
    attr(result, "family") <- out$family
    attr(result, "notices") <- out$notices
    class(result) <- c("npgc_all_pairs", "data.frame")
    result
}

as.data.frame.npgc_all_pairs <- function(x, row.names = NULL, optional = FALSE, ...) {
    attributes(x) <- attributes(x)[c("names", "row.names")]
    class(x) <- "data.frame"
    if (!is.null(row.names)) row.names(x) <- row.names
    x
}

## Per pair and direction: the smallest p-value (adjusted, where the run has
## an adjustment) and its lag (the first of equal ones), and the
## discoveries, the lags whose p-value is at most alpha.
summary.npgc_all_pairs <- function(object, alpha = 0.05, ...) {
    if (!is.numeric(alpha) || length(alpha) != 1L || is.na(alpha))
        stop("'alpha' must be one number", call. = FALSE)
    adjusted <- "p_adjusted" %in% base::names(object)
    p <- if (adjusted) object$p_adjusted else object$p_value
    tested <- object$lag != 0L
    key <- paste(object$first, object$second, object$direction, sep = "\r")
    groups <- unique(key[tested])
    one <- function(g) {
        rows <- which(tested & key == g)
        values <- p[rows]
        defined <- !is.na(values)
        at <- if (any(defined)) rows[defined][which.min(values[defined])] else NA_integer_
        data.frame(first = object$first[rows[1L]], second = object$second[rows[1L]],
                   direction = object$direction[rows[1L]],
                   smallest = if (is.na(at)) NaN else p[at],
                   lag = if (is.na(at)) NA_integer_ else object$lag[at],
                   discoveries = sum(values[defined] <= alpha),
                   lags_tested = length(rows), stringsAsFactors = FALSE)
    }
    table <- do.call(rbind, c(lapply(groups, one), list(make.row.names = FALSE)))
    if (is.null(table))
        table <- data.frame(first = character(0), second = character(0), direction = character(0),
                            smallest = numeric(0), lag = integer(0), discoveries = integer(0),
                            lags_tested = integer(0))
    base::names(table)[base::names(table) == "smallest"] <- if (adjusted) "smallest_p_adjusted" else "smallest_p_value"
    structure(list(table = table, alpha = alpha, adjustment = attr(object, "adjustment"),
                   family = attr(object, "family"), discoveries = sum(table$discoveries),
                   seed = attr(object, "seed"), options = attr(object, "options"),
                   conditions = attr(object, "conditions"),
                   tested = prefilter_heading(object$prefilter, object$prefilter_lags,
                                              attr(object, "options")$prefilter_lags)),
              class = "summary.npgc_all_pairs")
}

print.summary.npgc_all_pairs <- function(x, digits = max(3L, getOption("digits") - 3L), ...) {
    cat("\n\tNonparametric Granger causality tests of every pair (stationary bootstrap)\n\n")
    opts <- x$options
    if (!is.null(opts))
        cat(sprintf("seed = %s (pair k from 0: seed + k), replicates = %d, max_lag = %d, epsilon = %s, null = %s\n",
                    format(x$seed, scientific = FALSE), opts$replicates, opts$max_lag, format(opts$epsilon),
                    opts$null))
    if (length(x$conditions))
        cat(sprintf("every pair given: %s; condition lags: %s\n", paste(x$conditions, collapse = ", "),
                    if (isTRUE(opts$condition_lags > 0L)) format(opts$condition_lags) else "the lag's"))
    if (!is.null(x$tested))
        cat(sprintf("every pair tested: %s\n", x$tested))
    if (is.null(x$adjustment))
        cat(sprintf("no adjustment: each of the %s tests stands alone; discoveries: p-value <= %s\n\n",
                    format(x$family), format(x$alpha)))
    else
        cat(sprintf("p-values adjusted by %s (%s) over the family of %s tests; discoveries: adjusted p-value <= %s\n\n",
                    all_pairs_adjustment_names[[x$adjustment]], x$adjustment, format(x$family), format(x$alpha)))
    table <- x$table
    shown <- base::names(table)
    shown[shown %in% c("smallest_p_adjusted", "smallest_p_value")] <-
        if (is.null(x$adjustment)) "min p-value" else "min adjusted"
    shown[shown == "lag"] <- "at lag"
    shown[shown == "lags_tested"] <- "of lags"
    base::names(table) <- shown
    print(table, digits = digits, row.names = FALSE, ...)
    cat(sprintf("\n%d discoveries in all\n", x$discoveries))
    invisible(x)
}
