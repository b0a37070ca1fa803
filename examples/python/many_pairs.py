"""A study of many pairs: every unordered pair of a panel of series tested
once (one scan tests both directions), the p-values of all tests corrected
together with Benjamini-Hochberg, written to CSV.

    python3 many_pairs.py --out pairs.csv                 # one machine: npgc.Scanner
    python3 many_pairs.py --out pairs.csv --dask          # a dask LocalCluster here
    python3 many_pairs.py --out pairs.csv --dask tcp://scheduler:8786   # a cluster

The panel is made here: --series series of --length values, where series k
is driven by series k - 1 one step back for every third k (so the study has
true causes to find), the rest independent. Each pair's seed is fixed by its
place in the list, so both ways write the same file, byte for byte.

On one machine, npgc.Scanner.scan_many keeps every CPU busy with whole pairs
side by side and pays no cost per task. With --dask the pairs go to the
workers of a dask.distributed cluster, one scan per task on one thread
(threads=1; each worker runs one task per thread it has), which pays when
the pairs are more than one machine can do in the time you have.
"""

import argparse
import csv
import math
import sys

import numpy as np

import npgc


def make_panel(series, length, seed):
    rng = np.random.default_rng(seed)
    panel = np.empty((series, length))
    panel[0] = rng.standard_normal(length)
    for k in range(1, series):
        noise = rng.standard_normal(length)
        if k % 3 == 1:
            driver = np.roll(panel[k - 1], 1)
            driver[0] = 0.0
            panel[k] = 0.6 * driver + 0.3 * driver**2 + noise
        else:
            panel[k] = noise
    return panel


def pairs_of(series, seed):
    """(i, j, seed) for every unordered pair i < j; seeds fixed by place."""
    out = []
    for i in range(series):
        for j in range(i + 1, series):
            out.append((i, j, (seed + 7919 * len(out)) % (1 << 31)))
    return out


def rows_of(pairs, results):
    """One row per test: the pair's two directions at every non-zero lag."""
    rows = []
    for (i, j, seed), r in zip(pairs, results):
        for lag, s, p, v in zip(r.lags, r.statistics, r.p_values, r.defined_replicates):
            if lag == 0:
                continue
            cause, effect = (i, j) if lag < 0 else (j, i)  # negative lags: does x help predict y
            rows.append([f"s{cause}", f"s{effect}", abs(int(lag)), float(s), float(p), int(v), seed])
    return rows


def number(value):
    return "nan" if math.isnan(value) else repr(value)


def write_csv(path, rows, q, level):
    with open(path, "w", newline="") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(["cause", "effect", "lag", "statistic", "p_value", "defined_replicates", "seed",
                      "q_value", "rejected"])
        for row, qv in zip(rows, q):
            cause, effect, lag, s, p, v, seed = row
            out.writerow([cause, effect, lag, number(s), number(p), v, seed, number(qv),
                          int(not math.isnan(qv) and qv <= level)])


def scan_pair(x, y, seed, options):
    """One dask task: one pair on one thread."""
    return npgc.scan(x, y, seed, threads=1, **options)


def run_on_dask(address, workers, panel, pairs, options):
    from dask.distributed import Client, LocalCluster

    cluster = None
    if address is None:
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        address = cluster
    with Client(address) as client:
        rows = client.scatter([panel[k] for k in range(len(panel))], broadcast=True)
        futures = [client.submit(scan_pair, rows[i], rows[j], seed, options, pure=False)
                   for i, j, seed in pairs]
        results = client.gather(futures)
    if cluster is not None:
        cluster.close()
    return results


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--series", type=int, default=12, help="series in the panel (default 12)")
    parser.add_argument("--length", type=int, default=500, help="values per series (default 500)")
    parser.add_argument("--seed", type=int, default=2026, help="seed of the panel and the pairs")
    parser.add_argument("--replicates", type=int, default=999, help="bootstrap replicates per lag")
    parser.add_argument("--max-lag", type=int, default=3)
    parser.add_argument("--level", type=float, default=0.05, help="false discovery rate (default 0.05)")
    parser.add_argument("--threads", type=int, default=0, help="threads of the Scanner (0: automatic)")
    parser.add_argument("--dask", nargs="?", const="local", default=None, metavar="ADDRESS",
                        help="run on dask.distributed: a LocalCluster, or the scheduler at ADDRESS")
    parser.add_argument("--workers", type=int, default=2, help="LocalCluster worker processes (default 2)")
    parser.add_argument("--out", required=True, help="the CSV to write")
    args = parser.parse_args(argv)

    panel = make_panel(args.series, args.length, args.seed)
    pairs = pairs_of(args.series, args.seed)
    options = {"replicates": args.replicates, "max_lag": args.max_lag}
    if args.dask is None:
        with npgc.Scanner(args.threads) as scanner:
            results = scanner.scan_many([(panel[i], panel[j], seed) for i, j, seed in pairs], **options)
    else:
        address = None if args.dask == "local" else args.dask
        results = run_on_dask(address, args.workers, panel, pairs, options)

    rows = rows_of(pairs, results)
    q = npgc.adjust([row[4] for row in rows], method="bh")  # Benjamini-Hochberg q-values
    write_csv(args.out, rows, q, args.level)
    rejected = int(np.sum(q <= args.level))
    print(f"{len(pairs)} pairs, {len(rows)} tests, {rejected} rejected at FDR {args.level}: {args.out}",
          file=sys.stderr)


if __name__ == "__main__":
    main()
