"""Arguments as the compiled layer takes them: series as float64 copies,
seeds as signed 32-bit values, each refusal a TypeError or ValueError that
names the argument. Options, their ranges and the seed's wrapping are the
library's (npgc._core.Options, npgc._core.seed_from_text)."""

import numbers
import operator
import secrets

import numpy as np

from . import _core

# The largest magnitude below which every integer is a double.
_EXACT_INTEGERS = 1 << 53


def _is_pandas(value):
    return type(value).__module__.partition(".")[0] == "pandas"


def _is_pandas_series(value):
    if not _is_pandas(value):
        return False
    import pandas

    return isinstance(value, pandas.Series)


def _not_real(name, what):
    return TypeError(f"{name} must be a one-dimensional array of real numbers; {what}")


def _refuse_at_sight(value, name):
    """Refuses what cannot be a series whatever it holds, without reading it."""
    if isinstance(value, (str, bytes, bytearray)):
        raise _not_real(name, f"got {type(value).__name__} {value!r:.40}")
    if isinstance(value, (dict, set, frozenset)):
        raise _not_real(name, f"got a {type(value).__name__}")
    if not hasattr(value, "__len__") and hasattr(value, "__iter__"):
        raise TypeError(f"{name} must be a sequence with a length (a list, tuple, numpy array or pandas "
                        f"Series), not {type(value).__name__}; for an iterator pass list({name})")


def length_of(value, name):
    """The number of values of a series, found without reading them; None
    when that cannot be told (a shape or type the conversion refuses)."""
    _refuse_at_sight(value, name)
    ndim = getattr(value, "ndim", None)
    if ndim is not None and ndim != 1:
        return None
    try:
        n = len(value)
    except TypeError:
        return None
    if ndim is None and n > 0:
        # A nested sequence: the conversion names its shape.
        try:
            first = value[0]
        except Exception:
            return n
        if hasattr(first, "__len__") and not isinstance(first, (str, bytes, bytearray)):
            return None
    return n


def _too_large(name, i, item):
    return ValueError(f"{name}[{i}] is {item}, beyond 2**53 in magnitude: {name} holds integers that "
                      "cannot all be represented exactly as doubles; convert them to float first if "
                      "rounding them is acceptable")


def _refuse_inexact_integers(array, name, mask):
    """Refuses an integer array holding a value a double cannot hold exactly."""
    big = array > _EXACT_INTEGERS
    if array.dtype.kind == "i":
        big |= array < -_EXACT_INTEGERS
    if mask is not None:
        big &= ~mask
    if big.any():
        i = int(np.flatnonzero(big)[0])
        raise _too_large(name, i, array[i])


def as_series(value, name):
    """(a one-dimensional C-contiguous float64 copy of value, which the
    caller owns, so that no other thread can change it during a scan; the
    mask of a masked array, its masked entries NaN in the copy, or None)."""
    _refuse_at_sight(value, name)
    mask = None
    if np.ma.isMaskedArray(value):
        if np.ma.getmask(value) is not np.ma.nomask:
            mask = np.ma.getmaskarray(value)
        value = np.ma.getdata(value)
    if _is_pandas_series(value):
        import pandas.api.types as types

        if types.is_bool_dtype(value.dtype):
            raise _not_real(name, "got a pandas Series of booleans")
        if types.is_integer_dtype(value.dtype):
            big = ((value > _EXACT_INTEGERS) | (value < -_EXACT_INTEGERS)).fillna(False).to_numpy(dtype=bool)
            if big.any():
                i = int(np.flatnonzero(big)[0])
                raise _too_large(name, i, value.iloc[i])
        if types.is_numeric_dtype(value.dtype) and not types.is_complex_dtype(value.dtype):
            # Nullable dtypes (Int64, Float64) hold pd.NA: it becomes NaN.
            value = value.to_numpy(dtype=np.float64, na_value=np.nan)
        else:
            value = value.to_numpy()
    try:
        array = np.asarray(value)
    except ValueError as e:  # ragged nested sequences
        raise ValueError(f"{name} must be one-dimensional; numpy cannot make an array of it ({e})") from None
    except TypeError as e:
        raise _not_real(name, str(e)) from None

    kind = array.dtype.kind
    if kind == "O":
        flat = array.reshape(-1)
        for i, item in enumerate(flat):
            if isinstance(item, (bool, np.bool_)) or not isinstance(item, numbers.Real):
                where = f"{name}[{i}]" if array.ndim == 1 else f"an element of {name}"
                hint = "; use float('nan') for a missing value" if item is None else ""
                raise _not_real(name, f"{where} is {type(item).__name__} {item!r:.40}{hint}")
            if (isinstance(item, numbers.Integral) and abs(int(item)) > _EXACT_INTEGERS
                    and array.ndim == 1 and not (mask is not None and mask[i])):
                raise _too_large(name, i, item)
        if array.ndim == 0:
            raise _not_real(name, f"got {type(value).__name__} {value!r:.40}")
    elif kind == "b":
        raise _not_real(name, "got booleans")
    elif kind == "c":
        raise _not_real(name, "got complex numbers")
    elif kind not in "iuf":
        raise _not_real(name, f"got an array of dtype {array.dtype}")

    if array.ndim != 1:
        if array.ndim == 0:
            raise ValueError(f"{name} must be one-dimensional; got a single number")
        raise ValueError(f"{name} must be one-dimensional; got an array of shape {array.shape}")
    if kind in "iu":
        _refuse_inexact_integers(array, name, mask)
    try:
        copy = np.array(array, dtype=np.float64, order="C", copy=True)
    except OverflowError as e:
        raise ValueError(f"{name} holds a number too large for a double ({e})") from None
    if mask is not None:
        copy[mask] = np.nan
    return copy, mask


