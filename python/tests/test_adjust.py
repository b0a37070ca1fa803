"""npgc.adjust: the library's adjusted p-values, in the caller's order, of
one-dimensional p-values only."""

import math

import numpy as np
import pandas as pd
import pytest

import npgc

NAN = math.nan
P = [0.01, 0.04, NAN, 0.03, 0.2]

# (method, expected): worked by hand over the four p-values that are not NaN,
# each product as the library forms it (one rounded quotient m / i for bh).
WORKED = [
    ("bh", [4 / 1 * 0.01, 4 / 3 * 0.04, NAN, 4 / 3 * 0.04, 4 / 4 * 0.2]),
    ("holm", [4 * 0.01, 3 * 0.03, NAN, 3 * 0.03, 1 * 0.2]),
    ("bonferroni", [4 * 0.01, 4 * 0.04, NAN, 4 * 0.03, min(1.0, 4 * 0.2)]),
]


@pytest.mark.parametrize("method,expected", WORKED, ids=[w[0] for w in WORKED])
def test_adjusted_p_values_are_the_librarys(method, expected):
    got = npgc.adjust(P, method=method)
    assert got.dtype == np.float64 and got.tobytes() == np.array(expected).tobytes()


def test_bh_is_the_default_and_series_are_kept():
    assert npgc.adjust(P).tobytes() == npgc.adjust(P, "bh").tobytes()
    assert npgc.adjust(np.array(P)).tobytes() == npgc.adjust(P).tobytes()
    series = pd.Series(P, index=list("abcde"), name="p")
    adjusted = npgc.adjust(series, "holm")
    assert list(adjusted.index) == list("abcde") and adjusted.name == "p"
    assert adjusted.to_numpy().tobytes() == npgc.adjust(P, "holm").tobytes()
    assert npgc.adjust([0.3]).tolist() == [0.3] and npgc.adjust([]).tolist() == []


def test_the_p_values_of_scans_adjust_together():
    from test_threads import long_pair

    results = [npgc.scan(*long_pair(120, k), k) for k in range(3)]
    p = np.concatenate([r.p_values for r in results])
    q = npgc.adjust(p)
    assert np.isnan(q[np.isnan(p)]).all() and (q[~np.isnan(p)] >= p[~np.isnan(p)]).all()


# (p, method, exception, words)
REFUSED = [
    ([0.1, 1.5], "bh", npgc.InputError, "p[1] must be from 0 to 1, or NaN (it is 1.5)"),
    (np.array([0.1, 0.2, -0.1, 0.3]), "holm", npgc.InputError, "p[2] must be from 0 to 1, or NaN (it is -0.1)"),
    ([0.1, math.inf], "bonferroni", npgc.InputError, "p[1] must be from 0 to 1, or NaN (it is inf)"),
    ([0.1], "fdr", ValueError, "method must be one of 'bh', 'holm', 'bonferroni', not 'fdr'"),
    ("0.1 0.2", "bh", TypeError, "p must be"),
    # Its errors say one-dimensional, and so does it: a grid is not flattened.
    (np.array([[0.1, 0.2], [0.4, 0.3]]), "holm", ValueError, "p must be one-dimensional; got an array of shape (2, 2)"),
    ([[0.1, 0.2]], "bh", ValueError, "p must be one-dimensional; got an array of shape (1, 2)"),
    (np.array(0.3), "bh", ValueError, "p must be one-dimensional; got a single number"),
    (0.3, "bonferroni", ValueError, "p must be one-dimensional; got a single number"),
]


@pytest.mark.parametrize("p,method,exception,words", REFUSED, ids=["above 1", "below 0", "inf", "method", "text",
                                                                    "grid", "nested list", "0-D array", "number"])
def test_refusals(p, method, exception, words):
    with pytest.raises(exception) as caught:
        npgc.adjust(p, method)
    assert words in str(caught.value)
    if exception is npgc.InputError:
        assert (caught.value.kind, caught.value.option) == ("bad_option", "p") and caught.value.index >= 0
