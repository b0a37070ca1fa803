"""Errors as data: npgc.InputError carries the library's facts and its
sentence worded for 'x' and 'y'; a pair's error in scan_many names the pair
with no check run again; options and lengths are refused before any work."""

import inspect
import math
import pickle

import numpy as np
import pytest

import npgc
from npgc import _core

from test_inputs import BASE, OTHER, reference, same, with_value
from test_threads import long_pair


def refused(x, y, **kwargs):
    with pytest.raises(npgc.InputError) as caught:
        npgc.scan(x, y, 1, **kwargs)
    return caught.value


# (name, x, y, options, message, facts the error holds)
WORDED = [
    ("lengths differ", BASE, OTHER[:-1], {}, "'x' and 'y' differ in length (16 values and 15 values)",
     {"kind": "lengths_differ", "length": 16, "limit": 15}),
    ("too short", BASE[:6], OTHER[:6], {}, "the series hold 6 values; at least 7 are needed",
     {"kind": "too_short", "length": 6, "limit": 7}),
    ("infinity in y", BASE, with_value(OTHER, 15, -np.inf), {},
     "'y' holds -inf at index 15; every value must be a finite number",
     {"kind": "not_finite", "series": 2, "index": 15, "offending": -np.inf}),
    ("constant x", np.full(16, 2.5), OTHER, {}, "the values of 'x' are all equal; there is nothing to test",
     {"kind": "all_equal", "series": 1}),
    ("replicates 0", BASE, OTHER, {"replicates": 0}, "replicates must be from 1 to 32767 (it is 0)",
     {"kind": "bad_option", "option": "replicates", "value": "0", "range": "from 1 to 32767"}),
    ("replicates 2**40", BASE, OTHER, {"replicates": 2**40},
     "replicates must be from 1 to 32767 (it is 1099511627776)",
     {"kind": "bad_option", "option": "replicates", "value": "1099511627776"}),
    ("max_lag below any int", BASE, OTHER, {"max_lag": -2**63}, None,
     {"kind": "bad_option", "option": "max_lag", "value": str(-2**63)}),
    ("threads 2**31", BASE, OTHER, {"threads": 2**31}, None,
     {"kind": "bad_option", "option": "threads", "value": str(2**31)}),
    ("epsilon 10**400", BASE, OTHER, {"epsilon": 10**400}, None, {"kind": "bad_option", "option": "epsilon"}),
    ("epsilon inf", BASE, OTHER, {"epsilon": math.inf}, "epsilon must be a finite number above 0 (it is inf)",
     {"kind": "bad_option", "option": "epsilon", "value": "inf"}),
    ("restart above 1", BASE, OTHER, {"restart_probability": 1.5}, None,
     {"kind": "bad_option", "option": "restart_probability", "value": "1.5"}),
]


@pytest.mark.parametrize("name,x,y,options,message,facts", WORDED, ids=[w[0] for w in WORDED])
def test_input_errors_carry_the_librarys_facts_and_sentence(name, x, y, options, message, facts):
    e = refused(x, y, **options)
    if message is not None:
        assert str(e) == message
    for field, value in facts.items():
        assert getattr(e, field) == value, field
    assert e.pair == -1
    assert e.fields()["kind"] == e.kind
    back = pickle.loads(pickle.dumps(e))
    assert str(back) == str(e) and repr(back.fields()) == repr(e.fields())


def test_not_standardizable_carries_the_series_figures():
    e = refused(BASE * 1e300, OTHER)
    assert (e.kind, e.series) == ("not_standardizable", 1)
    assert math.isfinite(e.mean) and math.isfinite(e.standard_deviation) and e.standard_deviation > 0
    assert str(e).startswith("the values of 'x' cannot be standardized exactly")


