"""Studies through the Python module: a table of studies, each held against
single npgc.scan calls and npgc.adjust, with the library's notices by kind
and figures; the same family and advice as the command line; every warning
a notice of the library; and the summary of an all-pairs result."""

import json
import math
import pickle
import subprocess
import warnings

import numpy as np
import pandas as pd
import pytest

import npgc


def noise(n, seed):
    return np.random.default_rng(seed).standard_normal(n)


def walk(n, seed):
    return np.cumsum(noise(n, seed))


def led(n, seed):
    """Column b driven by column a's last value, beside a."""
    a = noise(n, seed)
    b = 0.9 * np.roll(a, 1) + 0.3 * noise(n, seed + 1)
    b[0] = 0.0
    return a, b


def with_missing(values, where):
    values = values.copy()
    values[where] = np.nan
    return values


N = 80
LED_A, LED_B = led(N, 30)

# Each study: its table, its options, the pairs it makes, the notices it
# gives (kind, pair, figures), or the error it refuses with (kind, pair,
# message).
STUDIES = [
    dict(name="one pair", table={"a": noise(N, 1), "b": noise(N, 2)}, options=dict(replicates=99, max_lag=2),
         pairs=[("a", "b")], notices=[]),
    dict(name="three pairs, a walk among them, too few replicates for the family",
         table={"w": walk(N, 3), "b": noise(N, 4), "c": noise(N, 5)}, options=dict(replicates=19, max_lag=1),
         adjust="holm", pairs=[("w", "b"), ("w", "c"), ("b", "c")],
         notices=[("non_stationary", 0, dict(series=1, column=0, first="w", second="b", transform="none")),
                  ("too_few_replicates", -1, dict(replicates=19, family=6, needed=119))]),
    dict(name="a column left out", table={"a": LED_A, "m": np.full(N, np.nan), "b": LED_B},
         options=dict(replicates=39, max_lag=1), adjust="bonferroni", pairs=[("a", "b")],
         notices=[("column_left_out", -1, dict(column=1, first="m", reason="no_values"))]),
    dict(name="rows dropped pair by pair", drop_missing=True,
         table={"a": with_missing(noise(N, 6), [3]), "b": noise(N, 7), "c": with_missing(noise(N, 8), [3, 40])},
         options=dict(replicates=19, max_lag=1), adjust="none", pairs=[("a", "b"), ("a", "c"), ("b", "c")],
         notices=[("rows_dropped", 0, dict(dropped=1, row=3)), ("rows_dropped", 1, dict(dropped=2, row=3)),
                  ("rows_dropped", 2, dict(dropped=2, row=3))]),
    dict(name="a pair with an error at the end, refused before any scan", drop_missing=True,
         table={"a": noise(N, 9), "b": with_missing(noise(N, 10), slice(0, 40)),
                "c": with_missing(noise(N, 11), slice(40, N))},
         options=dict(replicates=19, max_lag=2),
         error=("too_short", 2, "columns 'b' (x) and 'c' (y): the series hold 0 values; at least 4 are needed "
                                f"({N} of {N} positions were dropped as missing)")),
]


def run(study):
    """(the StudyResult or the InputError, the warnings, the progress calls)."""
    calls = []

    def progress(**figures):
        calls.append(figures)

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            got = npgc.all_pairs(study["table"], seed=100, adjust=study.get("adjust", "bh"),
                                 drop_missing=study.get("drop_missing", False), progress=progress,
                                 **study["options"])
        except npgc.InputError as e:
            got = e
    return got, [w for w in caught if issubclass(w.category, npgc.NpgcWarning)], calls


