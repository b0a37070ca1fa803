"""npgc.distributed.scan on a dask LocalCluster: npgc.scan's Result, bit
for bit, whatever the workers and the task size, with and without
stop_after, under both random sources."""

import math

import numpy as np
import pytest

import npgc

distributed = pytest.importorskip("distributed")
import npgc.distributed  # noqa: E402


def bits(value):
    """A Result's figures with every float as its bits, so that NaN equals NaN."""
    if isinstance(value, float):
        return "nan" if math.isnan(value) else value.hex()
    if isinstance(value, dict):
        return {k: bits(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [bits(v) for v in value]
    return value


def series(n, seed):
    g = np.random.default_rng(seed)
    x = g.standard_normal(n)
    e = g.standard_normal(n)
    y = np.empty(n)
    y[0] = e[0]
    y[1:] = 0.5 * x[:-1] + e[1:]
    return x, y


@pytest.fixture(scope="module", params=[2, 3])
def client(request):
    with distributed.LocalCluster(n_workers=request.param, threads_per_worker=1, processes=False,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as c:
        yield c


CASES = [
    ("defaults", {}),
    ("stop_after 3", {"stop_after": 3}),
    ("wide", {"random_source": "wide", "replicates": 150, "max_lag": 2}),
    ("wide, stop_after 5, residual", {"random_source": "wide", "stop_after": 5, "null": "residual",
                                      "max_lag": 3}),
    ("log-diff", {"transform": "log-diff", "max_lag": 2, "replicates": 40}),
    ("prefilter", {"prefilter": "var", "max_lag": 2, "replicates": 40}),
]


@pytest.mark.parametrize("name,options", CASES, ids=[c[0] for c in CASES])
@pytest.mark.parametrize("size", [1, 7, 100])
def test_distributed_scan_is_the_serial_scan(client, name, options, size):
    x, y = series(60, 4)
    if options.get("transform") == "log-diff":
        x, y = np.exp(np.cumsum(x) / 10), np.exp(np.cumsum(y) / 10)
    want = npgc.scan(x, y, 11, **options)
    got = npgc.distributed.scan(client, x, y, 11, task_replicates=size, **options)
    assert bits(got.to_dict()) == bits(want.to_dict())
    assert got.lines() == want.lines()


def test_stop_after_stops_early(client):
    x, y = series(80, 5)
    want = npgc.scan(x, y, 3, stop_after=2, replicates=999)
    got = npgc.distributed.scan(client, x, y, 3, task_replicates=7, stop_after=2, replicates=999)
    assert bits(got.to_dict()) == bits(want.to_dict())
    assert min(got.replicates_used[got.lags != 0]) < 999


def test_errors_and_warnings_are_the_scans(client):
    x, y = series(60, 6)
    with pytest.raises(npgc.InputError) as serial:
        npgc.scan(x, np.ones(60), 1)
    with pytest.raises(npgc.InputError) as spread:
        npgc.distributed.scan(client, x, np.ones(60), 1)
    assert str(spread.value) == str(serial.value)
    assert spread.value.kind == serial.value.kind
    with pytest.raises(ValueError):
        npgc.distributed.scan(client, x, y, 1, task_replicates=0)
    with pytest.raises(TypeError):
        npgc.distributed.scan(client, x, y, 1, no_such_option=1)



def test_random_source_option():
    x, y = series(40, 7)
    assert npgc.scan(x, y, 1).to_dict()["options"]["random_source"] == "lcg15"
    wide = npgc.scan(x, y, 1, random_source="wide")
    assert wide.to_dict()["options"]["random_source"] == "wide"
    assert bits(wide.to_dict()["p_values"]) != bits(npgc.scan(x, y, 1).to_dict()["p_values"])
    with pytest.raises(npgc.InputError) as e:
        npgc.scan(x, y, 1, random_source="xoshiro")
    assert e.value.kind == "bad_option" and e.value.option == "random_source"
    with pytest.raises(TypeError):
        npgc.scan(x, y, 1, random_source=1)
    # Past lcg15's limit a series is refused, and taken by wide.
    with pytest.raises(npgc.InputError) as e:
        npgc.scan(np.arange(32768.0), np.arange(32768.0) % 7, 1)
    assert e.value.kind == "too_long"
    # The sentence names the option that lifts lcg15's limit; wide's is the last word.
    assert str(e.value) == ("the series hold 32768 values; at most 32767 can be tested with random_source lcg15 "
                            "(the default); random_source wide takes up to 1048576")
    assert e.value.option == "random_source"
    with pytest.raises(npgc.InputError) as e:
        npgc._core.check_lengths(1048577, 1048577, npgc._core.Options({"random_source": "wide"}))
    assert str(e.value) == "the series hold 1048577 values; at most 1048576 can be tested"
    assert e.value.option == ""
    npgc._core.check_lengths(32768, 32768, npgc._core.Options({"random_source": "wide"}))


def test_every_output_records_the_random_source():
    pd = pytest.importorskip("pandas")
    x, y = series(60, 8)
    columns = list(npgc.FRAME_COLUMNS)
    assert columns[columns.index("prefilter_lags") + 1:columns.index("lag")] == ["random_source"]
    table = pd.DataFrame({"a": x, "b": y, "c": np.cos(np.arange(60) * 0.7)})
    for source in ("lcg15", "wide"):
        r = npgc.scan(x, y, 1, replicates=19, max_lag=1, random_source=source)
        assert r.to_frame()["random_source"].tolist() == [source] * 3
        assert r.lag(1)["random_source"] == source
        study = npgc.all_pairs(table, seed=1, replicates=19, max_lag=1, random_source=source)
        assert study.to_frame()["random_source"].unique().tolist() == [source]
        assert study.random_source == source
        assert (f"random_source='wide'" in repr(r)) == (source == "wide")
        assert (f"random_source='wide'" in repr(study)) == (source == "wide")


def table(rows=80, seed=3):
    pd = pytest.importorskip("pandas")
    g = np.random.default_rng(seed)
    t = pd.DataFrame(g.standard_normal((rows, 4)), columns=["a", "b", "c", "d"])
    t["b"] = t["b"] + 0.5 * t["a"].shift(1).fillna(0.0)
    t["day"] = np.arange(rows)  # a time column: the library's rule leaves it out
    return t


def study_bits(study):
    """A StudyResult's every figure, floats as their bits."""
    return bits({"results": [r.to_dict() for r in study.results],
                 "p_adjusted": None if study.p_adjusted is None else [p.tolist() for p in study.p_adjusted],
                 "family": study.family, "seed": study.seed, "columns": list(study.columns),
                 "adjustment": study.adjustment, "options": study.options,
                 "notices": [str(n) for n in study.notices], "lines": [r.lines() for r in study.results]})


STUDY_CASES = [
    ("defaults", {}),
    ("stop_after 3, holm", {"stop_after": 3, "replicates": 199, "adjust": "holm"}),
    ("wide, no adjustment", {"random_source": "wide", "max_lag": 2, "adjust": "none"}),
    ("prefilter, columns", {"prefilter": "var", "max_lag": 2, "columns": ["c", "a", "b"]}),
]


@pytest.mark.parametrize("name,options", STUDY_CASES, ids=[c[0] for c in STUDY_CASES])
@pytest.mark.parametrize("size", [1, 7, 100])
def test_distributed_all_pairs_is_all_pairs(client, name, options, size):
    t = table()
    t.loc[5, "c"] = np.nan
    with pytest.warns(npgc.NpgcWarning) as serial_said:
        want = npgc.all_pairs(t, seed=5, drop_missing=True, **options)
    with pytest.warns(npgc.NpgcWarning) as spread_said:
        got = npgc.distributed.all_pairs(client, t, seed=5, drop_missing=True, task_replicates=size, **options)
    assert study_bits(got) == study_bits(want)
    assert [str(w.message) for w in spread_said] == [str(w.message) for w in serial_said]
    assert [w.filename for w in spread_said] == [__file__] * len(spread_said)
    assert repr(got) == repr(want)
    pd = pytest.importorskip("pandas")
    pd.testing.assert_frame_equal(got.to_frame(), want.to_frame())


def test_distributed_all_pairs_errors_are_all_pairs(client):
    t = table()
    t.loc[7, "c"] = np.nan
    with pytest.raises(npgc.InputError) as serial:
        npgc.all_pairs(t, seed=1)
    with pytest.raises(npgc.InputError) as spread:
        npgc.distributed.all_pairs(client, t, seed=1)
    assert str(spread.value) == str(serial.value)
    assert (spread.value.kind, spread.value.pair) == (serial.value.kind, serial.value.pair)
    with pytest.raises(TypeError):
        npgc.distributed.all_pairs(client, t, condition="d")
    with pytest.raises(ValueError):
        npgc.distributed.all_pairs(client, t, task_replicates=0)