def test_an_option_beyond_its_field_is_refused_before_the_series_are_read():
    # x would be a TypeError: the options are the library's first check.
    with pytest.raises(npgc.InputError) as caught:
        npgc.scan("text", OTHER, 1, epsilon=10**400)
    assert caught.value.option == "epsilon"
    with pytest.raises(npgc.InputError) as caught:
        npgc.Scanner(threads=2**40)
    assert (caught.value.kind, caught.value.option) == ("bad_option", "threads")


def test_options_are_one_signature_with_the_librarys_defaults():
    defaults = _core.Options().to_dict()
    assert defaults == {"replicates": 99, "max_lag": 5, "epsilon": 1.0, "restart_probability": 0.05,
                        "transform": "none", "threads": 0, "stop_after": 0, "null": "source",
                        "prefilter": "none", "prefilter_lags": 0, "condition_lags": 0,
                        "random_source": "lcg15"}
    for function, without in ((npgc.scan, ()), (npgc.Scanner.scan, ("threads",)),
                              (npgc.Scanner.scan_many, ("threads",))):
        params = inspect.signature(function).parameters
        for name, value in defaults.items():
            if name in without:
                assert name not in params
            else:
                assert params[name].default == value and params[name].kind is inspect.Parameter.KEYWORD_ONLY
        assert "drop_missing" in params and "progress" in params
    with pytest.raises(TypeError, match="unexpected keyword argument 'replicate'"):
        npgc.scan(BASE, OTHER, 1, replicate=999)
    with npgc.Scanner(1) as scanner:
        with pytest.raises(TypeError, match="unexpected keyword argument 'threads'"):
            scanner.scan(BASE, OTHER, 1, threads=2)


class Spy:
    """Records the name of every call made through it to what it wraps."""

    def __init__(self, wrapped, calls):
        self._wrapped, self._calls = wrapped, calls

    def __getattr__(self, name):
        found = getattr(self._wrapped, name)
        if isinstance(found, type):
            self._calls.append(name)  # a class: its use is recorded, not its methods'
            return found
        if not callable(found):
            return found

        def call(*args, **kwargs):
            self._calls.append(name)
            return found(*args, **kwargs)

        return call


@pytest.mark.parametrize("drop_missing", [False, True], ids=["as given", "drop_missing"])
def test_a_pair_of_scan_many_is_named_from_the_error_alone(monkeypatch, drop_missing):
    pairs = [(BASE, OTHER, 1), (OTHER, BASE, 2)]
    x, y = np.concatenate([[np.nan, np.nan], BASE]), np.concatenate([[0.0, 1.0], OTHER])
    y[6] = np.inf  # index 4 once the two missing positions are dropped
    if not drop_missing:
        x = x[2:].copy()
        y = y[2:].copy()
    pairs.append((x, y, 3))
    calls = []
    monkeypatch.setattr(npgc, "_core", Spy(_core, calls))
    monkeypatch.setattr(npgc._study, "_core", Spy(_core, calls))
    with npgc.Scanner(2) as scanner:
        monkeypatch.setattr(scanner, "_core", Spy(scanner._core, calls))
        with pytest.raises(npgc.InputError) as caught:
            scanner.scan_many(pairs, drop_missing=drop_missing)
    e = caught.value
    index = 6 if drop_missing else 4
    assert (e.kind, e.pair, e.series, e.index, e.offending) == ("not_finite", 2, 2, index, np.inf)
    assert str(e) == f"pairs[2]: 'y' holds inf at index {index}; every value must be a finite number"
    # One study scanned the pairs; nothing was checked again to find the pair.
    assert calls.count("run_study") == 1 and calls.count("Pairs") == 1
    assert set(calls) <= {"Options", "Scanner", "check_lengths", "Pairs", "run_study", "describe", "close"}


def test_a_pairs_own_refusal_names_it_too():
    with npgc.Scanner(1) as scanner:
        with pytest.raises(npgc.InputError) as caught:
            scanner.scan_many([(BASE, OTHER, 1), (BASE, OTHER[:-2], 2)])
        assert caught.value.kind == "lengths_differ" and caught.value.pair == 1
        assert str(caught.value) == "pairs[1]: 'x' and 'y' differ in length (16 values and 14 values)"