@pytest.mark.parametrize("study", STUDIES, ids=[s["name"] for s in STUDIES])
def test_a_study_is_its_single_scans_adjusted_together_with_the_librarys_notices(study):
    got, caught, calls = run(study)
    if "error" in study:
        kind, pair, message = study["error"]
        assert isinstance(got, npgc.InputError)
        assert (got.kind, got.pair, str(got)) == (kind, pair, message)
        assert calls == []  # every pair was checked before any work
        return
    assert got.pairs == tuple(study["pairs"])
    # Each pair is what npgc.scan gives for its own seed, with rows dropped as it drops them.
    tested = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", npgc.NpgcWarning)
        for k, ((a, b), r) in enumerate(zip(study["pairs"], got.results)):
            alone = npgc.scan(study["table"][a], study["table"][b], seed=100 + k,
                              drop_missing=study.get("drop_missing", False), **study["options"])
            assert r.names == (a, b) and r.seed == alone.seed and r.n == alone.n
            assert r.lines() == alone.lines()
            assert r.p_values.tobytes() == alone.p_values.tobytes()
            assert r.statistics.tobytes() == alone.statistics.tobytes()
            tested.append(r.p_values[r.lags != 0])
    p = np.concatenate(tested)
    assert got.family == np.count_nonzero(~np.isnan(p))
    method = study.get("adjust", "bh")
    if method == "none":
        assert got.p_adjusted is None
    else:
        adjusted = np.concatenate([q[r.lags != 0] for q, r in zip(got.p_adjusted, got.results)])
        assert adjusted.tobytes() == npgc.adjust(p, method).tobytes()
    # The notices by kind and figures, and the warnings that carried them.
    assert [(n.kind, n.pair) for n in got.notices] == [(kind, pair) for kind, pair, _ in study["notices"]]
    for notice, (_, _, figures) in zip(got.notices, study["notices"]):
        assert {name: notice.fields()[name] for name in figures} == figures
        if notice.kind == "non_stationary":
            r = got.results[notice.pair]
            assert notice.kpss == (r.kpss_x if notice.series == 1 else r.kpss_y) > npgc.KPSS_CRITICAL_1_PERCENT
    assert [w.message.notice for w in caught] == list(got.notices)
    assert all(w.category is npgc._notices.WARNING_CLASSES[w.message.notice.kind] for w in caught)
    assert all(w.filename == __file__ for w in caught)


# The 7-row table on which the family was once counted two ways: 6 of its 10
# tested lags have a p-value.
SEVEN_ROWS = """a,b
50.1,50.0
49.9,49.4
50.2,50.0
51.1,49.0
52.6,46.8
50.1,50.9
49.8,49.2
"""


def command_line_spelling(sentence):
    """A sentence of Python's notices as the command line spells options."""
    return (sentence.replace("replicates=", "--replicates ").replace("stop_after=", "--stop-after ")
            .replace("a smaller max_lag", "a smaller --max-lag"))


