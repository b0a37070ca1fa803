#!/usr/bin/env bash
# ThreadSanitizer: the library's tests of concurrent use (scans from several
# threads at once, scanners, many pairs side by side, cancellation and
# exceptions that stop the pool) built with clang 14 in build-tsan/ and run
# with every report fatal.
#
#   bash .ci/thread-sanitizer.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=$PWD/build-tsan
cxx=${NPGC_SANITIZE_CXX:-clang++-14}
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DNPGC_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "${NPGC_CI_JOBS:-$(nproc)}" --target test_library test_engine
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1"
"$build/tests/test_library" --gtest_brief=1
"$build/tests/test_engine" --gtest_brief=1 --gtest_filter='*Thread*:*Pool*'
echo "thread sanitizer: library and pool tests passed with no report"
