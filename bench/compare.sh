#!/usr/bin/env bash
# Before and after: builds an earlier commit and this checkout in a scratch
# folder, checks that both print the same result lines, then times the two
# tools' whole processes (start to exit, answering the dialogue from a file)
# alternately, run for run, at n = 7, 500, 1000, 2000 and 10803, pinned to
# one CPU and on all CPUs, and prints the medians and the ratio new/old.
#
#   bash bench/compare.sh [OLD_COMMIT [RUNS]]
#
# OLD_COMMIT defaults to e87d643, the last commit before the engine ran one
# pool of threads per scan. RUNS (default 21; a third of it, at least 3, at
# n = 10803) is the number of timed runs of each tool per row. Needs git,
# cmake, a C++ compiler, taskset and bash 5 (for EPOCHREALTIME). Set JOBS
# for the build's parallelism (default 4). Not part of the test suite:
# timings on a shared machine are noise for a test, and a table for a person.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
old_commit=${1:-e87d6439f72ac788fecf59163eb962c00912f9ed}
runs=${2:-21}
jobs=${JOBS:-4}
sizes=(7 500 1000 2000 10803)

if [ -z "${EPOCHREALTIME:-}" ]; then
  echo "compare.sh: needs bash 5 or later (EPOCHREALTIME)" >&2
  exit 1
fi
if ! git -C "$root" cat-file -e "$old_commit^{commit}" 2>/dev/null; then
  echo "compare.sh: commit $old_commit is not in this clone (a shallow clone lacks it)" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/npgc-compare-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Both tools built the same way, tests off: the old one from an archive of
# its commit, the new one from this checkout as it stands.
mkdir "$scratch/old-src"
git -C "$root" archive "$old_commit" | tar -x -C "$scratch/old-src"
for side in old new; do
  src=$root
  [ "$side" = old ] && src=$scratch/old-src
  echo "building $side ..." >&2
  cmake -S "$src" -B "$scratch/$side" -DCMAKE_BUILD_TYPE=Release -DNPGC_BUILD_TESTS=OFF >/dev/null
  cmake --build "$scratch/$side" -j "$jobs" --target npgc >/dev/null
done
old_tool=$scratch/old/npgc
new_tool=$scratch/new/npgc

# A pair of series in which the first drives the second, from the minimal
# standard generator (exact in doubles, so every awk gives the same values).
make_pair() {
  awk -v n="$1" -v a_file="$2" -v b_file="$3" 'BEGIN {
    state = 20250101
    a = 0; b = 0
    for (t = 0; t < n; t++) {
      s = 0
      for (k = 0; k < 12; k++) { state = (state * 16807) % 2147483647; s += state / 2147483647 }
      x = s - 6
      s = 0
      for (k = 0; k < 12; k++) { state = (state * 16807) % 2147483647; s += state / 2147483647 }
      b = 0.3 * b + 0.4 * a + (s - 6)
      a = 0.5 * a + x
      printf "%.17g\n", a > a_file
      printf "%.17g\n", b > b_file
    }
  }'
}

for n in "${sizes[@]}"; do
  make_pair "$n" "$scratch/first_$n.txt" "$scratch/second_$n.txt"
  printf '%s\n%s\n1\n' "$scratch/first_$n.txt" "$scratch/second_$n.txt" > "$scratch/answers_$n.txt"
done

# The first CPU this shell may run on, for the one-CPU rows.
one_cpu=$(awk '/^Cpus_allowed_list/ { split($2, r, /[-,]/); print r[1] }' /proc/self/status 2>/dev/null || true)
one_cpu=${one_cpu:-0}
all_cpus=$(nproc)

# Prints the wall time in milliseconds of one whole run of tool on n's
# answers; with "one", pinned to one CPU.
run_once() {
  local tool=$1 n=$2 cpus=$3 start end
  local pin=()
  [ "$cpus" = one ] && pin=(taskset -c "$one_cpu")
  start=$EPOCHREALTIME
  "${pin[@]}" "$tool" < "$scratch/answers_$n.txt" > /dev/null 2> "$scratch/lines"
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", (e - s) * 1000 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Checks before it times: the two tools must print the same lines. Since
# 1.1.0 a lag whose statistic is undefined prints nan, and undefined
# replicates leave the p-value's divisor, so on a series as short as 7 values
# a line may differ from an older tool's, but only as that rule allows: the
# new line is nan, or its p-value is no multiple of 0.01.
same_lines() {
  awk 'NR == FNR { old[FNR] = $0; next }
       { lines++
         if ($0 == old[FNR]) next
         value = $NF
         k = value * 100 - int(value * 100 + 0.5)
         if (value == "nan" || k > 1e-6 || k < -1e-6) next
         bad = 1 }
       END { exit (bad || lines != 11) }' "$1" "$2"
}
for n in "${sizes[@]}"; do
  "$old_tool" < "$scratch/answers_$n.txt" > "$scratch/old_out" 2> "$scratch/old_lines"
  "$new_tool" < "$scratch/answers_$n.txt" > "$scratch/new_out" 2> "$scratch/new_lines"
  if ! same_lines "$scratch/old_lines" "$scratch/new_lines" || ! cmp -s "$scratch/old_out" "$scratch/new_out"; then
    echo "compare.sh: the two tools print different lines at n = $n: no figures" >&2
    exit 1
  fi
done

echo "npgc before ($(git -C "$root" rev-parse --short "$old_commit")) and after ($(git -C "$root" describe --always --dirty)), $all_cpus CPUs"
echo "whole-process wall time in ms, medians; runs alternate between the tools"
printf '%6s %9s %5s %10s %10s %9s\n' n CPUs runs old new new/old
declare -A med
for n in "${sizes[@]}"; do
  count=$runs
  [ "$n" -ge 10000 ] && count=$(( runs / 3 > 3 ? runs / 3 : 3 ))
  for cpus in one all; do
    : > "$scratch/t_old"
    : > "$scratch/t_new"
    for ((k = 0; k < count; ++k)); do
      # Alternate which tool goes first, so neither always follows the other.
      if (( k % 2 == 0 )); then
        run_once "$old_tool" "$n" "$cpus" >> "$scratch/t_old"
        run_once "$new_tool" "$n" "$cpus" >> "$scratch/t_new"
      else
        run_once "$new_tool" "$n" "$cpus" >> "$scratch/t_new"
        run_once "$old_tool" "$n" "$cpus" >> "$scratch/t_old"
      fi
    done
    old_ms=$(median < "$scratch/t_old")
    new_ms=$(median < "$scratch/t_new")
    med[$n,$cpus,old]=$old_ms
    med[$n,$cpus,new]=$new_ms
    label=$all_cpus
    [ "$cpus" = one ] && label=1
    awk -v n="$n" -v c="$label" -v r="$count" -v o="$old_ms" -v w="$new_ms" \
      'BEGIN { printf "%6d %9s %5d %10.2f %10.2f %9.3f\n", n, c, r, o, w, w / o }'
  done
done

echo
echo "speedup from 1 CPU to all $all_cpus, from the medians above"
printf '%6s %8s %8s\n' n old new
for n in "${sizes[@]}"; do
  awk -v n="$n" -v o1="${med[$n,one,old]}" -v oa="${med[$n,all,old]}" \
    -v n1="${med[$n,one,new]}" -v na="${med[$n,all,new]}" \
    'BEGIN { printf "%6d %7.2fx %7.2fx\n", n, o1 / oa, n1 / na }'
done
