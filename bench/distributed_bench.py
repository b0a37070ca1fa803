"""npgc.distributed.scan on a dask LocalCluster of 1, 2 and 4 workers (one
thread each, each task on one thread) against npgc.scan on as many threads:
the same cores, in one run, as ratios. n = 100,000, random_source wide,
lags -1..1, 15 replicates, tasks of 4 rows.

    PYTHONPATH=build/python /usr/bin/python3 bench/distributed_bench.py
"""

import os
import time

import numpy as np

import npgc
import npgc.distributed
from dask.distributed import Client, LocalCluster


def series(n):
    g = np.random.default_rng(1)
    e = g.standard_normal((2, n))
    x, y = np.zeros(n), np.zeros(n)
    for t in range(1, n):
        x[t] = 0.5 * x[t - 1] + e[0, t]
        y[t] = 0.3 * x[t - 1] + e[1, t]
    return x, y


def main():
    n = 100_000
    x, y = series(n)
    opts = dict(random_source="wide", max_lag=1, replicates=15)
    print(f"npgc.distributed against npgc.scan, n = {n}, lags -1..1, 15 replicates, "
          f"{os.cpu_count()} CPUs on the machine")
    for workers in (1, 2, 4):
        start = time.perf_counter()
        serial = npgc.scan(x, y, 1, threads=workers, **opts)
        serial_time = time.perf_counter() - start
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=False,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            start = time.perf_counter()
            spread = npgc.distributed.scan(client, x, y, 1, task_replicates=4, threads=1, **opts)
            spread_time = time.perf_counter() - start
        same = spread.lines() == serial.lines() and np.array_equal(spread.statistics, serial.statistics,
                                                                   equal_nan=True)
        print(f"{workers} worker(s): npgc.scan on {workers} thread(s) {serial_time:6.2f} s, distributed "
              f"{spread_time:6.2f} s, ratio {spread_time / serial_time:.2f}, identical {same}")


if __name__ == "__main__":
    main()
