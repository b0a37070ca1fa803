\name{summary.npgc_all_pairs}
\alias{summary.npgc_all_pairs}
\alias{print.summary.npgc_all_pairs}
\title{Sum Up Every Pair: Each Direction's Smallest Adjusted P-Value}
\description{
  For each pair and direction of an \code{\link{npgc_all_pairs}} result:
  the smallest adjusted p-value and the lag it is at, and the discoveries
  at a level \code{alpha}, the lags whose adjusted p-value is at most
  \code{alpha}.
}
\usage{
\method{summary}{npgc_all_pairs}(object, alpha = 0.05, \dots)

\method{print}{summary.npgc_all_pairs}(x, digits = max(3L, getOption("digits") - 3L), \dots)
}
\arguments{
  \item{object}{a result of \code{\link{npgc_all_pairs}}.}
  \item{alpha}{the level: a lag whose adjusted p-value is at most
    \code{alpha} is a discovery.}
  \item{x}{a result of \code{summary.npgc_all_pairs}.}
  \item{digits}{digits to print.}
  \item{\dots}{not used by \code{summary}; passed on to
    \code{print.data.frame} by \code{print}.}
}
\value{
  An object of class \code{summary.npgc_all_pairs}, a list of
  \item{table}{a data frame with one row per pair and direction (for each
    pair \code{first -> second}, then the reverse) and the columns
    \code{first}, \code{second}, \code{direction};
    \code{smallest_p_adjusted} and \code{lag}, the smallest adjusted
    p-value and its lag (the first of equal ones; \code{NaN} and \code{NA}
    when no lag has a p-value); \code{discoveries}, the lags whose adjusted
    p-value is at most \code{alpha}; and \code{lags_tested}. A run with
    \code{adjust = "none"} has \code{smallest_p_value} instead, from the
    p-values as they are.}
  \item{alpha, adjustment, family}{\code{alpha}, the run's adjustment
    (\code{NULL} for none) and the tests in its family.}
  \item{discoveries}{the discoveries of every pair together.}
  \item{seed, options}{the run's seed and options.}
  \item{conditions}{the columns that conditioned every pair
    (\code{character(0)} for none); the printed heading names them.}
  \item{tested}{under \code{prefilter = "var"}, the series every pair
    tested (\code{"VAR(2) residuals (lags by BIC)"}, its orders as
    \code{"VAR(1-2)"} where the pairs' differ), else \code{NULL}; the
    printed heading names it.}
}
\details{
  The adjusted p-values hold the guarantee of the adjustment over the whole
  family, every tested lag of every pair: the discoveries of all rows
  together are what Benjamini and Hochberg's procedure (or Holm's,
  Bonferroni's) finds at level \code{alpha}.
}
\seealso{\code{\link{npgc_all_pairs}}, \code{\link{summary.npgc_test}}.}
\examples{
d <- data.frame(egg = diff(egg), chicken = diff(chicken),
                noise = sin(seq_len(length(egg) - 1)))
summary(npgc_all_pairs(d, seed = 1, replicates = 239, max_lag = 2, threads = 2), alpha = 0.1)
}
