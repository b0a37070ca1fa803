#!/usr/bin/env bash
# Reproduces the extended study from one command: builds npgc_study_more
# against the project's library (Release, no floating-point contraction) and
# runs it into validation/results/more/. Each (variant, n, null) cell is kept
# in its own file as soon as it finishes, so running the command again resumes
# where a stopped run ended; delete a cell's file to run it again.
#
#   bash validation/run_more.sh                 the whole extended study, default null
#   bash validation/run_more.sh --null residual the two nulls' variants under the residual null
#   bash validation/run_more.sh --workers 6     with 6 workers (default: every CPU)
#   bash validation/run_more.sh --only g,h-walks     some variants only
#   bash validation/run_more.sh --quick         a trial: 20 replications at n = 200,
#                                               into build-validation/more-trial/
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build="$root/build-validation"
out="$here/results/more"
args=()
for a in "$@"; do
    if [ "$a" = --quick ]; then
        out="$build/more-trial"
        args+=(--replications 20 --sizes 200)
    else
        args+=("$a")
    fi
done
mkdir -p "$out"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-ffp-contract=off \
      -DNPGC_VALIDATION=ON -DNPGC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target npgc_study_more -j "$(nproc)" >/dev/null
start=$SECONDS
"$build/validation/npgc_study_more" "${args[@]}" --out "$out"
echo "wrote $out/extended.md and $out/nulls.md in $((SECONDS - start)) s" >&2
if command -v gnuplot >/dev/null 2>&1; then
    (cd "$out" && gnuplot -e "csv='extended.csv'; png='extended.png.new'" "$here/plot_more.gp" && mv extended.png.new extended.png)
    (cd "$out" && gnuplot -e "csv='nulls_heat.csv'; png='nulls.png.new'" "$here/plot_nulls.gp" && mv nulls.png.new nulls.png)
    echo "wrote $out/extended.png and $out/nulls.png" >&2
else
    echo "gnuplot is not installed, so extended.png and nulls.png were not drawn (on Debian: apt-get install gnuplot-nox)" >&2
fi
