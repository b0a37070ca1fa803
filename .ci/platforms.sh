#!/usr/bin/env bash
# The other checked targets, each built in its own folder with a toolchain
# file from cmake/ and GoogleTest built from Debian's source:
#
#   aarch64  64-bit ARM Linux, g++ cross compiler, run under qemu-user
#   i686     32-bit x86 Linux, g++ cross compiler, static, run on the host
#   windows  x86-64 Windows, mingw-w64 posix-thread g++, static, run under wine
#   libcxx   clang 14 with libc++ 14, as on macOS, run on the host
#
#   bash .ci/platforms.sh [TARGET...]    (all four by default)
#
# For each: the build, the test suite through ctest (under the emulator;
# the tests that start the built program start it through the emulator
# too), and the fixed inputs of .ci/fixed-inputs.sh, whose transcripts must
# be byte-identical to those of the native build in build/ (built first by
# .ci/run). Under qemu-user one full-capacity scan takes some 80 times as
# long as on the host, so there the two tests that scan full-capacity
# series several times each are left out; the fixed inputs, the
# full-capacity pair included, run on every target. Every emulated run has a time limit, so
# nothing can hang. Scratch files go to build-ci/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${NPGC_CI_JOBS:-$(nproc)}
scratch=$root/build-ci
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(aarch64 i686 windows libcxx)

[ -x build/npgc ] || { echo "platforms.sh: build/npgc missing: build the native tool first" >&2; exit 1; }
mkdir -p "$scratch"
fixed=$scratch/fixed-inputs
rm -rf "$fixed"
bash .ci/fixed-inputs.sh "$fixed"
bash .ci/transcripts.sh "$fixed" "$scratch/native.txt" "$root/build/npgc"
case_count=$(wc -l <"$fixed/cases")

# wine: a prefix of its own under build-ci/, no display, no messages, no
# Mono or Gecko installers; the first start makes the prefix (some seconds),
# so that no run's standard error carries wine's own lines.
start_wine() {
    export WINEPREFIX=$scratch/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
    timeout -k 10 300 wineboot --init >/dev/null 2>&1 ||
        { echo "platforms.sh: wine did not start (wineboot --init)" >&2; exit 1; }
}

# check TARGET: build, test and compare one target; prints its summary line
# last, to standard output.
check() {
    local target=$1 toolchain emulator=() exclude="" program=npgc build=$root/build-$1
    case $target in
        aarch64) toolchain=aarch64-linux-gnu.cmake
                 emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
                 exclude='^(Engine\.MatchesReferenceAtFullCapacity|Scan\.FullCapacityResultsDoNotDependOnTheThreadCount)$' ;;
        i686)    toolchain=i686-linux-gnu.cmake ;;
        windows) toolchain=x86_64-w64-mingw32.cmake emulator=(wine) program=npgc.exe ;;
        libcxx)  toolchain=clang-libcxx.cmake ;;
        *) echo "platforms.sh: unknown target $target" >&2; return 1 ;;
    esac
    echo "== $target: build"
    # The build's output goes to a log, shown when the build fails.
    if ! { cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" \
               -DCMAKE_BUILD_TYPE=Release -DNPGC_GOOGLETEST_SOURCE=/usr/src/googletest &&
           cmake --build "$build" -j "$jobs"; } >"$scratch/$target-build.log" 2>&1; then
        tail -n 40 "$scratch/$target-build.log" >&2
        echo "platforms.sh: $target: the build failed (log: $scratch/$target-build.log)" >&2
        return 1
    fi
    echo "== $target: tests${exclude:+ (leaving out $exclude)}"
    ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 \
        ${exclude:+-E "$exclude"} </dev/null | tee "$scratch/$target-ctest.log"
    local passed
    passed=$(grep -E '^[0-9]+% tests passed' "$scratch/$target-ctest.log")
    if [ -n "$exclude" ]; then
        passed+=" ($(ctest --test-dir "$build" -N -R "$exclude" | grep -c 'Test *#') full-capacity scans left out)"
    fi
    echo "== $target: fixed inputs"
    bash .ci/transcripts.sh "$fixed" "$scratch/$target.txt" "${emulator[@]}" "$build/$program"
    if ! cmp -s "$scratch/native.txt" "$scratch/$target.txt"; then
        diff "$scratch/native.txt" "$scratch/$target.txt" | head -n 40 >&2
        echo "platforms.sh: $target: transcripts differ from the native build's" >&2
        return 1
    fi
    echo "$target: ${passed}; $case_count fixed inputs byte-identical to the native build"
}

[[ " ${targets[*]} " == *" windows "* ]] && start_wine
failed=0
summary=()
for target in "${targets[@]}"; do
    set +e
    (set -e; check "$target") | tee "$scratch/$target-check.log"
    status=${PIPESTATUS[0]}
    set -e
    if [ "$status" -eq 0 ]; then
        summary+=("$(tail -n 1 "$scratch/$target-check.log")")
    else
        summary+=("$target: FAILED")
        failed=1
    fi
done
[ -n "${WINEPREFIX:-}" ] && { wineserver -k >/dev/null 2>&1 || true; }
echo "== targets"
printf '%s\n' "${summary[@]}"
exit "$failed"
