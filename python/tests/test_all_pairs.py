"""npgc.all_pairs: every pair of a table's columns, each what npgc.scan gives
for its seed, with p-values adjusted over the run; npgc.adjust against R's
p.adjust."""

import math
import re
import shutil
import subprocess
import warnings

import numpy as np
import pandas as pd
import pytest

import npgc
from npgc import _core

QUICK = {"replicates": 19, "max_lag": 2}
numpy_adjust = npgc._panel._numpy_adjust  # R's p.adjust arithmetic, "none" included


def table(n=90, k=4, seed=3):
    """k columns of n values: AR(1) noise, column B driven by A's past."""
    rng = np.random.default_rng(seed)
    noise = rng.standard_normal((n, k))
    values = np.zeros((n, k))
    for t in range(1, n):
        values[t] = 0.3 * values[t - 1] + noise[t]
        values[t, 1] += 0.6 * values[t - 1, 0]
    return pd.DataFrame(values, columns=list("ABCDEFGH"[:k]))


def quiet(call, *args, **kwargs):
    """call with npgc's warnings silenced (the small runs here all warn)."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", npgc.NpgcWarning)
        return call(*args, **kwargs)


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
    frame = quiet(npgc.all_pairs, data, seed=start, **QUICK, threads=3)
    single = list(npgc.scan(data["A"], data["B"], 1, **QUICK).to_frame().columns)
    after = single.index("p_value") + 1
    assert list(frame.columns) == ["first", "second", "n", "seed"] + single[:after] + ["p_adjusted"] + single[after:]
    seeds = [wrapped(start + k) for k in range(len(pairs))]
    assert seeds[3] == -(1 << 31)
    same_rows(rows_of(frame), expected_rows(data, pairs, seeds, **QUICK))
    # Every column of Result.to_frame but direction, whatever it holds.
    for k, ((a, b), s) in enumerate(zip(pairs, seeds)):
        alone = npgc.scan(data[a], data[b], seed=s, **QUICK).to_frame().drop(columns="direction")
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
    frame = quiet(npgc.all_pairs, given, seed=-7, **QUICK)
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
    frame = quiet(npgc.all_pairs, source, columns=columns, seed=11, **QUICK)
    lookup = data if given == "frame" else {str(j + 1): data.iloc[:, j] for j in range(4)}
    same_rows(rows_of(frame), expected_rows(lookup, pairs, range(11, 11 + len(pairs)), **QUICK))


@pytest.mark.parametrize("source, columns, error, match", [
    ("frame", ["A"], ValueError, r"two or more numeric columns; it has only column 'A'"),
    ("frame", [], ValueError, r"it has no column"),
    ("frame", ["A", "Z"], ValueError, r"data has no column 'Z'"),
    ("frame", ["A", "B", "A"], ValueError, r"column 'A' is named twice"),
    ("frame", "AB", TypeError, r"columns must be a list"),
    ("frame", ["A", "text"], TypeError, r"column 'text' does not hold numbers"),
    ("array", [1, 5], ValueError, r"there is no column 5 \(data has columns 1 to 4\)"),
    ("array", [0, 1], ValueError, r"there is no column 0"),
    ("array", ["1", "A"], ValueError, r"data has no column 'A'"),
])
def test_columns_refused(source, columns, error, match):
    data = table()
    data["text"] = "word"
    given = data if source == "frame" else data[list("ABCD")].to_numpy()
    with pytest.raises(error, match=match):
        npgc.all_pairs(given, columns=columns, seed=1, **QUICK)


@pytest.mark.parametrize("data, error, match", [
    (np.zeros(10), ValueError, r"two-dimensional"),
    ([[1.0, 2.0], [3.0, 4.0]], TypeError, r"not list"),
    (np.array([["a", "b"], ["c", "d"]]), TypeError, r"column '1' must be a one-dimensional array of real numbers"),
    ({"a": [1.0, 2.0, 3.0], "b": ["x", "y", "z"]}, TypeError, r"column 'b' must be"),
    (pd.DataFrame(np.zeros((5, 2)), columns=["a", "a"]), ValueError, r"more than one column named 'a'"),
])
def test_tables_refused(data, error, match):
    with pytest.raises(error, match=match):
        npgc.all_pairs(data, seed=1, **QUICK)


def test_a_data_frame_leaves_out_columns_that_are_not_numbers():
    data = table(k=3)
    data.insert(1, "label", ["w"] * len(data))
    data.insert(3, "flag", [True] * len(data))
    with pytest.warns(npgc.NpgcWarning, match=r"leaves out .*'label' \(object\), 'flag' \(bool\)"):
        frame = npgc.all_pairs(data, seed=2, **QUICK)
    assert list(dict.fromkeys(zip(frame["first"], frame["second"]))) == [("A", "B"), ("A", "C"), ("B", "C")]
    # Whole-number and nullable columns are numbers.
    data["whole"] = np.arange(len(data)) % 7
    data["nullable"] = pd.array(np.arange(len(data)) % 5, dtype="Int64")
    frame = quiet(npgc.all_pairs, data, columns=["whole", "nullable", "A"], seed=2, **QUICK)
    same_rows(rows_of(frame), expected_rows(data, [("whole", "nullable"), ("whole", "A"), ("nullable", "A")],
                                            [2, 3, 4], **QUICK))


def test_drop_missing_works_pair_by_pair():
    data = table(k=3)
    data.loc[[4, 9], "A"] = np.nan
    data.loc[[9, 20, 30], "C"] = np.nan
    frame = quiet(npgc.all_pairs, data, seed=40, drop_missing=True, **QUICK)
    pairs = [("A", "B"), ("A", "C"), ("B", "C")]
    same_rows(rows_of(frame), expected_rows(data, pairs, [40, 41, 42], drop_missing=True, **QUICK))
    assert list(frame.groupby(["first", "second"], sort=False)["n"].first()) == [88, 86, 87]


def test_a_failing_pair_is_named_by_its_columns():
    data = table(k=4)
    data.loc[6, "C"] = np.nan
    if not hasattr(npgc.InputError("", "not_finite"), "pair"):
        with pytest.raises(npgc.InputError):
            quiet(npgc.all_pairs, data, seed=1, **QUICK)
        pytest.skip("npgc.InputError has no pair yet")
    with pytest.raises(npgc.InputError) as caught:
        quiet(npgc.all_pairs, data, seed=1, **QUICK)
    # The first pair that fails is (A, C), pair 1.
    assert caught.value.pair == 1 and caught.value.kind == "not_finite"
    assert str(caught.value).startswith("columns 'A' (x) and 'C' (y): ")
    data.loc[6, "C"] = 1.0
    data["D"] = 2.0
    with pytest.raises(npgc.InputError) as caught:
        quiet(npgc.all_pairs, data, seed=1, **QUICK)
    assert caught.value.pair == 2 and caught.value.kind == "all_equal"
    assert str(caught.value).startswith("columns 'A' (x) and 'D' (y): ")


def test_a_fresh_seed_is_drawn_once_for_the_run():
    data = table(k=3)
    frame = quiet(npgc.all_pairs, data, **QUICK)
    seeds = list(frame.groupby(["first", "second"], sort=False)["seed"].first())
    assert seeds == [wrapped(seeds[0] + k) for k in range(3)]
    again = quiet(npgc.all_pairs, data, seed=seeds[0], **QUICK)
    same_rows(rows_of(again), rows_of(frame))


@pytest.mark.parametrize("method", ["bh", "holm", "bonferroni", "none", None])
def test_p_adjusted_is_over_every_tested_lag_of_the_run(method):
    data = table()
    frame = quiet(npgc.all_pairs, data, seed=8, adjust=method, **QUICK)
    tested = frame["lag"] != 0
    p = frame.loc[tested, "p_value"].to_numpy()
    expected = p if method in ("none", None) else npgc.adjust(p, method)
    assert frame.loc[tested, "p_adjusted"].to_numpy().tobytes() == expected.tobytes()
    assert frame.loc[~tested, "p_adjusted"].isna().all()
    if method in ("none", None):
        assert frame.loc[tested, "p_adjusted"].to_numpy().tobytes() == frame.loc[tested, "p_value"].to_numpy().tobytes()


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


def test_adjust_keeps_shape_and_copies():
    p = np.array([[0.01, 0.2], [np.nan, 0.04]])
    got = npgc.adjust(p, "bonferroni")
    assert got.shape == (2, 2) and np.isnan(got[1, 0])
    assert got[0, 0] == 0.03 and p[0, 0] == 0.01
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


@pytest.mark.parametrize("columns, options, warned", [
    (3, {"replicates": 19, "max_lag": 1}, r"among the 6 tests .* replicates=119 or more \(20 x 6 - 1\).*stop_after"),
    (3, {"replicates": 119, "max_lag": 1}, None),
    (3, {"replicates": 118, "max_lag": 1}, r"replicates=119 or more"),
    (3, {"replicates": 19, "max_lag": 1, "adjust": "none"}, None),
    (8, {"replicates": 19, "max_lag": 63},
     r"among the 3528 tests .* 70559 replicates \(20 x 3528 - 1\), more than the 32767 a scan can run: "
     r"test a smaller family"),
])
def test_warns_when_a_lone_discovery_cannot_pass(columns, options, warned):
    # The warning comes before the scan, which is cancelled at once.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(npgc.Cancelled):
            npgc.all_pairs(table(n=70, k=columns), seed=1, progress=lambda **f: False, **options)
    messages = [str(w.message) for w in caught if issubclass(w.category, npgc.NpgcWarning)]
    if warned is None:
        assert messages == []
    else:
        assert len(messages) == 1 and re.search(warned, messages[0]), messages
        assert caught[0].filename == __file__