class Huge:
    """A series with a length that must not be read: reading any value fails."""

    def __init__(self, n):
        self.n = n

    def __len__(self):
        return self.n

    def __getitem__(self, i):
        raise AssertionError("a value was read")

    def __array__(self, dtype=None):
        raise AssertionError("the series was converted")


# (name, x, y, options, the library's error as facts)
LENGTHS = [
    ("too long", Huge(200_000_000), Huge(200_000_000), {}, ("too_long", 200_000_000, 32767)),
    ("lengths differ before too long", Huge(200_000_000), Huge(199_999_999), {},
     ("lengths_differ", 200_000_000, 199_999_999)),
    ("too short", Huge(6), Huge(6), {}, ("too_short", 6, 7)),
    ("too short for max_lag", Huge(40), Huge(40), {"max_lag": 40}, ("too_short", 40, 42)),
    ("numpy broadcast", np.broadcast_to(1.0, 200_000_000), np.broadcast_to(2.0, 200_000_000), {},
     ("too_long", 200_000_000, 32767)),
]


@pytest.mark.parametrize("name,x,y,options,facts", LENGTHS, ids=[c[0] for c in LENGTHS])
def test_lengths_are_checked_before_any_copy(name, x, y, options, facts):
    e = refused(x, y, **options)
    assert (e.kind, e.length, e.limit) == facts


@pytest.mark.parametrize("nx,ny,max_lag", [(16, 15, 5), (6, 6, 5), (0, 0, 5), (21, 21, 20), (32768, 32768, 5),
                                           (32768, 6, 5), (6, 32768, 5), (32768, 32769, 5), (7, 7, 5)])
def test_the_length_check_is_the_librarys(nx, ny, max_lag):
    """check_lengths against the library's check() on real series."""
    x, y = np.resize(BASE, nx), np.resize(OTHER, ny)
    x[:1] = 0.5  # not all equal, after any transform
    try:
        npgc.scan(x, y, 1, max_lag=max_lag, replicates=1)
        library = None
    except npgc.InputError as e:
        library = (str(e), e.fields())
    try:
        _core.check_lengths(nx, ny, _core.Options({"max_lag": max_lag}))
        ours = None
    except npgc.InputError as e:
        ours = (str(e), e.fields())
    if library is not None and library[1]["kind"] not in ("lengths_differ", "too_short", "too_long"):
        library = None  # a check of the values, which check_lengths does not make
    assert repr(ours) == repr(library)


def test_with_drop_missing_the_length_is_checked_once_missing_values_are_dropped():
    n = npgc.SERIES_LENGTH_MAX + 2
    rng = np.random.default_rng(3)
    x, y = rng.standard_normal(n), rng.standard_normal(n)
    x[::12000] = np.nan
    r = npgc.scan(x, y, 1, replicates=1, max_lag=1, drop_missing=True)
    assert r.n == n - 3
    assert refused(x, y, replicates=1).kind == "too_long"


def test_too_short_after_dropping_says_how_many_were_dropped():
    x = np.concatenate([BASE[:5], [np.nan] * 4])
    y = np.concatenate([OTHER[:5], [1.0] * 4])
    e = refused(x, y, drop_missing=True)
    assert (e.kind, e.length) == ("too_short", 5)
    assert str(e) == "the series hold 5 values; at least 7 are needed (4 of 9 positions were dropped as missing)"


def test_a_nan_without_drop_missing_says_how_to_drop_it():
    e = refused(with_value(BASE, 3, np.nan), OTHER)
    assert str(e) == ("'x' holds nan at index 3; every value must be a finite number "
                      "(drop_missing=True drops every position where either series is NaN)")


