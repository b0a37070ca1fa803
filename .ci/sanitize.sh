#!/usr/bin/env bash
# Sanitizers: builds the whole project and its tests in build-asan/ with
# AddressSanitizer and UndefinedBehaviorSanitizer (every report is fatal) and
# runs the test suite. Fails on any failing test and on any sanitizer report,
# also one from a built npgc that a test runs and whose exit status it does
# not look at: reports go to build-asan/sanitizer-logs/, and any file there
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$PWD/build-asan
cxx=${NPGC_SANITIZE_CXX:-clang++-14}
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
flags+=" -D_GLIBCXX_ASSERTIONS"
logs=$build/sanitizer-logs

rm -rf "$logs"
mkdir -p "$logs"
# exitcode 86: a sanitized npgc that a test expects to fail with status 1
# must not pass that test by dying of a report.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1:exitcode=86:log_path=$logs/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=86:log_path=$logs/ubsan"

# -O1 without NDEBUG: quick enough, and assertions stay on.
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DNPGC_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "${NPGC_CI_JOBS:-$(nproc)}"

status=0
ctest --test-dir "$build" --output-on-failure -j "${NPGC_CI_JOBS:-$(nproc)}" --timeout 300 </dev/null || status=1

if [ -n "$(ls -A "$logs")" ]; then
  echo "sanitize.sh: sanitizer reports:" >&2
  for report in "$logs"/*; do
    echo "== $report" >&2
    cat "$report" >&2
  done
  status=1
fi
exit "$status"
