\name{plot.npgc_test}
\alias{plot.npgc_test}
\title{Plot a Test's P-Values Against the Lag}
\description{
  Draws each lag's p-value against the lag in base graphics, the two
  directions in two colours, with a dashed line at \code{alpha}; a lag with
  no p-value (\code{nan}) is marked with a cross at 0.
}
\usage{
\method{plot}{npgc_test}(x, alpha = 0.05, main = "p-value by lag", xlab = "lag",
     ylab = "p-value", \dots)
}
\arguments{
  \item{x}{a result of \code{\link{npgc_test}}.}
  \item{alpha}{where to draw the dashed line.}
  \item{main, xlab, ylab}{title and axis labels.}
  \item{\dots}{further graphical parameters for \code{\link{plot}}.}
}
\value{\code{x}, invisibly.}
\examples{
plot(npgc_test(diff(egg), diff(chicken), seed = 42, threads = 2))
}
