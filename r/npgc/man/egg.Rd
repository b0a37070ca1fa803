\name{egg}
\alias{egg}
\docType{data}
\title{US Egg Production, 1930 to 1983}
\description{
  Yearly US egg production in millions of eggs, 1930 to 1983: the US
  Department of Agriculture figures of Thurman and Fisher (1988), as in the
  data set \code{ChickEgg} of the package \pkg{lmtest}. With
  \code{\link{chicken}} it makes the classic example of a Granger test.
}
\usage{egg}
\format{A yearly time series (\code{ts}) of 54 values from 1930.}
\source{
  Thurman, W. N. and Fisher, M. E. (1988). Chickens, eggs, and causality, or
  which came first? \emph{American Journal of Agricultural Economics},
  \bold{70}(2), 237--238.
}
\examples{
# Levels trend; test the yearly changes.
npgc_test(diff(egg), diff(chicken), seed = 42, threads = 2)
}
\keyword{datasets}