# (name, x, y, series, index)
MASKED = [
    ("x at 3", np.ma.masked_array(BASE, mask=np.arange(16) == 3), OTHER, 1, 3),
    ("y at 0, an integer array", BASE, np.ma.masked_array(OTHER.astype(np.int64), mask=np.arange(16) == 0), 2, 0),
    ("a NaN before the mask", with_value(BASE, 1, np.nan), np.ma.masked_array(OTHER, mask=np.arange(16) == 9), 1, 1),
]


@pytest.mark.parametrize("name,x,y,series,index", MASKED, ids=[m[0] for m in MASKED])
def test_masked_entries_are_missing_values(name, x, y, series, index):
    e = refused(x, y)
    assert (e.kind, e.series, e.index) == ("not_finite", series, index)
    subject = "'x'" if series == 1 else "'y'"
    masked = np.ma.isMaskedArray(x if series == 1 else y)
    assert (f"{subject} is masked at index {index}" in str(e)) == masked
    assert "drop_missing=True" in str(e)


def test_drop_missing_drops_masked_entries():
    x = np.ma.masked_array(np.concatenate([BASE[:4], [99.0], BASE[4:]]), mask=np.arange(17) == 4)
    y = np.concatenate([OTHER[:4], [5.0], OTHER[4:]])
    r = npgc.scan(x, y, 11, drop_missing=True)
    assert same(r, reference()) and r.n == 16
    # A masked array with nothing masked is its values.
    assert same(npgc.scan(np.ma.masked_array(BASE), OTHER, 11), reference())


# (name, x, y, the position named)
INEXACT = [
    ("uint64 above 2**53", (BASE.astype(np.uint64) + np.uint64(2**62)), OTHER, "x[0]"),
    ("int64 below -2**53", BASE, with_value(OTHER, 4, 0).astype(np.int64) - np.where(np.arange(16) == 4, 2**53 + 1, 0),
     "y[4]"),
    ("Python ints", [int(v) for v in BASE[:2]] + [2**60] + [int(v) for v in BASE[3:]], OTHER, "x[2]"),
    ("Python ints beyond int64", BASE, [int(v) for v in OTHER[:5]] + [-3**50] + [int(v) for v in OTHER[6:]], "y[5]"),
]


@pytest.mark.parametrize("name,x,y,where", INEXACT, ids=[c[0] for c in INEXACT])
def test_integers_a_double_cannot_hold_exactly_are_refused(name, x, y, where):
    with pytest.raises(ValueError) as caught:
        npgc.scan(x, y, 1)
    assert not isinstance(caught.value, npgc.InputError)
    assert str(caught.value).startswith(f"{where} is ") and "exactly as doubles" in str(caught.value)


def test_integers_up_to_2_to_the_53_are_taken():
    x = BASE.astype(np.int64) * 2**49  # at most 9 * 2**49 < 2**53
    x[0] = 2**53
    assert npgc.scan(x, OTHER, 1).n == 16
    assert npgc.scan(x.astype(np.uint64), OTHER, 1).n == 16


@pytest.mark.parametrize("given", [(v for v in BASE), map(float, BASE), iter(list(BASE))],
                         ids=["generator", "map", "list iterator"])
def test_iterators_without_a_length_are_refused_by_name(given):
    with pytest.raises(TypeError, match=r"^y must be a sequence with a length.*list\(y\)"):
        npgc.scan(BASE, given, 1)


@pytest.mark.parametrize("flag", ["no", 0, 1, None, "True"])
def test_drop_missing_takes_only_bools(flag):
    with pytest.raises(TypeError, match="drop_missing must be True or False"):
        npgc.scan(BASE, OTHER, 1, drop_missing=flag)
    with npgc.Scanner(1) as scanner:
        with pytest.raises(TypeError, match="drop_missing"):
            scanner.scan_many([(BASE, OTHER, 1)], drop_missing=flag)


def test_drop_missing_takes_numpy_bools():
    assert npgc.scan(BASE, OTHER, 11, drop_missing=np.bool_(True)).options["drop_missing"] is True


