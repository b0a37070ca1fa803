"""Options other than the defaults give, through Python, the very bits the
library gives for them (printed by library_figures, built against the
library as every C++ client links it)."""

import subprocess

import numpy as np
import pytest

import npgc

from conftest import read_series

# (replicates, max_lag, epsilon, restart_probability)
OPTION_SETS = [
    (99, 5, 1.0, 0.05),
    (999, 5, 1.0, 0.05),
    (99, 1, 1.0, 0.05),
    (99, 8, 1.0, 0.05),
    (99, 20, 1.0, 0.05),
    (99, 5, 0.5, 0.05),
    (99, 5, 1.5, 0.05),
    (99, 5, 1.0, 0.1),
    (99, 5, 1.0, 1.0),
    (1, 5, 1.0, 0.05),
]

PAIRS = [("egg.txt", "chicken.txt", 42), ("noise217.txt", "echo217.txt", -7), ("grid112-a.txt", "grid112-b.txt", 151)]


def library(program, folder, first, second, seed, options):
    replicates, max_lag, epsilon, restart = options
    done = subprocess.run([program, str(folder / first), str(folder / second), str(seed), str(replicates),
                           str(max_lag), repr(epsilon), repr(restart)],
                          capture_output=True, text=True, check=True, timeout=600)
    rows = [line.split() for line in done.stdout.splitlines()]
    return (np.array([int(r[0]) for r in rows]), np.array([float.fromhex(r[1]) for r in rows]),
            np.array([float.fromhex(r[2]) for r in rows]), np.array([int(r[3]) for r in rows]))


def same_bits(a, b):
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))


@pytest.mark.parametrize("options", OPTION_SETS, ids=lambda o: "r%d-l%d-e%g-p%g" % o)
def test_python_gives_the_librarys_bits(library_figures, fixed_inputs, options):
    folder, _ = fixed_inputs
    replicates, max_lag, epsilon, restart = options
    for first, second, seed in PAIRS:
        lags, p, s, v = library(library_figures, folder, first, second, seed, options)
        r = npgc.scan(read_series(folder / first), read_series(folder / second), seed,
                      replicates=replicates, max_lag=max_lag, epsilon=epsilon, restart_probability=restart)
        assert np.array_equal(r.lags, lags)
        assert list(r.lags) == list(range(-max_lag, max_lag + 1))
        assert same_bits(r.p_values, p), (first, second)
        assert same_bits(r.statistics, s), (first, second)
        assert np.array_equal(r.defined_replicates, v), (first, second)
        assert r.options["replicates"] == replicates and r.options["max_lag"] == max_lag


def test_threads_never_change_a_result(egg_chicken):
    x, y = egg_chicken
    one = npgc.scan(x, y, 3, threads=1)
    for threads in (2, 5, 16):
        other = npgc.scan(x, y, 3, threads=threads)
        assert same_bits(other.p_values, one.p_values) and same_bits(other.statistics, one.statistics)


def test_p_values_are_multiples_of_one_over_v_plus_one(fixed_inputs):
    folder, _ = fixed_inputs
    r = npgc.scan(read_series(folder / "noise217.txt"), read_series(folder / "echo217.txt"), 5, replicates=199)
    tested = r.lags != 0
    defined = tested & ~np.isnan(r.p_values)
    assert defined.any()
    scaled = r.p_values[defined] * (r.defined_replicates[defined] + 1)
    assert np.allclose(scaled, np.round(scaled), atol=1e-9)
    assert np.isnan(r.p_values[r.lags == 0]).all() and (r.defined_replicates[r.lags == 0] == 0).all()


def test_stop_after_ends_lags_early_and_records_the_replicates_used(egg_chicken):
    from test_threads import long_pair

    x, y = long_pair(200, 1)
    plain = npgc.scan(x, y, 1, replicates=999)
    assert (plain.replicates_used == 999).all()
    off = npgc.scan(x, y, 1, replicates=999, stop_after=0)
    assert same_bits(off.p_values, plain.p_values) and off.options["stop_after"] == 0
    r = npgc.scan(x, y, 1, replicates=999, stop_after=10)
    assert r.options["stop_after"] == 10
    stopped = (r.lags != 0) & (r.replicates_used < 999)
    assert stopped.any() and (~stopped & (r.lags != 0)).any()
    # A lag that stopped has H / V with H = stop_after; one that did not, the usual (G + U + 1) / (V + 1).
    assert (r.p_values[stopped] == 10 / r.defined_replicates[stopped]).all()
    assert same_bits(r.statistics, plain.statistics)
    assert list(r.to_frame().columns)[-1] == "replicates_used"
    with npgc.Scanner(2) as scanner:
        for got in (scanner.scan(x, y, 1, replicates=999, stop_after=10),
                    scanner.scan_many([(x, y, 1)], replicates=999, stop_after=10)[0]):
            assert same_bits(got.p_values, r.p_values)
            assert np.array_equal(got.replicates_used, r.replicates_used)


@pytest.mark.parametrize("stop_after", [-1, 100, 2**40])
def test_stop_after_out_of_its_range_is_refused(egg_chicken, stop_after):
    with pytest.raises(npgc.InputError) as caught:
        npgc.scan(*egg_chicken, 1, stop_after=stop_after)
    assert (caught.value.kind, caught.value.option) == ("bad_option", "stop_after")
