"""npgc.all_pairs: every pair of a table's columns as one study of the
library, each pair what npgc.scan gives for its seed, with p-values adjusted
over the family and the library's notices; npgc.adjust against R's
p.adjust."""

import math
import shutil
import subprocess
import warnings

import numpy as np
import pandas as pd
import pytest

import npgc
from npgc import _core

QUICK = {"replicates": 19, "max_lag": 2}


def numpy_adjust(p, method):
    """R's p.adjust arithmetic in numpy, which the tests hold against the
    library's (bit for bit) and against R's own: bonferroni min(1, m p);
    holm, over p sorted ascending, the running maximum of (m - i + 1) p(i),
    capped at 1; bh, over p sorted descending (i from m down to 1), the
    running minimum of (m / i) p(i), m / i rounded first, capped at 1. NaN
    stays NaN and is not counted in m; with m <= 1 nothing changes; a value
    outside [0, 1] raises InputError."""
    values = np.array(p, dtype=np.float64, copy=True)
    flat = values.reshape(-1)
    present = np.flatnonzero(~np.isnan(flat))
    kept = flat[present]
    outside = np.flatnonzero(~((kept >= 0.0) & (kept <= 1.0)))
    if outside.size:
        i = int(present[outside[0]])
        raise npgc.InputError(f"p must be from 0 to 1 (it is {flat[i]!r} at index {i})", "bad_option")
    m = kept.size
    if m <= 1 or method == "none":
        return values
    if method == "bonferroni":
        adjusted = np.minimum(1.0, float(m) * kept)
    elif method == "holm":
        order = np.argsort(kept, kind="stable")
        factors = (m - np.arange(m, dtype=np.int64)).astype(np.float64)  # m + 1 - i, i = 1..m
        adjusted = np.empty(m)
        adjusted[order] = np.minimum(1.0, np.maximum.accumulate(factors * kept[order]))
    else:
        order = np.argsort(-kept, kind="stable")  # descending, ties in their order
        i = np.arange(m, 0, -1, dtype=np.int64).astype(np.float64)
        adjusted = np.empty(m)
        adjusted[order] = np.minimum(1.0, np.minimum.accumulate((float(m) / i) * kept[order]))
    flat[present] = adjusted
    return values


def table(n=90, k=4, seed=3):
    """k columns of n values: AR(1) noise, column B driven by A's past."""
    rng = np.random.default_rng(seed)
    noise = rng.standard_normal((n, k))
    values = np.zeros((n, k))
    for t in range(1, n):
        values[t] = 0.3 * values[t - 1] + noise[t]
        values[t, 1] += 0.6 * values[t - 1, 0]
    return pd.DataFrame(values, columns=list("ABCDEFGH"[:k]) if k <= 8 else [f"s{j}" for j in range(k)])


def quiet(call, *args, **kwargs):
    """call with npgc's warnings silenced (the small runs here all warn)."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", npgc.NpgcWarning)
        return call(*args, **kwargs)


def frame_of(*args, **kwargs):
    """all_pairs' frame, its warnings silenced."""
    return quiet(npgc.all_pairs, *args, **kwargs).to_frame()


def wrapped(seed):
    seed &= 0xFFFFFFFF
    return seed - (1 << 32) if seed >= (1 << 31) else seed


def expected_rows(data, pairs, seeds, **options):
    """The rows all_pairs owes, built from single npgc.scan runs."""
    rows = []
    for (a, b), s in zip(pairs, seeds):
        r = npgc.scan(data[a], data[b], seed=s, **options)
        for lag, stat, p, v in zip(r.lags, r.statistics, r.p_values, r.defined_replicates):
            direction = f"{a} -> {b}" if lag < 0 else f"{b} -> {a}" if lag > 0 else None
            rows.append((a, b, r.n, r.seed, int(lag), direction, stat, p, int(v)))
    return rows


def rows_of(frame):
    return [tuple(row) for row in frame[["first", "second", "n", "seed", "lag", "direction", "statistic",
                                          "p_value", "defined_replicates"]].itertuples(index=False)]


def same_rows(got, expected):
    """Rows equal, NaN equal to NaN, every float bit for bit."""
    assert len(got) == len(expected)
    for g, e in zip(got, expected):
        assert len(g) == len(e)
        for x, y in zip(g, e):
            if isinstance(y, float):
                assert (math.isnan(x) and math.isnan(y)) or np.float64(x).tobytes() == np.float64(y).tobytes()
            else:
                assert x == y


