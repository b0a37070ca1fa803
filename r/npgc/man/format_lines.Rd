\name{format_lines}
\alias{format_lines}
\alias{format_lines.npgc_test}
\title{The Command-Line Tool's Lines of a Test}
\description{
  The lines the \samp{npgc} tool prints for each lag, such as
  \code{"l=-5 p-value = 0.210000"} and \code{"l=0 p-value = nan"}: the
  library's own formatting, with six decimals, which no locale changes.
  With default options and the same series and seed they equal the tool's
  lines byte for byte.
}
\usage{
format_lines(x, ...)

\method{format_lines}{npgc_test}(x, ...)
}
\arguments{
  \item{x}{a result of \code{\link{npgc_test}}.}
  \item{\dots}{not used.}
}
\value{A character vector, one line per lag, without newlines.}
\examples{
r <- npgc_test(egg, chicken, seed = 42, threads = 2)
writeLines(format_lines(r))
}
