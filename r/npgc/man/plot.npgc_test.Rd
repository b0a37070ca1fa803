\name{plot.npgc_test}
\alias{plot.npgc_test}
\title{Plot a Test's P-Values Against the Lag}
\description{
  Draws each lag's p-value against the lag in base graphics, the two
  directions in two colours, with a dashed line at \code{alpha} and a
  legend naming the directions; a lag with no p-value (\code{nan}) is
  marked with a cross at 0.
}
\usage{
\method{plot}{npgc_test}(x, alpha = 0.05, main = "p-value by lag", xlab = "lag",
     ylab = "p-value", col = c(1L, 2L), legend = "topright", \dots)
}
\arguments{
  \item{x}{a result of \code{\link{npgc_test}}.}
  \item{alpha}{where to draw the dashed line.}
  \item{main, xlab, ylab}{title and axis labels.}
  \item{col}{the colours of the two directions (\code{x -> y}, then
    \code{y -> x}).}
  \item{legend}{where to put the legend, as for
    \code{\link[graphics]{legend}} (\code{"topright"}, \code{"bottomleft"},
    \dots), or \code{FALSE} for none.}
  \item{\dots}{further graphical parameters for \code{\link{plot}}
    (\code{ylim}, \code{lwd}, \code{cex.main}, \code{log}, \dots), which
    take the place of the plot's own.}
}
\value{\code{x}, invisibly.}
\examples{
plot(npgc_test(diff(egg), diff(chicken), seed = 42, threads = 2))
plot(npgc_test(diff(egg), diff(chicken), seed = 42, threads = 2,
               names = c("eggs", "chickens")),
     ylim = c(0, 0.8), col = c("darkblue", "darkred"), legend = "bottomright")
}