def test_the_frame_is_single_scans_with_consecutive_seeds():
    data = table()
    pairs = [("A", "B"), ("A", "C"), ("A", "D"), ("B", "C"), ("B", "D"), ("C", "D")]
    # From 2^31 - 3 the seeds wrap past 2^31 into the negative, as npgc.scan takes them.
    start = (1 << 31) - 3
    frame = frame_of(data, seed=start, **QUICK, threads=3)
    assert list(frame.columns) == list(npgc.FRAME_COLUMNS + npgc.ADJUSTED_COLUMNS)
    seeds = [wrapped(start + k) for k in range(len(pairs))]
    assert seeds[3] == -(1 << 31)
    same_rows(rows_of(frame), expected_rows(data, pairs, seeds, **QUICK))
    # Every column of Result.to_frame, whatever it holds: the pair's columns
    # name its series, so its directions too.
    for k, ((a, b), s) in enumerate(zip(pairs, seeds)):
        alone = quiet(npgc.scan, data[a], data[b], seed=s, **QUICK).to_frame()
        rows = frame[(frame["first"] == a) & (frame["second"] == b)][list(alone.columns)].reset_index(drop=True)
        pd.testing.assert_frame_equal(rows, alone, check_exact=True)


@pytest.mark.parametrize("form", ["frame", "dict", "array"])
def test_every_form_of_table_gives_the_same_pairs(form):
    data = table(k=3)
    if form == "frame":
        given, names = data, ["A", "B", "C"]
    elif form == "dict":
        given, names = {name: data[name].to_numpy() for name in data.columns}, ["A", "B", "C"]
    else:
        given, names = data.to_numpy(), ["1", "2", "3"]
    frame = frame_of(given, seed=-7, **QUICK)
    columns = {new: data[old] for new, old in zip(names, "ABC")}
    pairs = [(names[0], names[1]), (names[0], names[2]), (names[1], names[2])]
    same_rows(rows_of(frame), expected_rows(columns, pairs, [-7, -6, -5], **QUICK))


@pytest.mark.parametrize("given, columns, pairs", [
    ("frame", ["C", "A", "D"], [("C", "A"), ("C", "D"), ("A", "D")]),
    ("frame", ("B", "D"), [("B", "D")]),
    ("array", [3, 1], [("3", "1")]),
    ("array", ["2", 4, "3"], [("2", "4"), ("2", "3"), ("4", "3")]),
])
def test_columns_chooses_and_orders_the_pairs(given, columns, pairs):
    data = table()
    source = data if given == "frame" else data.to_numpy()
    frame = frame_of(source, columns=columns, seed=11, **QUICK)
    lookup = data if given == "frame" else {str(j + 1): data.iloc[:, j] for j in range(4)}
    same_rows(rows_of(frame), expected_rows(lookup, pairs, range(11, 11 + len(pairs)), **QUICK))


@pytest.mark.parametrize("source, columns, error, match", [
    ("frame", ["A"], ValueError, r"two or more numeric columns; it has only column 'A'"),
    ("frame", [], ValueError, r"it has no column"),
    ("frame", ["A", "Z"], ValueError, r"data has no column 'Z'"),
    ("frame", ["A", "B", "A"], ValueError, r"column 'A' is named twice"),
    ("frame", "AB", TypeError, r"columns must be a list"),
    ("frame", ["A", "text"], ValueError, r"it has only column 'A' \(see the warnings\)"),
    ("array", [1, 5], ValueError, r"there is no column 5 \(data has columns 1 to 4\)"),
    ("array", [0, 1], ValueError, r"there is no column 0"),
    ("array", ["1", "A"], ValueError, r"data has no column 'A'"),
])
def test_columns_refused(source, columns, error, match):
    data = table()
    data["text"] = "word"
    given = data if source == "frame" else data[list("ABCD")].to_numpy()
    with pytest.raises(error, match=match):
        quiet(npgc.all_pairs, given, columns=columns, seed=1, **QUICK)