@pytest.mark.parametrize("seed", [10**30, -10**30, 2**64 - 1, -(2**200) + 5])
def test_seeds_of_any_size_wrap_by_the_librarys_rule(seed):
    wrapped = seed % 2**32
    wrapped = wrapped - 2**32 if wrapped >= 2**31 else wrapped
    assert npgc.scan(BASE, OTHER, seed).seed == wrapped


# (epsilon, whether no lag has a statistic, the library's sentence for x -> y)
DEGENERATE = [
    (1e-320, True, "no lag of x -> y has a statistic: at epsilon 1e-320 too few delay vectors are close; a larger "
                   "epsilon may give one"),
    (1e308, False, "every lag of x -> y has the statistic 0: at epsilon 1e+308 every delay vector is close to every "
                   "other, and the p-values are only tie-break draws; a smaller epsilon may give a test"),
]


@pytest.mark.parametrize("epsilon,undefined,sentence", DEGENERATE, ids=["tiny", "huge"])
def test_an_epsilon_that_leaves_nothing_to_test_warns(epsilon, undefined, sentence):
    x, y = long_pair(80)  # no ties: no two values are within 1e-320
    with pytest.warns(npgc.NpgcWarning) as caught:
        r = npgc.scan(x, y, 1, epsilon=epsilon)
    # One notice for each direction, as the library gives them.
    assert [str(w.message) for w in caught] == [sentence, sentence.replace("x -> y", "y -> x")]
    assert all(w.filename == __file__ for w in caught)
    notices = [w.message.notice for w in caught]
    assert [(n.kind, n.direction, n.undefined, n.epsilon, n.pair) for n in notices] == \
        [("degenerate_epsilon", d, undefined, epsilon, 0) for d in (-1, 1)]
    assert r.notices == tuple(notices)
    with npgc.Scanner(1) as scanner:
        with pytest.warns(npgc.NpgcWarning) as many:
            scanner.scan_many([(x, y, 1), (x, y, 2)], epsilon=epsilon)
        assert [str(w.message) for w in many][2:] == [f"pairs[1]: {w}" for w in (str(c.message) for c in caught)]
        assert all(w.filename == __file__ for w in many)


def test_an_ordinary_scan_does_not_warn():
    import warnings

    with warnings.catch_warnings():
        warnings.simplefilter("error")
        npgc.scan(BASE, OTHER, 1)
    assert issubclass(npgc.NpgcWarning, UserWarning)


def test_a_pandas_index_names_the_position():
    import pandas as pd

    dates = pd.date_range("2020-01-01", periods=18)
    x = pd.Series(np.concatenate([[np.nan], BASE[:5], [1.0], BASE[5:]]), index=dates)
    y = pd.Series(np.concatenate([[0.0], OTHER[:5], [np.inf], OTHER[5:]]), index=dates)
    e = refused(x, y, drop_missing=True)
    assert (e.series, e.index) == (2, 6)
    assert str(e) == "'y' holds inf at 2020-01-07 (index 6); every value must be a finite number"
    e = refused(x, y)
    assert str(e).startswith("'x' holds nan at 2020-01-01 (index 0); ")
    # An index that counts the positions from 0 adds nothing.
    assert str(refused(x.reset_index(drop=True), y.reset_index(drop=True))).startswith("'x' holds nan at index 0;")
    labelled = pd.Series(np.ma.masked_array(BASE, mask=np.arange(16) == 2).filled(np.nan), index=list("abcdefghijklmnop"))
    assert str(refused(labelled, OTHER)).startswith("'x' holds nan at c (index 2); ")


