#!/usr/bin/env bash
# Reproduces the conditional tests' study from one command: builds
# npgc_study_conditions against the project's library (Release, no
# floating-point contraction) and runs it into validation/results/conditions/.
# Each (variant, n) cell is kept in its own file as soon as it finishes, so
# running the command again resumes where a stopped run ended; delete a cell's
# file to run it again.
#
#   bash validation/run_conditions.sh                the whole study
#   bash validation/run_conditions.sh --workers 4    with 4 workers (default: every CPU)
#   bash validation/run_conditions.sh --sizes 200,500   some lengths only
#   bash validation/run_conditions.sh --only l-pairwise,k-given-s7   some variants only
#   bash validation/run_conditions.sh --quick        a trial: 20 replications at n = 200 (and 20
#                                                    panels), into build-validation/conditions-trial/
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build="$root/build-validation"
out="$here/results/conditions"
args=()
for a in "$@"; do
    if [ "$a" = --quick ]; then
        out="$build/conditions-trial"
        args+=(--replications 20 --sizes 200)
    else
        args+=("$a")
    fi
done
mkdir -p "$out"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-ffp-contract=off \
      -DNPGC_VALIDATION=ON -DNPGC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target npgc_study_conditions -j "$(nproc)" >/dev/null
start=$SECONDS
"$build/validation/npgc_study_conditions" "${args[@]}" --out "$out"
echo "wrote $out/conditions.md in $((SECONDS - start)) s" >&2
if python3 -c 'import matplotlib' >/dev/null 2>&1; then
    python3 "$here/plot_conditions.py" "$out"
    echo "wrote $out/conditions.png" >&2
else
    echo "matplotlib is not installed, so conditions.png was not drawn (on Debian: apt-get install python3-matplotlib)" >&2
fi
