"""What scan takes, and the one exception for everything it refuses."""

import array

import numpy as np
import pandas as pd
import pytest

import npgc

BASE = np.array([3.0, 1.0, 4.0, 1.0, 5.0, 9.0, 2.0, 6.0, 5.0, 3.0, 5.0, 8.0, 9.0, 7.0, 9.0, 3.0])
OTHER = np.array([2.0, 7.0, 1.0, 8.0, 2.0, 8.0, 1.0, 8.0, 2.0, 8.0, 4.0, 5.0, 9.0, 0.0, 4.0, 5.0])


def reference():
    return npgc.scan(BASE, OTHER, 11)


def same(a, b):
    return a.lines() == b.lines() and np.array_equal(a.statistics, b.statistics, equal_nan=True)


# Forms of the same series that must give the same result as float64 arrays.
ACCEPTED = [
    ("list", lambda v: list(v)),
    ("tuple", lambda v: tuple(v)),
    ("float32", lambda v: v.astype(np.float32)),  # these values are exact in float32
    ("int64", lambda v: v.astype(np.int64)),
    ("uint8", lambda v: v.astype(np.uint8)),
    ("int16", lambda v: v.astype(np.int16)),
    ("longdouble", lambda v: v.astype(np.longdouble)),
    ("strided view", lambda v: np.repeat(v, 3)[::3]),
    ("reversed view", lambda v: v[::-1].copy()[::-1]),
    ("Fortran column", lambda v: np.asfortranarray(np.stack([v, v], axis=1))[:, 0]),
    ("pandas Series", lambda v: pd.Series(v)),
    ("pandas Int64", lambda v: pd.Series(v.astype(np.int64), dtype="Int64")),
    ("array.array", lambda v: array.array("d", v)),
    ("list of numpy scalars", lambda v: [np.float32(a) for a in v]),
    ("list of ints", lambda v: [int(a) for a in v]),
]


@pytest.mark.parametrize("name,convert", ACCEPTED, ids=[a[0] for a in ACCEPTED])
def test_real_array_likes_are_taken_as_float64(name, convert):
    r = npgc.scan(convert(BASE), convert(OTHER), 11)
    assert same(r, reference())
    assert r.n == len(BASE)


def test_the_caller_can_change_its_arrays_after_the_call_without_effect():
    x, y = BASE.copy(), OTHER.copy()
    first = npgc.scan(x, y, 11)
    x[:] = 0
    assert same(first, reference())


# (name, x, y, keyword arguments, exception, words the message must hold)
REFUSED = [
    ("string x", "3 1 4 1 5", OTHER, {}, TypeError, ["x", "str"]),
    ("bytes y", BASE, b"\x01\x02", {}, TypeError, ["y", "bytes"]),
    ("strings in x", [str(v) for v in BASE], OTHER, {}, TypeError, ["x"]),
    ("None in y", BASE, [None] + list(OTHER[1:]), {}, TypeError, ["y[0]", "NoneType", "nan"]),
    ("object in x", [object()] + list(BASE[1:]), OTHER, {}, TypeError, ["x[0]"]),
    ("dict x", {"a": 1}, OTHER, {}, TypeError, ["x", "dict"]),
    ("booleans y", BASE, OTHER > 4, {}, TypeError, ["y", "boolean"]),
    ("complex x", BASE + 1j, OTHER, {}, TypeError, ["x", "complex"]),
    ("datetimes x", np.arange(16).astype("datetime64[D]"), OTHER, {}, TypeError, ["x", "datetime64"]),
    ("2-D x", np.stack([BASE, BASE]), OTHER, {}, ValueError, ["x", "one-dimensional", "(2, 16)"]),
    ("column y", BASE, OTHER.reshape(-1, 1), {}, ValueError, ["y", "one-dimensional", "(16, 1)"]),
    ("scalar x", 3.0, OTHER, {}, ValueError, ["x", "one-dimensional"]),
    ("ragged y", BASE, [[1.0, 2.0], [3.0]], {}, ValueError, ["y"]),
    ("seed float", BASE, OTHER, {"seed": 1.5}, TypeError, ["seed", "float"]),
    ("seed string", BASE, OTHER, {"seed": "42"}, TypeError, ["seed", "str"]),
    ("seed bool", BASE, OTHER, {"seed": True}, TypeError, ["seed", "bool"]),
    ("replicates float", BASE, OTHER, {"replicates": 99.0}, TypeError, ["replicates"]),
    ("max_lag string", BASE, OTHER, {"max_lag": "5"}, TypeError, ["max_lag"]),
    ("epsilon string", BASE, OTHER, {"epsilon": "1"}, TypeError, ["epsilon"]),
    ("restart None", BASE, OTHER, {"restart_probability": None}, TypeError, ["restart_probability"]),
    ("threads float", BASE, OTHER, {"threads": 2.0}, TypeError, ["threads"]),
    ("progress not callable", BASE, OTHER, {"progress": 3}, TypeError, ["progress"]),
]


