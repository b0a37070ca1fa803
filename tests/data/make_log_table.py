#!/usr/bin/env python3
"""Writes log_table.txt, the known answers of portable_log (src/stats/logarithm.cpp).

Each line holds three doubles as the 16 hex digits of their bits, then x in decimal:
  x  log(x) correctly rounded (from mpmath at 320 bits)  portable_log(x)
The third column repeats portable_log's operations in Python, whose floats are IEEE
doubles with each operation correctly rounded, so every target must give those bits.

Rerun from the source tree (Debian: apt-get install python3-mpmath):
  python3 tests/data/make_log_table.py > tests/data/log_table.txt
The inputs come from a fixed seed: the output is the same on every run.
"""
import math
import random
import struct

import mpmath

mpmath.mp.prec = 320


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def double(b):
    return struct.unpack("<d", struct.pack("<Q", b))[0]


def correctly_rounded_log(x):
    y = mpmath.log(mpmath.mpf(x))
    r = float(y)  # round to nearest
    # The neighbours of r are no nearer to the true value.
    for neighbour in (math.nextafter(r, -math.inf), math.nextafter(r, math.inf)):
        if abs(mpmath.mpf(neighbour) - y) < abs(mpmath.mpf(r) - y):
            raise SystemExit("rounding of log(%r) is off" % x)
    return r


# portable_log, operation by operation.
LN2_HI = float.fromhex("0x1.62e42feep-1")
LN2_LO = float.fromhex("0x1.a39ef35793c76p-33")
COEFFICIENT = [2.0 / (2 * j + 1) for j in range(1, 11)]


def portable_log(x):
    b = bits(x)
    k = 0
    if b & 0x7FF0000000000000 == 0:
        b = bits(x * float.fromhex("0x1p54"))
        k = -54
    k += (b >> 52) - 1023
    fraction = b & 0x000FFFFFFFFFFFFF
    if fraction >= 0x6A09E667F3BCD:
        m = double(fraction | 0x3FE0000000000000)
        k += 1
    else:
        m = double(fraction | 0x3FF0000000000000)
    f = m - 1.0
    s = f / (2.0 + f)
    z = s * s
    r = COEFFICIENT[-1]
    for c in reversed(COEFFICIENT[:-1]):
        r = c + z * r
    r = z * r
    half_square = 0.5 * f * f
    dk = float(k)
    return dk * LN2_HI - ((half_square - (s * (half_square + r) + dk * LN2_LO)) - f)


def inputs():
    rng = random.Random(20261225)
    xs = [1.0, 2.0, 0.5, 3.0, 10.0, 0.1, float(mpmath.e), 1e-300, 1e300]
    one = bits(1.0)
    xs += [double(one + d) for d in range(1, 9)] + [double(one - d) for d in range(1, 9)]
    xs += [1.0 + 2.0 ** -e for e in (20, 26, 30, 40)] + [1.0 - 2.0 ** -e for e in (20, 26, 30, 40)]
    xs += [1.0 + rng.uniform(-0.1, 0.1) for _ in range(200)]
    xs += [2.0 ** e for e in range(-1074, 1024, 7)] + [2.0 ** 1023, 2.0 ** -1022, 2.0 ** -1074]
    for e in range(-1020, 1024, 61):  # neighbours of powers of two
        p = bits(2.0 ** e)
        xs += [double(p - 1), double(p + 1)]
    # The edges of the reduction: the significand near sqrt(2) and sqrt(1/2).
    for e in (-3, 0, 1, 500):
        edge = bits(2.0 ** e * float.fromhex("0x1.6a09e667f3bcdp+0"))
        xs += [double(edge + d) for d in range(-3, 4)]
    xs += [double(b) for b in (1, 2, 3, 0x000FFFFFFFFFFFFF, 0x0008000000000000, 0x0000000100000000)]
    xs += [double(rng.randrange(1, 0x0010000000000000)) for _ in range(100)]  # subnormals
    xs += [double(0x7FEFFFFFFFFFFFFF), double(0x7FEFFFFFFFFFFFFE), 1.7e308]
    # A random spread: every exponent equally likely, then values in [1/1024, 1024].
    xs += [double(rng.randrange(0x0010000000000000, 0x7FF0000000000000)) for _ in range(2000)]
    xs += [2.0 ** rng.uniform(-10, 10) for _ in range(1000)]
    seen = set()
    for x in xs:
        if bits(x) not in seen:
            seen.add(bits(x))
            yield x


def main():
    print("# x, log(x) correctly rounded, portable_log(x): the bits as 16 hex digits; then x.")
    print("# Written by tests/data/make_log_table.py; do not edit.")
    for x in inputs():
        print("%016x %016x %016x %r" % (bits(x), bits(correctly_rounded_log(x)), bits(portable_log(x)), x))


if __name__ == "__main__":
    main()
