## npgc_all_pairs(): every unordered pair of a table's columns, one
## npgc_test() per pair with seeds base + k, the p-values adjusted with
## stats::p.adjust over every tested lag of the run.

## The adjustments, as R's p.adjust names them.
all_pairs_adjustments <- c("BH", "holm", "bonferroni", "none")

## The columns of a data frame or matrix as a named list of vectors, and the
## names of those left out (a data frame's columns that are not numbers).
all_pairs_table <- function(data) {
    if (is.data.frame(data)) {
        names <- names(data)
        if (anyDuplicated(names))
            stop(sprintf("'data' has more than one column named '%s'", names[anyDuplicated(names)]),
                 call. = FALSE)
        numeric <- vapply(data, function(v) is.numeric(v) && !is.factor(v), logical(1))
        return(list(columns = as.list(data), names = names, numeric = names[numeric]))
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
        return(list(columns = columns, names = names, numeric = names))
    }
    stop(sprintf("'data' must be a data frame or a matrix, not %s",
                 if (is.object(data)) sprintf("an object of class %s", class(data)[1L])
                 else sprintf("of type %s", typeof(data))), call. = FALSE)
}

## The chosen columns' names, in the order given: names or column numbers.
all_pairs_columns <- function(columns, table) {
    names <- table$names
    if (is.null(columns)) {
        chosen <- table$numeric
        left_out <- setdiff(names, chosen)
        if (length(left_out))
            warning(warningCondition(
                sprintf("npgc_all_pairs leaves out the columns that do not hold numbers: %s",
                        paste0("'", left_out, "' (", vapply(table$columns[left_out], function(v) class(v)[1L],
                                                            character(1)), ")", collapse = ", ")),
                class = "npgc_warning", call = NULL))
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
        not_numbers <- setdiff(chosen, table$numeric)
        if (length(not_numbers))
            stop(sprintf("'columns': column '%s' does not hold numbers", not_numbers[1L]), call. = FALSE)
    }
    if (length(chosen) < 2L)
        stop(sprintf("npgc_all_pairs needs two or more numeric columns; it has %s",
                     if (length(chosen)) sprintf("only column '%s'", chosen) else "none"), call. = FALSE)
    chosen
}

## Warns when a lone discovery among `family` tests could not pass at 0.05
## under any adjustment: its least p-value, 1/(replicates + 1), exceeds
## 0.05/family.
all_pairs_replicates_warning <- function(replicates, family, adjust) {
    if (adjust == "none" || family == 0 || !is.numeric(replicates) || length(replicates) != 1L ||
        is.na(replicates))
        return(invisible())
    if (replicates + 1 >= 20 * family) return(invisible())
    needed <- 20 * family - 1
    most <- npgc_constants()$replicates_max
    if (is.null(most)) most <- 32767L  # REPLICATES_MAX of the library's header
    head <- sprintf("with %s replicates no p-value is below 1/%s, so among the %d tests of this run (every lag of every pair, both directions) a lone discovery cannot pass at 0.05 whatever the adjustment",
                    format(replicates), format(replicates + 1), family)
    advice <- if (needed <= most)
                  sprintf("; it would need replicates = %d or more (20 x %d - 1), which stop_after (e.g. stop_after = 10) makes affordable: a lag stops as soon as it is plainly not significant",
                          needed, family)
              else
                  sprintf("; it would need %d replicates (20 x %d - 1), more than the %d a scan can run: test a smaller family (fewer columns or a smaller max_lag)",
                          needed, family, most)
    warning(warningCondition(paste0(head, advice), class = "npgc_warning", call = NULL))
}

## An option's default: the library's where the package reads them, else
## npgc_test's formal argument.
all_pairs_default <- function(name) {
    defaults <- npgc_constants()$defaults
    if (!is.null(defaults[[name]])) defaults[[name]] else eval(formals(npgc_test.default)[[name]])
}

## An error of one pair's scan, signalled again with the pair's columns named.
all_pairs_error <- function(e, k, first, second) {
    e$message <- sprintf("columns '%s' (x) and '%s' (y): %s", first, second, conditionMessage(e))
    e$pair <- k
    e$first <- first
    e$second <- second
    e$call <- NULL
    stop(e)
}

npgc_all_pairs <- function(data, columns = NULL, seed = NULL, adjust = "BH", na.action = na.fail, ...) {
    if (!is.character(adjust) || length(adjust) != 1L || !(adjust %in% all_pairs_adjustments))
        stop(sprintf("'adjust' must be one of %s", paste0('"', all_pairs_adjustments, '"', collapse = ", ")),
             call. = FALSE)
    table <- all_pairs_table(data)
    chosen <- all_pairs_columns(columns, table)
    pairs <- utils::combn(length(chosen), 2L)
    options <- list(...)
    if (is.null(options$progress)) options$progress <- FALSE
    max_lag <- if (is.null(options$max_lag)) all_pairs_default("max_lag") else options$max_lag
    replicates <- if (is.null(options$replicates)) all_pairs_default("replicates") else options$replicates
    if (is.numeric(max_lag) && length(max_lag) == 1L && !is.na(max_lag))
        all_pairs_replicates_warning(replicates, ncol(pairs) * 2 * max_lag, adjust)

    ## One seed for the run, drawn as npgc_test draws one; the first pair's
    ## scan checks it and records it wrapped, the base of the others'.
    if (is.null(seed)) seed <- floor(runif(1) * 2^32) - 2^31
    frames <- vector("list", ncol(pairs))
    for (k in seq_len(ncol(pairs))) {
        first <- chosen[pairs[1L, k]]
        second <- chosen[pairs[2L, k]]
        pair_seed <- if (k == 1L) seed else base_seed + (k - 1)
        result <- tryCatch(
            do.call(npgc_test, c(list(table$columns[[first]], table$columns[[second]], seed = pair_seed,
                                      na.action = na.action, names = c(first, second)), options)),
            npgc_error = function(e) {
                if (identical(e$kind, "bad_option")) stop(e)  # not the pair's fault
                all_pairs_error(e, k, first, second)
            })
        ## npgc_test's frame names the pair (first, second, n, seed) and
        ## its directions by the columns' names.
        frames[[k]] <- as.data.frame(result)
        if (k == 1L) base_seed <- attr(result, "seed")
    }
    out <- do.call(rbind, frames)
    tested <- out$lag != 0L
    adjusted <- rep(NA_real_, nrow(out))
    adjusted[tested] <- stats::p.adjust(out$p.value[tested], method = adjust)
    at <- match("p.value", names(out))
    out <- data.frame(out[seq_len(at)], p.adjusted = adjusted, out[-seq_len(at)],
                      stringsAsFactors = FALSE, check.names = FALSE)
    row.names(out) <- NULL
    out
}
