\name{summary.npgc_test}
\alias{summary.npgc_test}
\alias{print.summary.npgc_test}
\title{Sum Up a Test: Each Direction's Smallest P-Value}
\description{
  For each direction of a \code{\link{npgc_test}} result: the smallest
  p-value and the lag it is at, and how many lags have a p-value below
  \code{alpha}; with the settings of the scan.
}
\usage{
\method{summary}{npgc_test}(object, alpha = 0.05, \dots)

\method{print}{summary.npgc_test}(x, digits = max(3L, getOption("digits") - 3L), \dots)
}
\arguments{
  \item{object}{a result of \code{\link{npgc_test}}.}
  \item{alpha}{the level the lags' p-values are counted below.}
  \item{x}{a result of \code{summary.npgc_test}.}
  \item{digits}{digits to print.}
  \item{\dots}{not used by \code{summary}; passed on to
    \code{print.data.frame} by \code{print}.}
}
\value{
  An object of class \code{summary.npgc_test}, a list of
  \item{table}{a data frame with one row per direction (\code{x -> y}
    first) and the columns \code{direction}; \code{smallest_p_value} and
    \code{lag}, the smallest p-value and its lag (the first of equal ones;
    \code{NaN} and \code{NA} when no lag has a p-value);
    \code{lags_below_alpha}, the lags with a p-value below \code{alpha};
    and \code{lags_tested}.}
  \item{settings}{a list of \code{replicates}, \code{max_lag},
    \code{epsilon}, \code{transform}, \code{stop_after}, \code{null},
    \code{prefilter} (under the prefilter only) and \code{seed}.}
  \item{alpha, data.name, n}{\code{alpha}, the two series' names and the
    length tested.}
  \item{conditions, condition_lags}{the conditioning series' names
    (\code{character(0)} for none) and \code{condition_lags}; the printed
    heading names them.}
  \item{tested, tested_length}{under \code{prefilter = "var"}, the series
    tested (\code{"VAR(2) residuals (lags by BIC)"}, or \code{"lags
    given"}), else \code{NULL}; and their length. The printed heading
    names them.}
}
\details{
  The lags are separate tests, with no correction for multiple testing: the
  smallest of five p-values is below 0.05 more often than one in twenty
  times when no lag has an effect.
}
\seealso{\code{\link{npgc_test}}, \code{\link{plot.npgc_test}}.}
\examples{
summary(npgc_test(diff(egg), diff(chicken), seed = 42, threads = 2))
}
