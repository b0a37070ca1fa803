"""A study of many pairs: every pair of a table's columns tested as one
study (npgc.all_pairs: one scan a pair tests both directions, the p-values
of all the tests adjusted together with Benjamini-Hochberg), its rows
written to CSV.

    python3 many_pairs.py --out pairs.csv                         # its own panel, on this machine
    python3 many_pairs.py --table returns.csv --out pairs.csv     # a table of yours
    python3 many_pairs.py --table prices.csv --transform log-diff --out pairs.csv
    python3 many_pairs.py --out pairs.csv --dask                  # a dask LocalCluster here
    python3 many_pairs.py --out pairs.csv --dask tcp://scheduler:8786   # a cluster

--table reads a CSV with pandas (pandas.read_csv: a header line, a column a
series); the library's rule chooses the columns (one that holds a time or an
index, or no numbers, is left out with a warning), and pair k of the columns
kept is scanned with seed + k, so that any pair can be repeated alone with
npgc.scan. Test returns, not prices: give --transform log-diff for a table
of levels. Without --table the panel is made here: --series series of
--length values, where series k is driven by series k - 1 one step back for
every third k (so the study has true causes to find), the rest independent.

The CSV is StudyResult.to_frame(): the columns of npgc.FRAME_COLUMNS (the
pair, n and seed, the settings, lag, direction, statistic, p-value, ...),
then p_adjusted, adjustment and family, a row per pair and lag.

On one machine npgc.all_pairs runs every pair on one set of threads and
pays no cost per task. With --dask the scans go to the workers of a
dask.distributed cluster (npgc.distributed.all_pairs, each pair's lags cut
into tasks of --task-replicates replicates), which pays when the pairs are
more than one machine can do in the time you have; both ways write the same
file, byte for byte.
"""

import argparse
import sys

import numpy as np

import npgc


def make_panel(series, length, seed):
    """The synthetic panel, a pandas DataFrame with columns s0, s1, ..."""
    import pandas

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
    return pandas.DataFrame({f"s{k}": panel[k] for k in range(series)})


def run_on_dask(address, workers, table, seed, options, task_replicates):
    from dask.distributed import Client, LocalCluster

    import npgc.distributed

    cluster = None
    if address is None:
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        address = cluster
    try:
        with Client(address) as client:
            return npgc.distributed.all_pairs(client, table, seed=seed, task_replicates=task_replicates,
                                              **options)
    finally:
        if cluster is not None:
            cluster.close()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--table", metavar="FILE", help="a CSV of series, a column each (default: the panel made here)")
    parser.add_argument("--series", type=int, default=12, help="series in the panel made here (default 12)")
    parser.add_argument("--length", type=int, default=500, help="values per series of the panel (default 500)")
    parser.add_argument("--seed", type=int, default=2026, help="seed of the panel and of the study (pair k: seed + k)")
    parser.add_argument("--replicates", type=int, default=999, help="bootstrap replicates per lag")
    parser.add_argument("--max-lag", type=int, default=3)
    parser.add_argument("--transform", default="none", choices=["none", "diff", "log-diff"],
                        help="applied to every column before testing (log-diff for prices)")
    parser.add_argument("--level", type=float, default=0.05, help="false discovery rate (default 0.05)")
    parser.add_argument("--threads", type=int, default=0, help="threads on one machine (0: automatic)")
    parser.add_argument("--dask", nargs="?", const="local", default=None, metavar="ADDRESS",
                        help="run on dask.distributed: a LocalCluster, or the scheduler at ADDRESS")
    parser.add_argument("--workers", type=int, default=2, help="LocalCluster worker processes (default 2)")
    parser.add_argument("--task-replicates", type=int, default=250,
                        help="replicates of a lag a dask task computes (default 250)")
    parser.add_argument("--out", required=True, help="the CSV to write")
    args = parser.parse_args(argv)

    if args.table is not None:
        import pandas

        table = pandas.read_csv(args.table)
    else:
        table = make_panel(args.series, args.length, args.seed)
    options = {"replicates": args.replicates, "max_lag": args.max_lag, "transform": args.transform}
    if args.dask is None:
        study = npgc.all_pairs(table, seed=args.seed, threads=args.threads, **options)
    else:
        address = None if args.dask == "local" else args.dask
        study = run_on_dask(address, args.workers, table, args.seed, options, args.task_replicates)

    study.to_frame().to_csv(args.out, index=False)
    found = study.summary(args.level)
    print(f"{len(study.pairs)} pairs of {len(study.columns)} columns, {study.family} tests, "
          f"{int(found['discoveries'].sum())} discoveries at FDR {args.level}: {args.out}", file=sys.stderr)


if __name__ == "__main__":
    main()
