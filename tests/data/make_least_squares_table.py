#!/usr/bin/env python3
"""Writes least_squares_table.txt, the known answers of the VAR prefilter's least squares
(src/stats/var_fit.h), solved by mpmath at 400 bits.

Two kinds of entries, every double written as the 16 hex digits of its bits:

  system ROWS Q K KAPPA       a design X (ROWS x Q, row-major) with K responses Y
  x ...                       (ROWS x K): X has the 2-norm condition number KAPPA (as
  y ...                       rounded to doubles, from mpmath's singular values), and
  beta ...                    beta (Q x K, coefficient i of response j at j * Q + i) is
                              the exact least squares of the doubles X and Y, rounded.

  var N K M                   K series of N values (series j at j * N + t); for each
  series ...                  order p = 1..M the Schwarz criterion on rows t = M..N-1
  bic ...                     (M values), and the residuals of the VAR(p) with a constant
  residuals P ...             fitted on rows t = p..N-1 (K x (N - p), series by series),
                              all from the series as they are, without centring.

Rerun from the source tree (Debian: apt-get install python3-mpmath):
  python3 tests/data/make_least_squares_table.py > tests/data/least_squares_table.txt
The inputs come from a fixed seed: the output is the same on every run.
"""
import random
import struct

import mpmath

mpmath.mp.prec = 400


def bits(x):
    return "%016x" % struct.unpack("<Q", struct.pack("<d", float(x)))[0]


def orthonormal(rng, rows, cols):
    a = mpmath.matrix(rows, cols)
    for i in range(rows):
        for j in range(cols):
            a[i, j] = rng.gauss(0.0, 1.0)
    q, _ = mpmath.qr(a, mode="skinny")
    return q


def least_squares(x, y):
    """The exact least squares of the matrices x and y through the normal equations,
    at 400 bits (kappa^2 <= 1e12 costs some 40 of them)."""
    xt = x.T
    return mpmath.lu_solve(xt * x, xt * y) if y.cols == 1 else solve_columns(xt * x, xt * y)


def solve_columns(a, b):
    out = mpmath.matrix(a.rows, b.cols)
    for j in range(b.cols):
        col = mpmath.lu_solve(a, b[:, j])
        for i in range(a.rows):
            out[i, j] = col[i]
    return out


def condition(x):
    s = mpmath.svd_r(x, compute_uv=False)
    values = [abs(s[i]) for i in range(len(s))]
    return max(values) / min(values)


def system(rng, rows, q, k, kappa):
    u = orthonormal(rng, rows, q)
    v = orthonormal(rng, q, q)
    sigma = mpmath.diag([mpmath.power(kappa, -mpmath.mpf(i) / (q - 1)) for i in range(q)])
    exact = u * sigma * v.T
    x = mpmath.matrix(rows, q)
    for i in range(rows):
        for j in range(q):
            x[i, j] = float(exact[i, j])
    truth = mpmath.matrix(q, k)
    for i in range(q):
        for j in range(k):
            truth[i, j] = rng.uniform(-2.0, 2.0)
    fitted = x * truth
    y = mpmath.matrix(rows, k)
    for i in range(rows):
        for j in range(k):
            # A residual of a tenth of the fit's scale: the kappa^2 term of the error.
            y[i, j] = float(fitted[i, j] + 0.1 * rng.gauss(0.0, 1.0))
    beta = least_squares(x, y)
    print("system %d %d %d %s" % (rows, q, k, bits(condition(x))))
    print("x " + " ".join(bits(x[i, j]) for i in range(rows) for j in range(q)))
    print("y " + " ".join(bits(y[i, j]) for i in range(rows) for j in range(k)))
    print("beta " + " ".join(bits(beta[i, j]) for j in range(k) for i in range(q)))


def var_design(series, n, k, p, t0):
    rows = n - t0
    x = mpmath.matrix(rows, k * p + 1)
    y = mpmath.matrix(rows, k)
    for r, t in enumerate(range(t0, n)):
        x[r, 0] = 1
        for lag in range(1, p + 1):
            for j in range(k):
                x[r, 1 + (lag - 1) * k + j] = series[j][t - lag]
        for j in range(k):
            y[r, j] = series[j][t]
    return x, y


def var_entry(rng, n, k, m, coefficients):
    # A VAR of known coefficients (a list of k x k matrices, one per lag) with
    # Gaussian shocks, rounded to doubles as it goes, after a burn-in of 100.
    burn = 100
    values = [[0.0] * (n + burn) for _ in range(k)]
    for t in range(n + burn):
        for j in range(k):
            v = 0.3 + rng.gauss(0.0, 1.0)
            for lag, a in enumerate(coefficients, start=1):
                if t - lag >= 0:
                    v += sum(a[j][i] * values[i][t - lag] for i in range(k))
            values[j][t] = float(v)
    series = [[mpmath.mpf(v) for v in s[burn:]] for s in values]
    print("var %d %d %d" % (n, k, m))
    print("series " + " ".join(bits(v) for s in series for v in s))
    bic = []
    for p in range(1, m + 1):
        x, y = var_design(series, n, k, p, m)
        e = y - x * least_squares(x, y)
        rows = n - m
        sigma = (e.T * e) / rows
        bic.append(mpmath.log(mpmath.det(sigma)) + p * k * k * mpmath.log(rows) / rows)
    print("bic " + " ".join(bits(b) for b in bic))
    for p in range(1, m + 1):
        x, y = var_design(series, n, k, p, p)
        e = y - x * least_squares(x, y)
        print("residuals %d " % p + " ".join(bits(e[r, j]) for j in range(k) for r in range(n - p)))


def main():
    rng = random.Random(20270105)
    print("# The known answers of the VAR prefilter's least squares: "
          "tests/data/make_least_squares_table.py")
    for rows, q, k in ((30, 3, 1), (80, 5, 2), (150, 9, 3)):
        for kappa in (1, 10, 100, 1e3, 1e4, 1e5, 1e6):
            system(rng, rows, q, k, mpmath.mpf(kappa))
    var_entry(rng, 120, 2, 4, [[[0.5, 0.3], [0.0, 0.4]], [[-0.3, 0.0], [0.2, 0.25]]])
    var_entry(rng, 90, 3, 3, [[[0.4, 0.0, 0.2], [0.1, 0.3, 0.0], [0.0, -0.2, 0.5]]])


main()