@pytest.mark.parametrize("data, error, match", [
    (np.zeros(10), ValueError, r"two-dimensional"),
    ([[1.0, 2.0], [3.0, 4.0]], TypeError, r"not list"),
    (np.array([["a", "b"], ["c", "d"]]), ValueError, r"it has no column \(see the warnings\)"),
    ({"a": [1.0, 3.0, 2.0], "b": ["x", "y", "z"]}, ValueError, r"it has only column 'a'"),
    ({"a": [1.0, 2.0, 3.0], "b": [1.0, "y", 3.0], "c": [3.0, 1.0, 2.0]}, TypeError,
     r"column 'b' must be a one-dimensional array of real numbers; column 'b'\[1\] is str"),
    ({"a": "text", "b": [1.0, 2.0]}, TypeError, r"column 'a' must be"),
    (pd.DataFrame(np.zeros((5, 2)), columns=["a", "a"]), ValueError, r"more than one column named 'a'"),
])
def test_tables_refused(data, error, match):
    with pytest.raises(error, match=match):
        quiet(npgc.all_pairs, data, seed=1, **QUICK)


def said(caught, kind=None):
    """The sentences of npgc's warnings recorded, of one kind of notice or all."""
    return [str(w.message) for w in caught
            if issubclass(w.category, npgc.NpgcWarning) and kind in (None, w.message.notice.kind)]


def test_a_column_that_is_not_numbers_is_left_out_by_the_librarys_rule():
    data = table(k=3)
    data.insert(1, "label", ["w"] * len(data))
    data.insert(3, "flag", [True] * len(data))
    data.insert(4, "late", [None, None, "x"] + [1.0] * (len(data) - 3))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        study = npgc.all_pairs(data, seed=2, **QUICK)
    assert said(caught, "column_left_out") == [
        "column 'label' is left out: its first value, 'w' on row 0, is not a number",
        "column 'flag' is left out: its first value, 'True' on row 0, is not a number",
        "column 'late' is left out: its first value, 'x' on row 2, is not a number"]
    assert [(n.column, n.reason, n.text, n.row) for n in study.notices if n.kind == "column_left_out"] == [
        (1, "not_numbers", "w", 0), (3, "not_numbers", "True", 0), (4, "not_numbers", "x", 2)]
    assert study.pairs == (("A", "B"), ("A", "C"), ("B", "C")) and study.columns == ("A", "B", "C")
    # Whole-number, nullable and object columns of numbers are numbers.
    data["whole"] = np.arange(len(data)) % 7
    data["nullable"] = pd.array(np.arange(len(data)) % 5, dtype="Int64")
    data["boxed"] = pd.Series([float(v) for v in data["C"]], dtype=object)
    frame = frame_of(data, columns=["whole", "nullable", "A", "boxed"], seed=2, **QUICK)
    expected = expected_rows(data, [("whole", "nullable"), ("whole", "A"), ("whole", "boxed"), ("nullable", "A"),
                                    ("nullable", "boxed"), ("A", "boxed")], [2, 3, 4, 5, 6, 7], **QUICK)
    same_rows(rows_of(frame), expected)
    # A dated index names the row.
    dated = data[["A", "B", "label"]].set_index(pd.date_range("2020-01-01", periods=len(data)))
    with pytest.warns(npgc.NpgcWarning, match=r"^column 'label' is left out: its first value, 'w' on row "
                                              r"2020-01-01 \(index 0\), is not a number$"):
        npgc.all_pairs(dated, seed=2, replicates=19, max_lag=1)


@pytest.mark.parametrize("drop_missing", [False, True])
@pytest.mark.parametrize("form", ["frame", "dict", "csv"])
def test_an_empty_column_is_left_out_as_the_command_line_leaves_it(form, drop_missing, tool, tmp_path):
    data = table(k=2)
    given = {"a": data["A"].to_numpy(), "m": np.full(len(data), np.nan), "b": data["B"].to_numpy()}
    if form == "frame":
        given = pd.DataFrame(given)
    elif form == "csv":
        path = tmp_path / "a-m-b.csv"
        pd.DataFrame(given).to_csv(path, index=False, float_format="%.17g")
        given = pd.read_csv(path)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        study = npgc.all_pairs(given, seed=4, drop_missing=drop_missing, **QUICK)
    assert said(caught, "column_left_out") == ["column 'm' is left out: it holds no values"]
    assert study.pairs == (("a", "b"),) and study.notices[0].fields()["column"] == 1
    same_rows(rows_of(study.to_frame()), expected_rows({"a": data["A"], "b": data["B"]}, [("a", "b")], [4], **QUICK))
    if form == "csv":
        done = subprocess.run([tool, "--all-pairs", "--seed", "4", "--replicates", "19", "--max-lag", "2",
                               "--format", "csv"] + (["--drop-missing"] if drop_missing else []) + [str(path)],
                              capture_output=True, text=True, timeout=600)
        assert done.returncode == 0, done.stderr
        assert "is left out: it holds no values" in done.stderr
        assert {tuple(line.split(",")[:2]) for line in done.stdout.splitlines()[1:]} == {("a", "b")}