@pytest.mark.parametrize("name,x,y,kwargs,exception,words", REFUSED, ids=[r[0] for r in REFUSED])
def test_wrong_types_and_shapes_raise_one_clear_exception(name, x, y, kwargs, exception, words):
    kwargs = {"seed": 1, **kwargs}
    with pytest.raises(exception) as caught:
        npgc.scan(x, y, **kwargs)
    assert not isinstance(caught.value, npgc.InputError)
    for word in words:
        assert word in str(caught.value), (word, str(caught.value))


def with_value(values, index, value):
    out = np.array(values, dtype=float)
    out[index] = value
    return out


# (name, x, y, keyword arguments, kind, series, index): the library's checks.
LIBRARY_REFUSES = [
    ("lengths differ", BASE, OTHER[:-1], {}, "lengths_differ", 0, -1),
    ("too short", BASE[:6], OTHER[:6], {}, "too_short", 0, -1),
    ("too short for max_lag", BASE, OTHER, {"max_lag": 15}, "too_short", 0, -1),
    ("empty", [], [], {}, "too_short", 0, -1),
    ("too long", np.arange(32768.0), np.arange(32768.0) % 7, {}, "too_long", 0, -1),
    ("NaN in x", with_value(BASE, 3, np.nan), OTHER, {}, "not_finite", 1, 3),
    ("infinity in y", BASE, with_value(OTHER, 15, -np.inf), {}, "not_finite", 2, 15),
    ("NaN in both", with_value(BASE, 9, np.nan), with_value(OTHER, 2, np.nan), {}, "not_finite", 1, 9),
    ("constant x", np.full(16, 2.5), OTHER, {}, "all_equal", 1, -1),
    ("constant y", BASE, np.zeros(16), {}, "all_equal", 2, -1),
    ("replicates 0", BASE, OTHER, {"replicates": 0}, "bad_option", 0, -1),
    ("replicates too many", BASE, OTHER, {"replicates": 32768}, "bad_option", 0, -1),
    ("replicates beyond int", BASE, OTHER, {"replicates": 1 << 40}, "bad_option", 0, -1),
    ("max_lag 0", BASE, OTHER, {"max_lag": 0}, "bad_option", 0, -1),
    ("max_lag 64", BASE, OTHER, {"max_lag": 64}, "bad_option", 0, -1),
    ("epsilon 0", BASE, OTHER, {"epsilon": 0.0}, "bad_option", 0, -1),
    ("epsilon nan", BASE, OTHER, {"epsilon": float("nan")}, "bad_option", 0, -1),
    ("epsilon inf", BASE, OTHER, {"epsilon": float("inf")}, "bad_option", 0, -1),
    ("restart 0", BASE, OTHER, {"restart_probability": 0.0}, "bad_option", 0, -1),
    ("restart above 1", BASE, OTHER, {"restart_probability": 1.5}, "bad_option", 0, -1),
    ("threads negative", BASE, OTHER, {"threads": -1}, "bad_option", 0, -1),
    ("threads 1025", BASE, OTHER, {"threads": 1025}, "bad_option", 0, -1),
]


