"""Pairs given one by one (npgc.scan, Scanner.scan, Scanner.scan_many) as
one study of the library: the pairs with their names and seeds in, the
results and the notices out; and the library's errors worded for the
series as the caller gave them."""

import math

from . import _convert
from . import _core
from . import _notices
from . import _progress
from ._errors import InputError
from ._result import Result


def subjects(names):
    """Series as messages name them: "'x'" and "'y'", or "'DAX'"."""
    return tuple(f"'{name}'" for name in names)


def condition_subjects(names):
    """Conditioning series as messages name them: "condition 'mkt'"."""
    return [f"condition '{name}'" for name in names]


def reworded(e, subjects_, *, index=-1, labels=None, mask=None, dropped=None, drop_missing=False, pair=-1,
             prefix="", conditions=()):
    """The library's refusal e, worded for the series as given: subjects_
    the two series' subjects, index the position of e's value in the series
    as given, labels their pandas index (or None), mask the mask of the
    series at fault (or None), dropped (dropped, given) where missing
    values were dropped, pair the error's .pair, prefix what names the
    pair before the sentence and conditions the conditioning series'
    subjects."""
    facts = dict(e.fields(), index=index, pair=pair)
    position = ""
    if index >= 0:
        position = f"index {index}"
        if labels is not None and 0 <= index < len(labels):
            position = f"{_convert.label_text(labels[index])} ({position})"
    first, second = subjects_
    subject = second if e.series == 2 else first
    if 0 < e.condition <= len(conditions):
        subject = conditions[e.condition - 1]
    either = "any series" if conditions else "either series"
    if e.kind == "not_finite" and index >= 0 and mask is not None and mask[index]:
        return InputError(f"{prefix}{subject} is masked at {position}; a masked entry is a missing value "
                          f"(drop_missing=True drops every position where {either} is missing)", **facts)
    message = _core.describe(InputError(str(e), **facts), position=position, first=first, second=second,
                             conditions=list(conditions))
    if e.kind == "not_finite" and math.isnan(e.offending) and not drop_missing:
        message += f" (drop_missing=True drops every position where {either} is NaN)"
    if e.kind == "too_short" and dropped is not None:
        message += f" ({dropped[0]} of {dropped[1]} positions were dropped as missing)"
    return InputError(prefix + message, **facts)


class Pair:
    """One pair as the library takes it, and what maps the library's
    positions back to the series as given."""

    __slots__ = ("x", "y", "seed", "kept", "masks", "given", "labels", "names", "conditions", "condition_names")

    def __init__(self, x, y, seed, options, drop_missing, pair=-1, names=None, condition=None):
        where = f"pairs[{pair}]" if pair >= 0 else ""
        self.names = ("x", "y")
        self.condition_names = ()
        try:
            self.names = _convert.names_of(x, y, names)
            _convert.check_aligned(x, y)
            given_conditions = _convert.conditions_of(condition)
            self.condition_names = tuple(name for name, _ in given_conditions)
            _convert.check_conditions_aligned(x, y, given_conditions)
            if not drop_missing:
                # Lengths first, as the library checks them, so that a series
                # no scan could take is refused before it is copied.
                nx, ny = _convert.length_of(x, "x"), _convert.length_of(y, "y")
                nz = [_convert.length_of(z, f"condition {name!r}") for name, z in given_conditions]
                if nx is not None and ny is not None and None not in nz:
                    _core.check_lengths(nx, ny, options, nz)
            self.x, mask_x = _convert.as_series(x, "x")
            self.y, mask_y = _convert.as_series(y, "y")
            converted = [_convert.as_series(z, f"condition {name!r}") for name, z in given_conditions]
            self.seed = _convert.as_seed(seed)
        except InputError as e:
            raise self._worded(e, pair) from None
        except (TypeError, ValueError) as e:
            if not where:
                raise
            raise type(e)(f"{where}: {e}") from None
        self.conditions = [z for z, _ in converted]
        self.masks = (mask_x, mask_y, *(mask for _, mask in converted))
        self.labels = _convert.labels_of(x, y)
        if self.labels is None:
            for _, z in given_conditions:
                self.labels = _convert.labels_of(z, z)
                if self.labels is not None:
                    break
        self.given = len(self.x)
        self.kept = None
        if drop_missing:
            kept_series, self.kept = _convert.drop_missing_all([self.x, self.y, *self.conditions])
            self.x, self.y, *self.conditions = kept_series

    def subjects(self):
        return subjects(self.names)

    def condition_subjects(self):
        return condition_subjects(self.condition_names)

    def _worded(self, e, pair=-1):
        """e, found before the library saw the pair, worded for its names
        (and, for pair >= 0 of scan_many, prefixed as that pair's)."""
        facts = dict(e.fields(), pair=pair)
        prefix = f"pairs[{pair}]: " if pair >= 0 else ""
        first, second = self.subjects()
        return InputError(prefix + _core.describe(InputError(str(e), **facts), first=first, second=second,
                                                  conditions=self.condition_subjects()), **facts)

    def refusal(self, e, pair=-1):
        """The library's refusal e of this pair, as the caller gave it: pair
        >= 0 for a pair of scan_many (so named), -1 for a scan alone."""
        index = e.index if self.kept is None or e.index < 0 else int(self.kept[e.index])
        mask = self.masks[e.series - 1] if e.series in (1, 2) else None
        if 0 < e.condition <= len(self.masks) - 2:
            mask = self.masks[e.condition + 1]
        dropped = (self.given - len(self.kept), self.given) if self.kept is not None else None
        return reworded(e, self.subjects(), index=index, labels=self.labels, mask=mask, dropped=dropped,
                        drop_missing=self.kept is not None, pair=pair,
                        prefix=f"pairs[{pair}]: " if pair >= 0 else "", conditions=self.condition_subjects())

    def notice(self, notice):
        """A notice of this pair (npgc._core.Notice), worded for its names."""
        first, second = self.subjects()
        return _notices.worded(notice, first=first, second=second, first_name=self.names[0],
                               second_name=self.names[1], conditions=list(self.condition_names))


def run(study, prepared, options, drop_missing, progress, alone, without=()):
    """The pairs prepared (Pair) as one study through study(pairs, options,
    adjustment, callback), the compiled run_study of a scanner or of the
    module: the Result of each, with its notices, and the notices with the
    prefix each warning puts before its sentence. alone: a scan of one
    pair, whose errors and warnings name no pair."""
    pairs = _core.Pairs.given([(p.x, p.y, p.seed, p.names[0], p.names[1], list(zip(p.condition_names, p.conditions)))
                               for p in prepared])
    callback, close = _progress.for_argument(progress)
    try:
        raw = study(pairs, options, None, callback)
    except InputError as e:
        if not 0 <= e.pair < len(prepared):
            raise
        raise prepared[e.pair].refusal(e, -1 if alone else e.pair) from None
    finally:
        close()
    notices = [prepared[n.pair].notice(n) for n in raw["notices"]]
    prefixes = ["" if alone else f"pairs[{n.pair}]: " for n in notices]
    recorded = {name: value for name, value in options.to_dict().items() if name not in without}
    recorded["drop_missing"] = drop_missing
    results = [Result(r, r["lines"], p.seed, len(p.x), recorded, p.names, [n for n in notices if n.pair == k],
                      p.condition_names)
               for k, (r, p) in enumerate(zip(raw["results"], prepared))]
    return results, notices, prefixes