def _is_missing(item):
    """A cell of an object column that holds no value: None, NaN, pandas'
    NA or NaT."""
    if item is None:
        return True
    if _is_pandas(item) or isinstance(item, (float, np.floating, np.datetime64, np.timedelta64)):
        import sys

        pandas = sys.modules.get("pandas")
        if pandas is not None:
            try:
                return bool(pandas.isna(item))
            except (TypeError, ValueError):
                return False
        return bool(item != item)
    return False


def _shown(item):
    """A value as a notice shows it: its str(), cut after 40 characters."""
    text = str(item)
    return text if len(text) <= 40 else text[:40] + "..."


def _dimensions(value):
    """numpy's count of value's dimensions, or None where it has none (a
    ragged nesting)."""
    try:
        return np.ndim(value)
    except (TypeError, ValueError):
        return None


def as_column(value, name):
    """A column of a table as the library's pairs_of_columns takes it:
    (values, mask, not_a_number, row). A column of numbers gives its values
    as as_series converts them (NaN where a value is missing), with "" and
    -1; one whose first value that is not missing is not a number (a word,
    a bool, a date) gives no values, that value as shown and its row, so
    that the library leaves it out. A column whose every value is missing
    gives NaN throughout."""
    _refuse_at_sight(value, name)
    if _is_pandas_series(value):
        import pandas.api.types as types

        if types.is_numeric_dtype(value.dtype) and not types.is_bool_dtype(value.dtype) \
                and not types.is_complex_dtype(value.dtype):
            return (*as_series(value, name), "", -1)
        items = value.to_numpy(dtype=object)
    elif isinstance(value, np.ndarray) and not np.ma.isMaskedArray(value) and value.dtype.kind in "iuf":
        return (*as_series(value, name), "", -1)
    elif np.ma.isMaskedArray(value) or _dimensions(value) != 1:
        return (*as_series(value, name), "", -1)
    else:
        try:
            items = np.empty(len(value), dtype=object)
            items[:] = list(value)
        except (TypeError, ValueError):
            return (*as_series(value, name), "", -1)
    missing = np.array([_is_missing(item) for item in items], dtype=bool)
    present = np.flatnonzero(~missing)
    if present.size == 0:
        return np.full(len(items), np.nan), None, "", -1
    first = items[present[0]]
    if isinstance(first, (bool, np.bool_)) or not isinstance(first, numbers.Real):
        return np.empty(0), None, _shown(first), int(present[0])
    items[missing] = np.nan
    return (*as_series(items, name), "", -1)


def check_aligned(x, y):
    """Refuses two pandas Series whose indexes differ: pairing them by
    position would silently pair different dates."""
    if _is_pandas_series(x) and _is_pandas_series(y) and not x.index.equals(y.index):
        raise ValueError(
            "x and y are pandas Series with different indexes; pairing them by position "
            'would misalign them: align them first, e.g. x, y = x.align(y, join="inner")'
        )


def labels_of(x, y):
    """The pandas index of x or y (aligned, when both are Series) where it
    names the positions otherwise than 0, 1, 2, ...; else None."""
    for value in (x, y):
        if _is_pandas_series(value):
            import pandas

            index = value.index
            if isinstance(index, pandas.RangeIndex) and index.start == 0 and index.step == 1:
                return None
            return index
    return None