def test_the_seven_row_table_gets_the_command_lines_family_and_advice(tool, tmp_path):
    path = tmp_path / "table.csv"
    path.write_text(SEVEN_ROWS)
    done = subprocess.run([tool, "--all-pairs", "--max-lag", "5", "--seed", "1", "--format", "json", str(path)],
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    lags = json.loads(done.stdout)["lags"]
    tool_family = sum(1 for lag in lags if lag["lag"] != 0 and lag["p_value"] is not None)
    tool_warnings = [line[len("npgc: warning: "):] for line in done.stderr.splitlines()
                     if line.startswith("npgc: warning: ")]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        study = npgc.all_pairs(pd.read_csv(path), seed=1, max_lag=5)
    advice = [w.message for w in caught if w.message.notice.kind == "too_few_replicates"]
    assert study.family == tool_family == 6
    assert len(advice) == 1
    assert (advice[0].notice.replicates, advice[0].notice.family, advice[0].notice.needed) == (99, 6, 119)
    assert str(advice[0]) == ("with 99 replicates the smallest p-value is 0.01, too large for a lone discovery among 6 "
                              "tests to pass at 0.05 under any adjustment (it needs at most 0.05/6, about 0.00833); "
                              "use more replicates (replicates=119 or more, and stop_after=10 keeps their cost down) "
                              "or a smaller family (a smaller max_lag)")
    assert command_line_spelling(str(advice[0])) in tool_warnings
    # The same p-values and adjusted p-values, lag for lag.
    frame = study.to_frame()
    for row, lag in zip(frame.itertuples(index=False), lags):
        assert (row.first, row.second, row.lag) == (lag["first"], lag["second"], lag["lag"])
        for ours, theirs in ((row.p_value, lag["p_value"]), (row.p_adjusted, lag["p_adjusted"])):
            assert (math.isnan(ours) and theirs is None) or ours == theirs


def test_a_column_that_looks_non_stationary_is_named_once_not_once_per_pair():
    n = 300
    table = {"walk1": walk(n, 1), "noise1": noise(n, 2), "walk2": walk(n, 3), "noise2": noise(n, 4)}
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        study = npgc.all_pairs(table, seed=1, replicates=19, max_lag=1, adjust="none")
    said = [str(w.message) for w in caught if w.category is npgc.StationarityWarning]
    assert len(said) == 2 and said[0].startswith("'walk1' may be non-stationary") \
        and said[1].startswith("'walk2' may be non-stationary")
    assert [(n.pair, n.series, n.column) for n in study.notices if n.kind == "non_stationary"] == [(0, 1, 0), (1, 2, 2)]


def test_a_scan_alone_is_a_study_of_one():
    x = walk(200, 5)
    y = noise(200, 6)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        r = npgc.scan(x, y, 3, replicates=19, max_lag=2, names=("price", "volume"))
    assert [w.message.notice for w in caught] == list(r.notices)
    assert [(n.kind, n.pair, n.series, n.first, n.second) for n in r.notices] == [
        ("non_stationary", 0, 1, "price", "volume")]
    assert str(caught[0].message).startswith("'price' may be non-stationary (KPSS level statistic ")
    # The same study through a scanner, and as a pair of scan_many (named by its place).
    with npgc.Scanner(2) as scanner, warnings.catch_warnings(record=True) as many:
        warnings.simplefilter("always")
        alone = scanner.scan(x, y, 3, replicates=19, max_lag=2, names=("price", "volume"))
        both = scanner.scan_many([(y, y[::-1].copy(), 1), (x, y, 3, ("price", "volume"))], replicates=19, max_lag=2)
    assert alone.notices == r.notices and both[0].notices == ()
    assert [(n.message, n.pair) for n in both[1].notices] == [(n.message, 1) for n in r.notices]
    assert [str(w.message) for w in many] == [str(caught[0].message), "pairs[1]: " + str(caught[0].message)]


@pytest.mark.parametrize("replicates", [99, 500])
def test_a_stop_after_beyond_any_integer_names_the_replicates_as_the_librarys_range_does(replicates):
    with pytest.raises(npgc.InputError) as beyond:
        npgc.scan(noise(40, 1), noise(40, 2), 1, replicates=replicates, stop_after=2**40)
    with pytest.raises(npgc.InputError) as within:
        npgc.scan(noise(40, 1), noise(40, 2), 1, replicates=replicates, stop_after=replicates + 1)
    assert str(beyond.value) == (f"stop_after must be from 0 (off) to replicates ({replicates}) "
                                 "(it is 1099511627776)")
    assert (beyond.value.option, beyond.value.range, beyond.value.value) == (
        "stop_after", within.value.range, "1099511627776")
    # Below any integer too, and through every entry point.
    for call in (lambda **o: npgc.all_pairs({"a": noise(40, 1), "b": noise(40, 2)}, seed=1, **o),
                 lambda **o: npgc.Scanner(1).scan_many([(noise(40, 1), noise(40, 2), 1)], **o)):
        with pytest.raises(npgc.InputError) as caught:
            call(replicates=replicates, stop_after=-2**70)
        assert str(caught.value) == (f"stop_after must be from 0 (off) to replicates ({replicates}) "
                                     f"(it is {-2**70})")
    # A value beyond its field is checked in the library's order: replicates first.
    with pytest.raises(npgc.InputError) as caught:
        npgc.scan(noise(40, 1), noise(40, 2), 1, replicates=0, stop_after=2**40)
    assert caught.value.option == "replicates"


def summary_by_hand(study, level):
    """(first, second, direction, lag, p_adjusted, discoveries, lags) from the frame."""
    frame = study.to_frame()
    figure = "p_adjusted" if study.p_adjusted is not None else "p_value"
    rows = []
    for (first, second), pair in frame.groupby(["first", "second"], sort=False):
        for sign, name in ((-1, f"{first} -> {second}"), (1, f"{second} -> {first}")):
            one = pair[(np.sign(pair["lag"]) == sign) & pair[figure].notna()]
            if one.empty:
                rows.append((first, second, name, None, math.nan, 0, ()))
                continue
            best = one.assign(width=one["lag"].abs()).sort_values([figure, "width"]).iloc[0]
            found = tuple(int(lag) for lag in one.loc[one[figure] <= level, "lag"])
            rows.append((first, second, name, int(best["lag"]), float(best[figure]), len(found), found))
    return rows


@pytest.mark.parametrize("adjust, level", [("bh", 0.05), ("holm", 0.2), ("none", 0.05), ("bonferroni", 1.0)])
def test_the_summary_gives_each_directions_smallest_adjusted_p_value_and_its_discoveries(adjust, level):
    n = 300
    a, b = led(n, 12)
    table = {"a": a, "b": b, "c": noise(n, 14)}
    study = npgc.all_pairs(table, seed=2, replicates=299, max_lag=2, adjust=adjust)
    summary = study.summary(level)
    figure = "p_adjusted" if adjust != "none" else "p_value"
    assert list(summary.columns) == ["first", "second", "direction", "lag", "p_value"] + (
        ["p_adjusted"] if adjust != "none" else []) + ["discoveries", "lags"]
    got = [(row.first, row.second, row.direction, None if pd.isna(row.lag) else int(row.lag), getattr(row, figure),
            row.discoveries, row.lags) for row in summary.itertuples(index=False)]
    expected = summary_by_hand(study, level)
    assert len(got) == 6 and [g[:4] + g[5:] for g in got] == [e[:4] + e[5:] for e in expected]
    assert [g[4] for g in got] == [e[4] for e in expected]
    # The planted link a -> b is found at lag 1, and only there among a and b's directions.
    assert got[0][2:4] == ("a -> b", -1) and -1 in got[0][6]
    assert got[1][5] == 0 or level == 1.0
    # The p-value beside the adjusted one is the lag's own.
    frame = study.to_frame()
    for row in summary.itertuples(index=False):
        if pd.isna(row.lag):
            continue
        at = frame[(frame["first"] == row.first) & (frame["second"] == row.second) & (frame["lag"] == row.lag)]
        assert at["p_value"].item() == row.p_value
    text = repr(study).splitlines()
    assert text[0].startswith(f"npgc.StudyResult(3 pairs of 3 columns, seed=2, adjust={adjust!r}, family=")
    assert len(text) == 2 + 6 and text[2].split()[:3] == ["a", "->", "b"]


def test_the_summary_refuses_a_level_outside_its_range_and_marks_a_direction_without_p_values():
    study = npgc.all_pairs(pd.read_csv(pd.io.common.StringIO(SEVEN_ROWS)), seed=1, max_lag=5, replicates=119)
    for level, error in ((0, ValueError), (1.5, ValueError), (-0.1, ValueError), (math.nan, ValueError),
                         ("0.05", TypeError), (True, TypeError)):
        with pytest.raises(error, match="level must be"):
            study.summary(level)
    rows = study.summary(0.05)
    assert rows["lag"].dtype.name == "Int64" and rows["discoveries"].tolist() == [0, 0]


def test_a_study_result_is_read_only_and_pickles():
    table = {"a": walk(60, 1), "b": noise(60, 2), "c": noise(60, 3)}
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", npgc.NpgcWarning)
        study = npgc.all_pairs(table, seed=9, replicates=19, max_lag=1, transform="diff", stop_after=3)
    back = pickle.loads(pickle.dumps(study))
    pd.testing.assert_frame_equal(back.to_frame(), study.to_frame(), check_exact=True)
    assert back.notices == study.notices and back.family == study.family and back.pairs == study.pairs
    assert (study.replicates, study.max_lag, study.transform, study.stop_after, study.null, study.epsilon,
            study.restart_probability) == (19, 1, "diff", 3, "source", 1.0, 0.05)
    assert study.options["drop_missing"] is False and study.options["threads"] == 0
    frame = study.to_frame()
    assert (frame["transform"] == "diff").all() and (frame["n"] == 60).all() and (frame["tested_length"] == 59).all()
    with pytest.raises(AttributeError):
        study.family = 3
    with pytest.raises(ValueError):
        study.p_adjusted[0][0] = 0.5
    notice = study.notices[0]
    with pytest.raises(AttributeError):
        notice.kind = "x"
    assert pickle.loads(pickle.dumps(notice)) == notice and repr(notice).startswith("npgc.Notice('")


def test_every_kind_of_notice_has_its_warning():
    assert set(npgc._core.NOTICE_KINDS) == set(npgc._notices.WARNING_CLASSES)
    assert all(issubclass(c, npgc.NpgcWarning) for c in npgc._notices.WARNING_CLASSES.values())