@pytest.mark.parametrize("name,x,y,kwargs,kind,series,index", LIBRARY_REFUSES,
                         ids=[r[0] for r in LIBRARY_REFUSES])
def test_the_librarys_checks_raise_input_error(name, x, y, kwargs, kind, series, index):
    with pytest.raises(npgc.InputError) as caught:
        npgc.scan(x, y, 1, **kwargs)
    e = caught.value
    assert isinstance(e, ValueError)
    assert (e.kind, e.series, e.index) == (kind, series, index)
    assert len(str(e)) > 10
    if kind == "bad_option":
        assert next(iter(kwargs)) in str(e)


def test_pandas_series_with_different_indexes_are_refused():
    dates = pd.date_range("2020-01-01", periods=16)
    x = pd.Series(BASE, index=dates)
    y = pd.Series(OTHER, index=dates + pd.Timedelta(days=1))
    with pytest.raises(ValueError, match=r'x.align\(y, join="inner"\)'):
        npgc.scan(x, y, 11)
    # The same index, or one Series and one array, pair by position.
    assert same(npgc.scan(x, pd.Series(OTHER, index=dates), 11), reference())
    assert same(npgc.scan(x, OTHER, 11), reference())
    aligned_x, aligned_y = x.align(y, join="inner")
    assert npgc.scan(aligned_x, aligned_y, 11).n == 15


def test_drop_missing_drops_positions_missing_in_either_series_from_both():
    x = np.concatenate([[np.nan], BASE[:8], [1.5], BASE[8:]])
    y = np.concatenate([[0.5], OTHER[:8], [np.nan], OTHER[8:]])
    r = npgc.scan(x, y, 11, drop_missing=True)
    assert same(r, reference())
    assert r.n == 16 and r.options["drop_missing"] is True
    with pytest.raises(npgc.InputError) as caught:
        npgc.scan(x, y, 11)
    assert (caught.value.kind, caught.value.series, caught.value.index) == ("not_finite", 1, 0)


def test_drop_missing_takes_pandas_missing_values():
    x = pd.Series(list(BASE) + [None], dtype="Float64")
    y = pd.Series(list(OTHER) + [1.0])
    assert same(npgc.scan(x, y, 11, drop_missing=True), reference())


def test_drop_missing_names_an_infinity_by_its_original_index():
    x = np.concatenate([[np.nan, np.nan], BASE])
    y = np.concatenate([[1.0, 2.0], with_value(OTHER, 4, np.inf)])
    with pytest.raises(npgc.InputError) as caught:
        npgc.scan(x, y, 11, drop_missing=True)
    assert (caught.value.kind, caught.value.series, caught.value.index) == ("not_finite", 2, 6)
    assert "index 6" in str(caught.value)


@pytest.mark.parametrize("seed,expected", [
    (0, 0), (42, 42), (-5, -5), (2**31 - 1, 2**31 - 1), (2**31, -2**31), (2**32 + 42, 42),
    (-2**31 - 1, 2**31 - 1), (np.int64(7), 7), (np.uint32(2**32 - 1), -1), (3 * 2**64 + 9, 9),
])
def test_seeds_wrap_modulo_2_to_the_32(seed, expected):
    r = npgc.scan(BASE, OTHER, seed)
    assert r.seed == expected
    assert same(r, npgc.scan(BASE, OTHER, expected))


def test_no_seed_draws_a_fresh_one_and_records_it():
    seeds = {npgc.scan(BASE, OTHER).seed for _ in range(4)}
    assert len(seeds) > 1
    assert all(-2**31 <= s < 2**31 for s in seeds)
    r = npgc.scan(BASE, OTHER)
    assert same(npgc.scan(BASE, OTHER, r.seed), r)