def test_transform_and_its_errors_count_the_values_as_given():
    e = refused(np.arange(16.0), OTHER, transform="diff")
    assert (e.kind, e.series, e.transform) == ("all_equal", 1, "diff")
    assert str(e) == "the differences of 'x' are all equal; there is nothing to test"
    x = np.concatenate([[np.nan], BASE + 1])
    y = np.concatenate([[1.0], OTHER + 1])
    x[9] = 0.0
    e = refused(x, y, transform="log-diff", drop_missing=True)
    assert (e.kind, e.series, e.index, e.offending, e.transform) == ("not_positive", 1, 9, 0.0, "log-diff")
    assert str(e) == "'x' holds 0 at index 9; log-diff needs every value above 0"
    e = refused(BASE[:7], OTHER[:7], transform="diff")
    assert (e.kind, e.limit) == ("too_short", 8)
    e = refused(BASE, OTHER, transform="log")
    assert (e.kind, e.option, e.value) == ("bad_option", "transform", "log")
    with pytest.raises(TypeError, match="transform must be a str"):
        npgc.scan(BASE, OTHER, 1, transform=None)
    # The lengths checked before any copy are the library's under a transform too.
    with pytest.raises(npgc.InputError) as caught:
        npgc.scan(Huge(7), Huge(7), 1, transform="diff")
    assert (caught.value.kind, caught.value.limit, caught.value.transform) == ("too_short", 8, "diff")


def test_a_series_that_may_not_be_stationary_warns():
    x, y = long_pair(300, 4)
    walk = np.cumsum(x)
    with pytest.warns(npgc.StationarityWarning) as caught:
        r = npgc.scan(walk, y, 1)
    # A walk is persistent, so the co-movement warning may come too.
    caught = [w for w in caught if issubclass(w.category, npgc.StationarityWarning)]
    assert len(caught) == 1 and caught[0].filename == __file__
    assert r.kpss_x > npgc.KPSS_CRITICAL_1_PERCENT >= r.kpss_y
    assert str(caught[0].message) == (
        f"'x' may be non-stationary (KPSS level statistic {r.kpss_x:.3g}, above 0.739, its 1% critical value); "
        "if these are prices or other levels, test their changes with transform='log-diff'")
    notice = caught[0].message.notice
    assert (notice.kind, notice.series, notice.kpss, notice.transform) == ("non_stationary", 1, r.kpss_x, "none")
    assert issubclass(npgc.StationarityWarning, npgc.NpgcWarning)
    import warnings

    with warnings.catch_warnings():
        warnings.simplefilter("error")
        changes = npgc.scan(walk, y, 1, transform="diff")
    assert changes.kpss_x <= npgc.KPSS_CRITICAL_1_PERCENT and changes.tested_length == 299
    with npgc.Scanner(1) as scanner:
        with pytest.warns(npgc.StationarityWarning, match=r"^pairs\[1\]: 'y' may be non-stationary"):
            scanner.scan_many([(x, y, 1), (y, walk, 2)])


def test_diff_tests_the_changes_of_both_series():
    x, y = long_pair(200, 2)
    a = npgc.scan(x, y, 5, transform="diff")
    b = npgc.scan(np.diff(x), np.diff(y), 5)
    assert a.lines() == b.lines() and a.statistics.tobytes() == b.statistics.tobytes()
    assert (a.n, a.tested_length, b.tested_length) == (200, 199, 199)
    assert a.options["transform"] == "diff"


def test_input_error_holds_every_fact_of_the_librarys_error_with_its_defaults():
    # The compiled layer reads and writes one table of the library's facts;
    # InputError's own list (it cannot import the compiled layer) is that one.
    facts = dict(_core.ERROR_FIELDS)
    assert (facts.pop("series"), facts.pop("index")) == (0, -1)
    facts.pop("kind")
    assert repr(facts) == repr(npgc._errors._FIELDS)
    assert set(_core.ERROR_KINDS) >= {"lengths_differ", "not_finite", "bad_option", "cancelled", "not_positive"}
    # A kind the library does not name is refused when the error is worded again.
    with pytest.raises(ValueError, match="no error kind 'unknown'"):
        _core.describe(npgc.InputError("?", "unknown"))
