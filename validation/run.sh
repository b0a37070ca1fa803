#!/usr/bin/env bash
# Reproduces the size-and-power study from one command: builds the study
# against the project's library (Release, no floating-point contraction), runs
# it, writes size_power.csv and size_power.md, and draws size_power.png.
#
#   bash validation/run.sh            the full study, into validation/results/
#   bash validation/run.sh --quick    n = 200, 20 replications, into build-validation/trial-results/
#   bash validation/run.sh OPTIONS    any npgc_study options, into build-validation/trial-results/
#
# It installs nothing. Without gnuplot it writes the CSV and the table, says
# what is missing, and exits with status 2; the committed plot is left as it
# is (a trial's old plot is removed, so that it never sits beside new figures).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build="$root/build-validation"

if [ $# -eq 0 ]; then
    out="$here/results"
else
    out="$build/trial-results"   # a trial never overwrites the committed figures
fi
mkdir -p "$out"
if [ $# -ne 0 ]; then
    rm -f "$out/size_power.png"   # never leave a trial's plot of older figures beside new ones
fi
before=$(mktemp)
trap 'rm -f "$before" "$out/size_power.png.new"' EXIT
[ -f "$out/size_power.csv" ] && cp "$out/size_power.csv" "$before"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-ffp-contract=off \
      -DNPGC_VALIDATION=ON -DNPGC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target npgc_study -j "$(nproc)" >/dev/null

"$build/validation/npgc_study" "$@" --out "$out"
echo "wrote $out/size_power.csv and $out/size_power.md" >&2

if ! command -v gnuplot >/dev/null 2>&1; then
    echo "gnuplot is not installed, so size_power.png was not drawn (on Debian: apt-get install gnuplot-nox)" >&2
    if [ -f "$out/size_power.png" ]; then
        if cmp -s "$before" "$out/size_power.csv"; then
            echo "the figures are the ones before this run, so $out/size_power.png still shows them" >&2
        else
            echo "the figures changed: $out/size_power.png was left as it was and shows the earlier ones" >&2
        fi
    fi
    exit 2
fi
sizes=$(tail -n +2 "$out/size_power.csv" | cut -d, -f2 | sort -un | tr '\n' ' ')
# Drawn beside the old plot and moved over it only once it is complete.
gnuplot -e "csv='$out/size_power.csv'; png='$out/size_power.png.new'; sizes='${sizes% }'" "$here/plot.gp"
mv "$out/size_power.png.new" "$out/size_power.png"
echo "wrote $out/size_power.png" >&2