def test_drop_missing_works_pair_by_pair():
    data = table(k=3)
    data.loc[[4, 9], "A"] = np.nan
    data.loc[[9, 20, 30], "C"] = np.nan
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        study = npgc.all_pairs(data, seed=40, drop_missing=True, **QUICK)
    pairs = [("A", "B"), ("A", "C"), ("B", "C")]
    same_rows(rows_of(study.to_frame()), expected_rows(data, pairs, [40, 41, 42], drop_missing=True, **QUICK))
    assert [r.n for r in study.results] == [88, 86, 87]
    # The rows each pair dropped, as the library counts them.
    assert said(caught, "rows_dropped") == [
        "columns 'A' (x) and 'B' (y): dropped 2 rows with a missing cell (the first on row 4)",
        "columns 'A' (x) and 'C' (y): dropped 4 rows with a missing cell (the first on row 4)",
        "columns 'B' (x) and 'C' (y): dropped 3 rows with a missing cell (the first on row 9)"]


def test_a_failing_pair_is_named_by_its_columns():
    data = table(k=4)
    data.loc[6, "C"] = np.nan
    with pytest.raises(npgc.InputError) as caught:
        quiet(npgc.all_pairs, data, seed=1, **QUICK)
    # The first pair that fails is (A, C), pair 1.
    assert caught.value.pair == 1 and caught.value.kind == "not_finite" and caught.value.index == 6
    assert str(caught.value) == ("columns 'A' (x) and 'C' (y): 'C' holds nan at index 6; every value must be a "
                                 "finite number (drop_missing=True drops every position where either series is NaN)")
    data.loc[6, "C"] = 1.0
    data["D"] = 2.0
    with pytest.raises(npgc.InputError) as caught:
        quiet(npgc.all_pairs, data, seed=1, **QUICK)
    assert caught.value.pair == 2 and caught.value.kind == "all_equal"
    assert str(caught.value) == "columns 'A' (x) and 'D' (y): the values of 'D' are all equal; there is nothing to test"


def test_columns_of_different_lengths_are_named_in_the_sentence_too():
    rng = np.random.default_rng(9)
    with pytest.raises(npgc.InputError) as caught:
        npgc.all_pairs({"a": rng.standard_normal(40), "b": rng.standard_normal(39)}, seed=1, **QUICK)
    e = caught.value
    assert (e.kind, e.pair, e.length, e.limit) == ("lengths_differ", 0, 40, 39)
    assert str(e) == "columns 'a' (x) and 'b' (y): 'a' and 'b' differ in length (40 values and 39 values)"


def test_a_masked_entry_and_a_dated_row_are_named_in_the_columns_terms():
    data = table(k=3)
    masked = np.ma.masked_array(data["B"].to_numpy(), mask=np.arange(len(data)) == 5)
    with pytest.raises(npgc.InputError) as caught:
        quiet(npgc.all_pairs, {"A": data["A"].to_numpy(), "B": masked}, seed=1, **QUICK)
    assert str(caught.value) == ("columns 'A' (x) and 'B' (y): 'B' is masked at index 5; a masked entry is a missing "
                                 "value (drop_missing=True drops every position where either series is missing)")
    dated = data.set_index(pd.date_range("2021-03-01", periods=len(data)))
    dated.iloc[[2, 7], 2] = [np.nan, np.inf]
    with pytest.raises(npgc.InputError) as caught:
        quiet(npgc.all_pairs, dated, seed=1, drop_missing=True, **QUICK)
    # Pair (A, C) dropped row 2: the library's index 6 is the table's row 7.
    assert (caught.value.pair, caught.value.index) == (1, 7)
    assert str(caught.value) == ("columns 'A' (x) and 'C' (y): 'C' holds inf at 2021-03-08 (index 7); every value "
                                 "must be a finite number")


def test_a_fresh_seed_is_drawn_once_for_the_run():
    data = table(k=3)
    study = quiet(npgc.all_pairs, data, **QUICK)
    seeds = [r.seed for r in study.results]
    assert seeds == [wrapped(study.seed + k) for k in range(3)]
    again = frame_of(data, seed=seeds[0], **QUICK)
    same_rows(rows_of(again), rows_of(study.to_frame()))


