#!/usr/bin/env bash
# Fuzzing: builds the libFuzzer targets of fuzz/ with clang 14 in build-fuzz/
# and runs each from the seed corpus for a bounded time (NPGC_FUZZ_SECONDS,
# 30 s each by default). Fails on any finding: a crash, a sanitizer report, a
# broken check, a hang or running out of memory. Findings are kept in
# build-fuzz/run/artifacts/; replay one with build-fuzz/fuzz/<target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-fuzz
seconds=${NPGC_FUZZ_SECONDS:-30}
cxx=${NPGC_FUZZ_CXX:-clang++-14}

if ! command -v "$cxx" >/dev/null; then
  echo "fuzz.sh: $cxx not found (Debian packages: clang-14 libclang-rt-14-dev)" >&2
  exit 1
fi

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNPGC_FUZZ=ON -DNPGC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${NPGC_CI_JOBS:-$(nproc)}" --target fuzz_read_series fuzz_read_table fuzz_answers fuzz_engine

run=$build/run
rm -rf "$run"
mkdir -p "$run/tmp" "$run/artifacts"
failed=0

# fuzz_one TARGET MAX_LEN: new inputs go to a scratch corpus under build-fuzz;
# the committed seed corpus is only read. Paths are absolute because
# fuzz_answers works inside a temporary folder.
fuzz_one() {
  local target=$1 max_len=$2 corpus
  corpus=$root/fuzz/corpus/${target#fuzz_}
  mkdir -p "$run/corpus-$target"
  echo "== $target: ${seconds} s"
  if TMPDIR=$run/tmp "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$run/artifacts/$target-" \
      "$run/corpus-$target" "$corpus" </dev/null >"$run/$target.log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$run/$target.log" || true
  else
    echo "fuzz.sh: $target found a fault; the end of its log:" >&2
    tail -n 60 "$run/$target.log" >&2
    failed=1
  fi
}

# The reader's inputs go past the series capacity (10803 short numbers).
fuzz_one fuzz_read_series 32768
# A table's first two bytes choose the request; 64 rows fill its capacity.
fuzz_one fuzz_read_table 8192
fuzz_one fuzz_answers 8192
# Two series of up to 300 values of up to 8 bytes each, and the positions.
fuzz_one fuzz_engine 8192

if [ -n "$(ls -A "$run/artifacts")" ]; then
  echo "fuzz.sh: findings in $run/artifacts:" >&2
  ls -l "$run/artifacts" >&2
  failed=1
fi
exit "$failed"
