"""The Python module against the library it calls, measured in one run:

- a call's cost at n = 500 (defaults, one thread and automatic): npgc.scan against
  npgc::scan on the same pair, the median of many calls on each side, taken
  in alternating rounds so that both see the same machine;
- a study of many pairs: npgc.Scanner.scan_many against one npgc::scanner's
  scan_many over the same 200 pairs at n = 500 (and 100 at n = 2000).

It first checks that the module's p-values and statistics are the
library's, bit for bit, and refuses to time otherwise. Build with
-DNPGC_PYTHON=ON, then:

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [build] [--quick]
"""

import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time
import warnings

import numpy as np


def make_pairs(count, n, seed=2026):
    rng = np.random.default_rng(seed)
    pairs = []
    for _ in range(count):
        x = rng.standard_normal(n).cumsum() * 0.1 + rng.standard_normal(n)
        y = 0.4 * np.roll(x, 1) + rng.standard_normal(n)
        pairs.append((x, y))
    return pairs


def write_pairs(path, pairs):
    with open(path, "wb") as f:
        for x, y in pairs:
            f.write(np.ascontiguousarray(x, dtype="=f8").tobytes())
            f.write(np.ascontiguousarray(y, dtype="=f8").tobytes())


def library(timing, *args):
    done = subprocess.run([timing, *map(str, args)], capture_output=True, text=True, check=True)
    return done.stdout


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    quick = "--quick" in sys.argv
    build = pathlib.Path(args[0] if args else "build").resolve()
    timing = build / "python" / "npgc_python_library_timing"
    sys.path.insert(0, str(build / "python"))
    import npgc

    # The pairs drift, as many series of a study do: the warnings that say
    # so (npgc.StationarityWarning) are not what is timed here.
    warnings.simplefilter("ignore", npgc.NpgcWarning)
    cores = len(os.sched_getaffinity(0))
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="npgc-python-bench-"))
    print(f"npgc {npgc.__version__}: the Python module against the library, on {cores} CPUs")

    one = make_pairs(1, 500)
    write_pairs(scratch / "one.bin", one)
    rows = [line.split() for line in library(timing, "check", scratch / "one.bin", 500).splitlines()]
    r = npgc.scan(one[0][0], one[0][1], 0)
    p = np.array([float.fromhex(row[1]) for row in rows])
    s = np.array([float.fromhex(row[2]) for row in rows])
    if p.tobytes() != r.p_values.tobytes() or s.tobytes() != r.statistics.tobytes():
        sys.exit("python_bench: the module's figures differ from the library's: no timings")
    print("check: the module's p-values and statistics are the library's, bit for bit\n")

    rounds, calls = (3, 20) if quick else (7, 60)
    print("one call at n = 500 (defaults): median of %d rounds' medians of %d calls, and the least call" % (rounds, calls))
    print(f"  {'threads':>9} {'library':>11} {'Python':>11} {'Python/library':>15} {'least: library':>15} {'Python':>10} {'ratio':>7}")
    for threads in (1, 0):
        python_medians, library_medians, python_least, library_least = [], [], [], []
        for _ in range(rounds):
            median, least = library(timing, "scan", scratch / "one.bin", 500, calls, threads).split()
            library_medians.append(float(median))
            library_least.append(float(least))
            times = []
            for _ in range(calls):
                start = time.perf_counter()
                npgc.scan(one[0][0], one[0][1], 0, threads=threads)
                times.append(time.perf_counter() - start)
            python_medians.append(statistics.median(times))
            python_least.append(min(times))
        lib, py = statistics.median(library_medians), statistics.median(python_medians)
        lib_least, py_least = min(library_least), min(python_least)
        name = "automatic" if threads == 0 else str(threads)
        print(f"  {name:>9} {lib * 1e3:>8.3f} ms {py * 1e3:>8.3f} ms {py / lib:>15.3f} "
              f"{lib_least * 1e3:>12.3f} ms {py_least * 1e3:>7.3f} ms {py_least / lib_least:>7.3f}")
    print()

    print("many pairs (defaults, seeds 0, 1, ...): pairs per second, best of %d" % (2 if quick else 3))
    print(f"  {'n':>6} {'pairs':>6} {'library':>10} {'Python':>10} {'Python/library':>15}")
    for n, count in ((500, 40 if quick else 200), (2000, 20 if quick else 100)):
        pairs = make_pairs(count, n, seed=n)
        write_pairs(scratch / "many.bin", pairs)
        inputs = [(x, y, k) for k, (x, y) in enumerate(pairs)]
        lib_best, py_best = float("inf"), float("inf")
        with npgc.Scanner() as scanner:
            for _ in range(2 if quick else 3):
                seconds, threads = library(timing, "many", scratch / "many.bin", n).split()
                lib_best = min(lib_best, float(seconds))
                start = time.perf_counter()
                scanner.scan_many(inputs)
                py_best = min(py_best, time.perf_counter() - start)
        print(f"  {n:>6} {count:>6} {count / lib_best:>10.1f} {count / py_best:>10.1f} {lib_best / py_best:>15.3f}")
    print(f"  (a scanner of {threads} threads on each side)")
    for f in scratch.iterdir():
        f.unlink()
    scratch.rmdir()


if __name__ == "__main__":
    main()
