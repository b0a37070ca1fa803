#!/usr/bin/env python3
"""Writes kpss_table.txt, known answers of the KPSS statistic (src/stats/kpss.h).

One case a line: its name, n, the bandwidth l, the statistic in exact arithmetic
(mpmath at 2000 bits) rounded to a double, the statistic computed in kpss.h's fixed
order with Python's floats (IEEE doubles, each operation rounded: the bits every
target must give), then the n values. Doubles are the 16 hex digits of their bits.

Rerun from the source tree (Debian: apt-get install python3-mpmath):
  python3 tests/data/make_kpss_table.py > tests/data/kpss_table.txt
The series come from a fixed seed: the output is the same on every run.
"""
import math
import random
import struct

import mpmath

mpmath.mp.prec = 2000


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def bandwidth(n):
    l = 1
    while 100 * (l + 1) ** 4 <= 256 * n:
        l += 1
    return l


def exact_kpss(x):
    n = len(x)
    l = bandwidth(n)
    v = [mpmath.mpf(a) for a in x]
    mean = mpmath.fsum(v) / n
    e = [a - mean for a in v]
    partial, top = mpmath.mpf(0), mpmath.mpf(0)
    for a in e:
        partial += a
        top += partial * partial
    s2 = mpmath.fsum(a * a for a in e) / n
    for s in range(1, l + 1):
        w = 1 - mpmath.mpf(s) / (l + 1)
        s2 += 2 * w * mpmath.fsum(e[t] * e[t - s] for t in range(s, n)) / n
    return float(top / (n * n * s2))


def fixed_order_kpss(x):
    """kpss_level_statistic's operations, in its order."""
    n = len(x)
    largest = max(abs(a) for a in x)
    exponent = math.frexp(largest)[1] - 1 if largest > 0 else 0  # ilogb
    exponent = min(max(exponent, -1023), 1023)
    scale = math.ldexp(1.0, -exponent)
    total = 0.0
    for a in x:
        total = total + a * scale
    dn = float(n)
    mean = total / dn
    d = [a * scale - mean for a in x]
    residue = 0.0
    for a in d:
        residue = residue + a
    correction = residue / dn
    e = [a - correction for a in d]
    partial = top = g0 = 0.0
    for a in e:
        partial = partial + a
        top = top + partial * partial
        g0 = g0 + a * a
    l = bandwidth(n)
    g = 0.0
    for s in range(1, l + 1):
        gs = 0.0
        for t in range(s, n):
            gs = gs + e[t] * e[t - s]
        w = 1.0 - float(s) / float(l + 1)
        g = g + w * gs
    s2 = g0 / dn + (2.0 * g) / dn
    return top / ((dn * dn) * s2)


def cases():
    rng = random.Random(1992)

    def noise(n):
        return [rng.gauss(0.0, 1.0) for _ in range(n)]

    def walk(n):
        x, level = [], 0.0
        for e in noise(n):
            level = level + e
            x.append(level)
        return x

    def ar1(n, phi):
        x, level = [], 0.0
        for e in noise(n):
            level = phi * level + e
            x.append(level)
        return x

    yield "white-noise", noise(200)
    yield "random-walk", walk(500)
    yield "ar1-0.9", ar1(300, 0.9)
    for n in (2, 6, 7, 31, 32, 99, 100):  # each side of the bandwidth's steps
        yield "short-noise", noise(n)
    yield "random-walk-l8", walk(1600)  # 100 * 8^4 = 256 * 1600
    yield "walk-times-1e150", [1e150 * a for a in walk(500)]  # the plain sums would overflow
    yield "noise-times-1e-150", [1e-150 * a for a in noise(100)]
    yield "level-1e6", [1e6 + a for a in noise(150)]


def main():
    print("# name n l kpss-exact kpss-fixed-order values...: doubles as the 16 hex digits of their bits.")
    print("# Written by tests/data/make_kpss_table.py; do not edit.")
    for name, x in cases():
        fields = [name, str(len(x)), str(bandwidth(len(x))), "%016x" % bits(exact_kpss(x)),
                  "%016x" % bits(fixed_order_kpss(x))]
        print(" ".join(fields + ["%016x" % bits(a) for a in x]))


if __name__ == "__main__":
    main()