@pytest.mark.parametrize("method", ["bh", "holm", "bonferroni", "none", None])
def test_p_adjusted_is_over_every_tested_lag_of_the_run(method):
    data = table()
    study = quiet(npgc.all_pairs, data, seed=8, adjust=method, **QUICK)
    frame = study.to_frame()
    tested = frame["lag"] != 0
    p = frame.loc[tested, "p_value"].to_numpy()
    assert study.family == np.count_nonzero(~np.isnan(p))
    if method in ("none", None):
        assert study.adjustment == "none" and study.p_adjusted is None
        assert list(frame.columns) == list(npgc.FRAME_COLUMNS)
        return
    assert study.adjustment == method
    assert frame.loc[tested, "p_adjusted"].to_numpy().tobytes() == npgc.adjust(p, method).tobytes()
    assert frame.loc[~tested, "p_adjusted"].isna().all()
    assert (frame["adjustment"] == method).all() and (frame["family"] == study.family).all()
    assert np.concatenate(study.p_adjusted).tobytes() == frame["p_adjusted"].to_numpy().tobytes()


# (method, p, adjusted): worked by hand from the definitions.
HAND = [
    ("bonferroni", [0.01, 0.02, 0.03, 0.5], [0.04, 0.08, 0.12, 1.0]),
    ("holm", [0.03, 0.01, 0.04, 0.02], [0.06, 0.04, 0.06, 0.06]),
    ("holm", [0.01, 0.5, 0.2], [0.03, 0.5, 0.4]),
    ("bh", [0.01, 0.02, 0.03, 0.04], [0.04, 0.04, 0.04, 0.04]),
    ("bh", [0.04, 0.001, 0.5, 0.03], [0.04 * 4 / 3, 0.004, 0.5, 0.04 * 4 / 3]),
    ("bh", [float("nan"), 0.2, float("nan"), 0.1], [float("nan"), 0.2, float("nan"), 0.2]),
    ("holm", [0.3], [0.3]),
    ("bonferroni", [float("nan"), 0.3], [float("nan"), 0.3]),
    ("bh", [], []),
    ("none", [0.7, float("nan")], [0.7, float("nan")]),
]


@pytest.mark.parametrize("method, p, adjusted", HAND)
def test_adjust_by_hand(method, p, adjusted):
    # The numpy arithmetic, and npgc.adjust (the library's where it has it).
    adjusters = [numpy_adjust] + ([npgc.adjust] if method != "none" else [])
    for adjuster in adjusters:
        got = adjuster(p, method)
        assert got.dtype == np.float64 and got.shape == (len(p),)
        np.testing.assert_allclose(got, adjusted, rtol=1e-15, atol=0)


def test_adjust_copies():
    p = np.array([0.01, 0.2, np.nan, 0.04])
    got = npgc.adjust(p, "bonferroni")
    assert got.shape == (4,) and np.isnan(got[2])
    assert got[0] == 0.03 and p[0] == 0.01
    for outside in ([0.2, 1.5], [np.nan, -0.0001], [np.inf, 0.1], [0.3, -np.inf]):
        for adjuster, method in ((npgc.adjust, "bh"), (numpy_adjust, "none")):
            with pytest.raises(npgc.InputError) as caught:
                adjuster(outside, method)
            assert caught.value.kind == "bad_option"
    with pytest.raises(ValueError, match=r"must be one of 'bh', 'holm', 'bonferroni'"):
        npgc.adjust(p, "BH")
    with pytest.raises(ValueError, match=r"not 'fdr'"):
        npgc.all_pairs(table(), adjust="fdr", **QUICK)


def cases_for_r():
    """p-value vectors with ties, NaN, 1 and values whose adjusted figures
    round differently by the order of operations."""
    rng = np.random.default_rng(5)
    cases = [
        rng.uniform(size=50),
        np.round(rng.uniform(size=200), 2),          # many ties
        np.where(rng.uniform(size=300) < 0.2, np.nan, (rng.integers(1, 100, 300)) / 100),
        np.arange(1, 1001) / 1001,                    # multiples of 1/(R + 1), as npgc gives
        np.array([1e-300, 1.0, 0.5, 0.5, np.nan, 1 / 3]),
        rng.uniform(size=7) ** 6,
    ]
    return cases