def label_text(label):
    """A pandas index label as a message shows it: a date at midnight as
    the date alone."""
    if hasattr(label, "normalize") and hasattr(label, "strftime") and label == label.normalize():
        return label.strftime("%Y-%m-%d")
    return str(label)


def names_of(x, y, names=None):
    """The two series' names, (first, second): names when given (two
    different non-empty strings), else the names of two pandas Series when
    both are named and the names differ, else ("x", "y")."""
    if names is not None:
        if isinstance(names, (str, bytes)) or not isinstance(names, (tuple, list)) or len(names) != 2:
            raise TypeError(f"names must be a pair of strings (first, second), not {type(names).__name__} "
                            f"{names!r:.40}")
        for name in names:
            if not isinstance(name, str) or not name:
                raise TypeError(f"names must be two non-empty strings, not {name!r:.40}")
        if names[0] == names[1]:
            raise ValueError(f"names must differ, so that the directions can be told apart (both are {names[0]!r})")
        return tuple(names)
    if _is_pandas_series(x) and _is_pandas_series(y) and x.name is not None and y.name is not None:
        first, second = str(x.name), str(y.name)
        if first and second and first != second:
            return first, second
    return "x", "y"


def conditions_of(condition):
    """The conditioning series of condition=, as [(name, value as given)]:
    none for None; the columns of a pandas DataFrame; each series of a list
    or tuple of series; else the one series given. A series is named as x
    and y are: a pandas Series by its name, else "z" (one) or "z1", "z2",
    ... (several)."""
    if condition is None:
        return []
    if _is_pandas(condition):
        import pandas

        if isinstance(condition, pandas.DataFrame):
            if not condition.columns.is_unique:
                raise ValueError("condition is a DataFrame with more than one column of the same name")
            return [(str(name), condition[name]) for name in condition.columns]
    if isinstance(condition, (list, tuple)) and condition and all(
            hasattr(item, "__len__") and not isinstance(item, (str, bytes)) for item in condition):
        given = list(condition)
    else:
        given = [condition]
    if len(given) == 1:
        default = ["z"]
    else:
        default = [f"z{j + 1}" for j in range(len(given))]
    out = []
    for name, value in zip(default, given):
        if _is_pandas_series(value) and value.name is not None and str(value.name):
            name = str(value.name)
        out.append((name, value))
    return out


def check_conditions_aligned(x, y, conditions):
    """Refuses a conditioning pandas Series whose index differs from that of
    x or y, when they are Series: pairing by position would misalign it."""
    for name, value in conditions:
        for other, given in (("x", x), ("y", y)):
            if _is_pandas_series(value) and _is_pandas_series(given) and not value.index.equals(given.index):
                raise ValueError(
                    f"condition {name!r} and {other} are pandas Series with different indexes; pairing them by "
                    "position would misalign them: align them first (for example with pandas.concat([x, y, z], "
                    'axis=1, join="inner"))')


def drop_missing_all(series):
    """The series (numpy arrays of one length) without every position where
    any of them is NaN, and the original positions of the values kept (None
    when nothing was dropped)."""
    if any(s.shape != series[0].shape for s in series):
        return list(series), None  # the library reports the lengths
    missing = np.zeros(series[0].shape, dtype=bool)
    for s in series:
        missing |= np.isnan(s)
    if not missing.any():
        return list(series), None
    kept = np.flatnonzero(~missing)
    return [np.ascontiguousarray(s[kept]) for s in series], kept


def drop_missing(x, y):
    """x and y without every position where either is NaN, and the original
    positions of the values kept (None when nothing was dropped)."""
    if x.shape != y.shape:
        return x, y, None  # the library reports the lengths
    missing = np.isnan(x) | np.isnan(y)
    if not missing.any():
        return x, y, None
    kept = np.flatnonzero(~missing)
    return np.ascontiguousarray(x[kept]), np.ascontiguousarray(y[kept]), kept


def as_flag(value, name):
    """A yes-or-no argument: a bool or numpy.bool_, nothing else."""
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be True or False, not {type(value).__name__} {value!r:.40}")
    return bool(value)


def as_seed(seed):
    """seed as the tool takes it, by the library's rule (an integer modulo
    2^32, as a signed 32-bit value); None draws a fresh one from the
    secrets module."""
    if seed is None:
        seed = secrets.randbits(32)
    if isinstance(seed, (bool, np.bool_)):
        raise TypeError("seed must be an integer or None, not a bool")
    try:
        value = operator.index(seed)
    except TypeError:
        raise TypeError(f"seed must be an integer or None, not {type(seed).__name__}") from None
    return _core.seed_from_text(str(value))
