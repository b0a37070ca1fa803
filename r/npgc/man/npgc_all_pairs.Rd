\name{npgc_all_pairs}
\alias{npgc_all_pairs}
\title{Every Pair of a Table's Columns in One Run}
\description{
  Runs \code{\link{npgc_test}} on every unordered pair of the chosen columns
  of a data frame or matrix and returns one data frame, a row per pair and
  lag, with the p-values adjusted for multiple testing over every tested
  lag of the run.
}
\usage{
npgc_all_pairs(data, columns = NULL, seed = NULL, adjust = "BH",
               na.action = na.fail, \dots)
}
\arguments{
  \item{data}{a data frame or a numeric matrix, a column a series. A matrix's
    columns are named \code{"1"}, \code{"2"}, \ldots when it has no column
    names. A data frame's columns that are not numbers (character, factor,
    logical, dates) are left out with a warning of class
    \code{npgc_warning}.}
  \item{columns}{\code{NULL} for every column, or two or more column names
    or numbers; pairs follow the order given.}
  \item{seed}{\code{NULL}, to draw one seed for the run from R's random
    number generator as \code{npgc_test} draws one (so
    \code{\link{set.seed}} makes a run repeatable), or a whole number. Pair
    \eqn{k} (from 0) is scanned with the seed plus \eqn{k}, taken modulo
    \eqn{2^{32}} as \code{npgc_test} takes a seed, so that any pair can be
    repeated alone with \code{npgc_test(data$a, data$b, seed = S)}.}
  \item{adjust}{the adjustment, \code{"BH"} (Benjamini and Hochberg's false
    discovery rate, the default), \code{"holm"}, \code{"bonferroni"} or
    \code{"none"}, made by \code{\link[stats]{p.adjust}}.}
  \item{na.action}{as for \code{npgc_test}, applied pair by pair:
    \code{na.omit} drops the positions where either column of the pair is
    \code{NA}.}
  \item{\dots}{options of \code{npgc_test} (\code{replicates},
    \code{max_lag}, \code{epsilon}, \code{restart_probability},
    \code{threads}, \code{stop_after}, \code{transform}, \code{null},
    \code{progress}, which is \code{FALSE} unless given). Each pair's
    warnings (a column that may not be stationary, two persistent columns
    that move together under the default null, lags without a null under
    \code{null = "residual"}) name its columns.}
}
\details{
  The pairs of the columns \eqn{1, 2, \ldots} come in the order (1, 2),
  (1, 3), \ldots, (2, 3), \ldots. The family of tests that \code{adjust}
  covers is every tested lag of the run: both directions of every pair, lag
  0 (which has no test) left out; a \code{NaN} p-value stays \code{NA} and
  is not counted. The adjustment's guarantee is over these lag-level tests:
  one link may be found at several lags.

  A lone discovery among \eqn{m} tests can pass at level 0.05 only if
  \eqn{1/(replicates + 1) \le 0.05/m}{1/(replicates + 1) <= 0.05/m}, that
  is \eqn{replicates \ge 20m - 1}{replicates >= 20m - 1}; when the options
  fall short a warning of class \code{npgc_warning} says how many
  replicates it would take.

  An error of one pair's scan is signalled as \code{npgc_test} signals it
  (classes \code{npgc_error_KIND} and \code{npgc_error}), its message
  prefixed with the pair's columns, and the condition also carries
  \code{pair} (the pair's number, from 1), \code{first} and \code{second}.
}
\value{
  A data frame with a row per pair and lag and the columns
  \item{first, second}{the pair's columns: \code{first} is \code{x} of
    \code{npgc_test}, \code{second} is \code{y}.}
  \item{n}{the values scanned, after \code{na.action}.}
  \item{seed}{the pair's seed (a double).}
  \item{null}{the null of every pair, \code{"source"} or \code{"residual"}.}
  \item{lag, statistic, p.value, defined_replicates}{as \code{npgc_test}
    gives them.}
  \item{direction}{\code{"A -> B"} (does column A help predict B) at
    negative lags, \code{"B -> A"} at positive ones, empty at lag 0.}
  \item{p.adjusted}{the adjusted p-value; \code{NA} at lag 0.}
  and any further column of \code{npgc_test}'s result.
}
\seealso{
  \code{\link{npgc_test}}, \code{\link[stats]{p.adjust}}.
}
\examples{
d <- data.frame(egg = diff(egg), chicken = diff(chicken),
                noise = sin(seq_len(length(egg) - 1)))
r <- npgc_all_pairs(d, seed = 1, replicates = 239, max_lag = 2, threads = 2)
r[r$lag != 0, c("direction", "lag", "p.value", "p.adjusted")]
}
\keyword{htest}
\keyword{ts}
