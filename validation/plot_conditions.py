"""Plots the conditional study's figures from conditions.csv and
conditions_panels.csv (written by npgc_study_conditions) into conditions.png.

    python3 plot_conditions.py RESULTS_DIR

Needs matplotlib; every figure it draws is read from the two files."""
import csv
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

out = sys.argv[1] if len(sys.argv) > 1 else "."
rows = list(csv.DictReader(open(os.path.join(out, "conditions.csv"))))
panels = {r["key"]: r for r in csv.DictReader(open(os.path.join(out, "conditions_panels.csv")))}


def series(key, measure):
    """(n, rate, 2 se) of a variant's measure, by n, where it has tests."""
    got = sorted((int(r["n"]), float(r["rate_05"]), 2 * float(r["se_05"]))
                 for r in rows if r["key"] == key and r["measure"] == measure and r["tests"] != "0")
    return [g[0] for g in got], [g[1] for g in got], [g[2] for g in got]


def plot(ax, lines, measure, title, level=True, top=None):
    # Distinct markers and a dashed last line, so that lines that coincide
    # (K = 1 and K = the lag's m at lag 1) both show.
    styles = [("o", "-"), ("s", "-"), ("^", "-"), ("x", "--"), ("D", "-")]
    for (key, label), (marker, line) in zip(lines, styles):
        n, rate, err = series(key, measure)
        if n:
            ax.errorbar(n, rate, yerr=err, marker=marker, linestyle=line, capsize=3, label=label)
    if level:
        ax.axhline(0.05, color="grey", linestyle=":", linewidth=1)
    if top is not None:
        ax.set_ylim(0, top)
    ax.set_xscale("log")
    ax.set_xlabel("n")
    ax.set_ylabel("rejection rate at 5%")
    ax.set_title(title, fontsize=10)
    ax.legend(fontsize=8)


fig, axes = plt.subplots(2, 3, figsize=(16, 9))
plot(axes[0][0], [("l-pairwise", "pairwise"), ("l-given-z-k1", "given Z, K = 1"),
                  ("l-given-z-k2", "given Z, K = 2"), ("l-given-z-lagm", "given Z, K = the lag's m"),
                  ("l-given-z-k3", "given Z, K = 3")],
     "lag -1", "(l) common driver: X -> Y at lag 1 (no direct link)")
plot(axes[0][1], [("l-pairwise", "pairwise"), ("l-given-z-k1", "given Z, K = 1"),
                  ("l-given-z-k2", "given Z, K = 2"), ("l-given-z-lagm", "given Z, K = the lag's m"),
                  ("l-given-z-k3", "given Z, K = 3")],
     "x_to_y", "(l) common driver: X -> Y, lags 1..5 together")
plot(axes[0][2], [("m-pairwise", "pairwise"), ("m-given-z-lagm", "given Z, K = the lag's m")],
     "lag -2", "(m) chain X -> Z -> Y: X -> Y at lag 2")
plot(axes[1][0], [("n-link-c0", "no condition"), ("n-link-c1", "given 1 unrelated series"),
                  ("n-link-c3", "given 3 unrelated series")],
     "lag -1", "(n) direct link: power at lag 1", level=False)
plot(axes[1][1], [("n-indep-c0", "no condition"), ("n-indep-c1", "given 1"), ("n-indep-c2", "given 2"),
                  ("n-indep-c3", "given 3")],
     "both", "(n) independent series: size, all ten lags together", top=0.1)
ax = axes[1][2]
links = ["found_s1_s2", "found_s3_s4", "found_s5_s6", "found_s7_s8", "found_s7_s9"]
names = ["S1->S2", "S3->S4", "S5->S6", "S7->S8", "S7->S9"]
width = 0.38
for i, (key, label) in enumerate([("k-pairwise", "pairwise"), ("k-given-s7", "given S7, K = 2")]):
    if key in panels:
        p = panels[key]
        ax.bar([j + (i - 0.5) * width for j in range(len(links))], [float(p[l]) for l in links], width,
               label="%s: %s false discoveries, FDP %s" % (label, p["mean_false_discoveries"],
                                                           p["mean_fdp_s8_s9_false"]))
ax.set_xticks(range(len(links)))
ax.set_xticklabels(names)
ax.set_ylim(0, 1.15)
ax.set_ylabel("share of panels that find the link")
ax.set_title("(k) panel at n = 1000, BH at 0.05 (S8/S9 counted as false)", fontsize=10)
ax.legend(fontsize=8, loc="upper center")
fig.suptitle("Conditional tests: rejection rates at 5% with two Monte Carlo standard errors", fontsize=12)
fig.tight_layout()
fig.savefig(os.path.join(out, "conditions.png.new"), dpi=110, format="png")
os.replace(os.path.join(out, "conditions.png.new"), os.path.join(out, "conditions.png"))