def test_adjust_equals_r_p_adjust_bit_for_bit(tmp_path):
    rscript = shutil.which("Rscript")
    if rscript is None:
        pytest.skip("Rscript is not installed")
    cases = cases_for_r()
    lines = [" ".join("NA" if math.isnan(v) else float(v).hex() for v in case) for case in cases]
    (tmp_path / "in.txt").write_text("\n".join(lines) + "\n")
    script = tmp_path / "adjust.R"
    script.write_text(r"""
lines <- readLines(commandArgs(trailingOnly = TRUE)[1L])
for (line in lines) {
    p <- as.numeric(strsplit(line, " ")[[1L]])
    for (method in c("BH", "holm", "bonferroni", "none"))
        cat(method, ifelse(is.na(p.adjust(p, method)), "NA", sprintf("%a", p.adjust(p, method))), "\n")
}
""")
    done = subprocess.run([rscript, str(script), str(tmp_path / "in.txt")], capture_output=True, text=True,
                          timeout=120, check=True)
    out = done.stdout.splitlines()
    names = {"BH": "bh", "holm": "holm", "bonferroni": "bonferroni", "none": "none"}
    assert len(out) == 4 * len(cases)
    for k, case in enumerate(cases):
        for line in out[4 * k: 4 * k + 4]:
            method, *values = line.split()
            expected = np.array([math.nan if v == "NA" else float.fromhex(v) for v in values])
            assert numpy_adjust(case, names[method]).tobytes() == expected.tobytes(), (k, method)
            if method != "none":
                assert npgc.adjust(case, names[method]).tobytes() == expected.tobytes(), (k, method)


def test_core_adjust_equals_the_numpy_adjust():
    if not hasattr(_core, "adjust"):
        pytest.skip("the compiled layer has no adjust yet")
    for case in cases_for_r() + [np.array(p, dtype=float) for _, p, _ in HAND]:
        for method in ("bh", "holm", "bonferroni"):
            assert _core.adjust(np.ascontiguousarray(case, dtype=np.float64), method).tobytes() == \
                numpy_adjust(case, method).tobytes()


@pytest.mark.parametrize("columns, options, advice", [
    (3, {"replicates": 19, "max_lag": 1}, (19, 6, 119)),
    (3, {"replicates": 119, "max_lag": 1}, None),
    (3, {"replicates": 118, "max_lag": 1}, (118, 6, 119)),
    (3, {"replicates": 19, "max_lag": 1, "adjust": "none"}, None),
    (20, {"replicates": 19, "max_lag": 5}, (19, 1900, 37999)),
])
def test_warns_when_a_lone_discovery_cannot_pass(columns, options, advice):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        study = npgc.all_pairs(table(n=200, k=columns), seed=1, **options)
    messages = said(caught, "too_few_replicates")
    if advice is None:
        assert messages == []
        return
    replicates, family, needed = advice
    assert study.family == family
    notice = study.notices[-1]
    assert (notice.kind, notice.replicates, notice.family, notice.needed) == ("too_few_replicates", *advice)
    start = (f"with {replicates} replicates the smallest p-value is {1 / (replicates + 1):.3g}, too large for a lone "
             f"discovery among {family} tests to pass at 0.05 under any adjustment (it needs at most 0.05/{family}, "
             f"about {0.05 / family:.3g})")
    if needed <= npgc.REPLICATES_MAX:
        assert messages == [start + f"; use more replicates (replicates={needed} or more, and stop_after=10 keeps "
                                    "their cost down) or a smaller family (a smaller max_lag)"]
    else:
        assert messages == [start + f"; that takes {needed} replicates, more than 32767, so test a smaller family "
                                    "(fewer columns, a smaller max_lag)"]
    assert [w.filename for w in caught if "replicates" in str(w.message)] == [__file__]


def test_options_are_the_librarys_and_progress_sees_every_pair_together():
    data = table(k=3)
    with pytest.raises(TypeError, match="unexpected keyword argument 'replicate'"):
        npgc.all_pairs(data, seed=1, replicate=19)
    with pytest.raises(TypeError, match="drop_missing must be True or False"):
        npgc.all_pairs(data, seed=1, drop_missing="yes", **QUICK)
    seen = []
    study = quiet(npgc.all_pairs, data, seed=1, threads=2, progress=lambda **figures: seen.append(figures), **QUICK)
    assert seen and seen[-1]["lag_count"] == 3 * 5 and seen[-1]["lags_done"] == 15
    assert study.options["threads"] == 2
    with pytest.raises(npgc.Cancelled):
        quiet(npgc.all_pairs, data, seed=1, progress=lambda **figures: False, **QUICK)
