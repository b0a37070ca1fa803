"""Draws the README's picture: the p-values of the example data (egg and
chicken, seed 42, 999 replicates) against lag, both directions.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/plot_egg_chicken.py [OUT.png]
"""

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import npgc  # noqa: E402

examples = pathlib.Path(__file__).resolve().parents[1]
egg = [float(v) for v in (examples / "egg.txt").read_text().split()]
chicken = [float(v) for v in (examples / "chicken.txt").read_text().split()]
result = npgc.scan(egg, chicken, seed=42, replicates=999, names=("egg", "chicken"))
ax = result.plot(title="egg and chicken, seed 42, 999 replicates")
out = sys.argv[1] if len(sys.argv) > 1 else str(pathlib.Path(__file__).with_name("egg_chicken.png"))
ax.figure.savefig(out, dpi=100, bbox_inches="tight")
print(result)
