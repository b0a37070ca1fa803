\name{chicken}
\alias{chicken}
\docType{data}
\title{US Chicken Population, 1930 to 1983}
\description{
  The yearly US chicken population on December 1, excluding commercial
  broilers, 1930 to 1983: the US Department of Agriculture figures of
  Thurman and Fisher (1988), as in the data set \code{ChickEgg} of the
  package \pkg{lmtest}. See \code{\link{egg}}.
}
\usage{chicken}
\format{A yearly time series (\code{ts}) of 54 values from 1930.}
\source{
  Thurman, W. N. and Fisher, M. E. (1988). Chickens, eggs, and causality, or
  which came first? \emph{American Journal of Agricultural Economics},
  \bold{70}(2), 237--238.
}
\examples{
npgc_test(diff(chicken), diff(egg), seed = 1, threads = 2)
}
\keyword{datasets}
