"""Draws prefilter.png from prefilter.csv and max_lag.csv beside this file.

    /usr/bin/python3 validation/results/prefilter/plot.py

Left: the rejection rate at 0.05 of lag -1 (X -> Y) and of lag 1 (Y -> X,
for (g)), raw and after the VAR prefilter, by length. Right: how often
Benjamini and Hochberg's adjustment over the pair's 2 L lags finds the
causal direction, by max lag L. Only the cells that ran are drawn.
"""
import csv
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

here = os.path.dirname(os.path.abspath(__file__))


def rows(name):
    with open(os.path.join(here, name), newline="") as f:
        return list(csv.DictReader(f))


cells = rows("prefilter.csv")
lags = rows("max_lag.csv")
figure, (left, right) = plt.subplots(1, 2, figsize=(11, 4.5))

# The lag each design is measured at: its causal lag, or lag -1 for the
# designs without causality.
shown = [("o", "-1", "(o) linear X -> Y"), ("c", "-1", "(c) nonlinear X -> Y"),
         ("g", "1", "(g) spillover Y -> X"), ("a", "-1", "(a) no causality"),
         ("e-rho0.8", "-1", "(e) rho 0.8, no causality")]
colours = ["tab:blue", "tab:orange", "tab:green", "tab:grey", "tab:purple"]
for (key, lag, label), colour in zip(shown, colours):
    for test, style in (("raw", "--"), ("var", "-")):
        points = sorted((int(r["n"]), float(r["rate_05"])) for r in cells
                        if r["key"] == key + "-" + test and r["lag"] == lag)
        if points:
            left.plot([p[0] for p in points], [p[1] for p in points], style, marker="o" if test == "var" else "x",
                      color=colour,
                      label=f"{label}, {test}")
left.axhline(0.05, color="black", linewidth=0.8)
left.set_xscale("log")
left.set_xticks([500, 2000, 5000], ["500", "2000", "5000"])
left.minorticks_off()
left.set_xlabel("n (values)")
left.set_ylabel("rejection rate at 0.05, lag -1 (g: lag 1)")
left.set_title("Raw (dashed) and after the VAR prefilter (solid)")
left.legend(fontsize=7)

for key, label, colour in (("lags-f", "(f) linear", "tab:blue"), ("lags-c", "(c) nonlinear", "tab:orange")):
    for n, marker in (("500", "o"), ("2000", "s"), ("5000", "^")):
        points = sorted((int(r["max_lag"]), float(r["found_rate"])) for r in lags if r["key"] == key and r["n"] == n)
        if points:
            right.plot([p[0] for p in points], [p[1] for p in points], marker=marker, color=colour,
                       label=f"{label}, n = {n}")
right.set_xticks([1, 2, 3, 4, 5])
right.set_ylim(0, 1.05)
right.set_xlabel("max lag L (family of 2 L tests)")
right.set_ylabel("share finding X -> Y after BH at 0.05")
right.set_title("The max lag: 999 replicates, stop_after 10")
right.legend(fontsize=7)

figure.tight_layout()
figure.savefig(os.path.join(here, "prefilter.png"), dpi=110, bbox_inches="tight")
