#!/usr/bin/env bash
# The other checked targets, each built in its own folder with a toolchain
# file from cmake/ and GoogleTest built from Debian's source:
#
#   aarch64  64-bit ARM Linux, g++ cross compiler, run under qemu-user
#   i686     32-bit x86 Linux, g++ cross compiler, static, run on the host
#            where it executes 32-bit programs, else under qemu-user
#   windows  x86-64 Windows, mingw-w64 posix-thread g++, static, run under wine
#   libcxx   clang 14 with libc++ 14, as on macOS, run on the host
#
#   bash .ci/platforms.sh [TARGET...]    (all four by default)
#
# It needs the native tool, build/npgc (the native stage of .ci/run), whose
# transcripts of the fixed inputs are the reference (.ci/native-transcripts.sh
# makes them, or reuses those already made for the same tool). For each
# target: the build, the test suite through ctest (under the emulator; the
# tests that start the built program start it through the emulator too), and
# the fixed inputs of .ci/fixed-inputs.sh, whose transcripts must be
# byte-identical to the native build's; for Windows also the runs whose
# output cannot be written (output_failures below). Under qemu-user one
# full-capacity scan takes some 80 times as long as on the host, so there the
# two tests that scan full-capacity series several times each are left out;
# the fixed inputs, the full-capacity pair included, run on every target.
# Every emulated run has a time limit, so nothing can hang, and an emulated
# step that fails with an error of the emulator itself is run once more
# (.ci/emulated.sh). Scratch files go to build-ci/; build-windows/ is what
# .ci/packages.sh packs into the Windows .zip.
#
# Whether i686 runs on the host is decided once, before its build, by
# running a small static i686 program (i686_runner in .ci/emulated.sh):
# where the kernel cannot execute 32-bit programs, or with
# NPGC_CI_I686_EMULATOR=qemu-i386 on any machine, every i686 program runs
# under qemu-i386 (the build's CMAKE_CROSSCOMPILING_EMULATOR, so test
# discovery and the tests that start the tool too), as aarch64's do: the
# same tests left out, the same retry. The target's summary line says which
# way it ran.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${NPGC_CI_JOBS:-$(nproc)}
scratch=$root/build-ci
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(aarch64 i686 windows libcxx)
source "$root/.ci/emulated.sh"

[ -x build/npgc ] || { echo "platforms.sh: build/npgc missing: build the native tool first (the native stage of .ci/run)" >&2; exit 1; }
mkdir -p "$scratch"
bash .ci/native-transcripts.sh
fixed=$scratch/fixed-inputs
case_count=$(wc -l <"$fixed/cases")
# The tests that scan full-capacity series several times each, and those
# that scan long series under the wide source (named LongSeries...), left
# out under qemu-user.
full_capacity='^(Engine\.MatchesReferenceAtFullCapacity|Scan\.FullCapacityResultsDoNotDependOnTheThreadCount|[A-Za-z]+\.LongSeries[A-Za-z]*)$'

# output_failures EMULATOR... PROGRAM: runs whose output cannot all be
# written, made by this shell: standard error or standard output to a full
# device, closed, or a pipe whose reader has gone, and standard error under a
# file-size limit of 0. Each must end in exit 1 (the file-size limit in 1 or
# in SIGXFSZ, as on Linux); where standard error is a file, it must hold what
# the native build's holds. For Windows, whose test suite (a Windows program)
# cannot make these streams.
output_failures() {
    local dir=$scratch/output-failures native=$root/build/npgc bad=0 count=0
    local -a run=(timeout -k 10 300 "$@")
    rm -rf "$dir"
    mkdir -p "$dir"
    printf 'egg.txt\nchicken.txt\n42\n' >"$dir/answers"
    mkfifo "$dir/pipe"
    # Opened for reading and writing, then for writing, and the first closed:
    # fd 4 is a pipe that nobody reads, before any run starts.
    exec 3<>"$dir/pipe" 4>"$dir/pipe" 3<&-
    # one LABEL WANT PREFIX REDIRECTIONS [native]: runs PREFIX (shell words,
    # a limit say) and then the program with REDIRECTIONS, in the fixed
    # inputs' folder; $err names the file standard error may go to.
    one() {
        local label=$1 want=$2 prefix=$3 redirections=$4 status=0 err=$dir/err
        count=$((count + 1))
        # Every case sends the program's standard error somewhere of its
        # own; this shell's, muted, would only say that a limit was exceeded.
        { (cd "$fixed" && eval "$prefix"' "${run[@]}" <"$dir/answers" '"$redirections") || status=$?; } 2>/dev/null
        local ok=0
        [ "$status" -eq 1 ] && ok=1
        [ "$want" = limit ] && [ "$status" -eq 153 ] && ok=1
        if [ "$ok" -eq 0 ]; then
            echo "platforms.sh: output failure '$label': exit status $status, not 1" >&2
            bad=1
        fi
        if [ "${5:-}" = native ]; then
            err=$dir/native-err
            (cd "$fixed" && eval "$prefix"' "$native" <"$dir/answers" '"$redirections") || true
            if ! cmp -s "$dir/native-err" "$dir/err"; then
                echo "platforms.sh: output failure '$label': standard error differs from the native build's" >&2
                diff "$dir/native-err" "$dir/err" | head -n 20 >&2
                bad=1
            fi
        fi
    }
    one "standard error full" 1 '' '>/dev/null 2>/dev/full'
    one "standard error closed" 1 '' '>/dev/null 2>&-'
    one "standard error a pipe nobody reads" 1 '' '>/dev/null 2>&4'
    one "standard error over a file-size limit" limit 'ulimit -f 0;' '>/dev/null 2>"$err"'
    one "standard output full" 1 '' '>/dev/full 2>"$err"' native
    one "standard output closed" 1 '' '>&- 2>"$err"' native
    one "standard output a pipe nobody reads" 1 '' '>&4 2>"$err"'
    exec 4>&-
    [ "$bad" -eq 0 ] || return 1
    echo "$count output failures exit as on Linux"
}

# check TARGET: build, test and compare one target; prints its summary line
# last, to standard output.
check() {
    local target=$1 toolchain emulator=() kind="" exclude="" program=npgc build=$root/build-$1
    local configure=() how=""
    case $target in
        aarch64) toolchain=aarch64-linux-gnu.cmake
                 emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu) kind=qemu exclude=$full_capacity ;;
        i686)    toolchain=i686-linux-gnu.cmake how=$I686_HOW
                 [ -n "$how" ] || { echo "platforms.sh: i686: no way to run 32-bit x86 programs here" >&2; return 1; }
                 if [ -n "$I686_EMULATOR" ]; then
                     emulator=("$I686_EMULATOR") kind=qemu exclude=$full_capacity
                 fi
                 # Empty for the host: a folder configured for the other way
                 # before is set back.
                 configure=("-DCMAKE_CROSSCOMPILING_EMULATOR=$I686_EMULATOR") ;;
        windows) toolchain=x86_64-w64-mingw32.cmake emulator=(wine) kind=wine program=npgc.exe ;;
        libcxx)  toolchain=clang-libcxx.cmake ;;
        *) echo "platforms.sh: unknown target $target" >&2; return 1 ;;
    esac
    echo "== $target: build"
    # The build's output goes to a log, shown when the build fails.
    if ! { cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" \
               -DCMAKE_BUILD_TYPE=Release -DNPGC_GOOGLETEST_SOURCE=/usr/src/googletest "${configure[@]}" &&
           cmake --build "$build" -j "$jobs"; } >"$scratch/$target-build.log" 2>&1; then
        tail -n 40 "$scratch/$target-build.log" >&2
        echo "platforms.sh: $target: the build failed (log: $scratch/$target-build.log)" >&2
        return 1
    fi
    echo "== $target: tests${exclude:+ (leaving out $exclude)}"
    # Under an emulator, tests that failed of an error of the emulator itself
    # are run once more (ctest --rerun-failed).
    local log=$scratch/$target-ctest.log
    emulated "$kind" "$log" ctest_emulated "$log" --test-dir "$build" --output-on-failure -j "$jobs" \
        --timeout 900 ${exclude:+-E "$exclude"} ||
        { echo "platforms.sh: $target: tests failed" >&2; return 1; }
    local passed
    passed=$(grep -E '^[0-9]+% tests passed' "$log")
    if [ -f "$log.first-attempt" ]; then
        local count='s/^[0-9]*% tests passed, [0-9]* tests* failed out of \([0-9]*\)$/\1/p' total rerun
        total=$(sed -n "$count" "$log.first-attempt")
        rerun=$(sed -n "$count" "$log")
        if [ -n "$total" ]; then
            passed="100% tests passed, 0 tests failed out of $total ($rerun run again after a $kind infrastructure error)"
        else
            passed+=" (the suite run again after a $kind infrastructure error)"
        fi
    fi
    if [ -n "$exclude" ]; then
        passed+=" ($(ctest --test-dir "$build" -N -R "$exclude" | grep -c 'Test *#') full-capacity scans left out)"
    fi
    if [ -s "$log.harness-retries" ]; then
        local calls
        calls=$(wc -l <"$log.harness-retries")
        passed+=" ($calls shell call$([ "$calls" -eq 1 ] || echo s) run again after std::system returned -1 with no output)"
    fi
    echo "== $target: fixed inputs"
    emulated "$kind" "$scratch/$target.txt" \
        same_transcripts "$fixed" "$scratch/native.txt" "$scratch/$target.txt" "${emulator[@]}" "$build/$program" ||
        { echo "platforms.sh: $target: transcripts differ from the native build's" >&2; return 1; }
    local failures="" retried=""
    if [ -f "$scratch/$target.txt.first-attempt" ]; then
        retried=" (run again after a $kind infrastructure error)"
    fi
    if [ "$target" = windows ]; then
        echo "== $target: output failures"
        failures=$(output_failures "${emulator[@]}" "$build/$program") || return 1
        echo "$failures"
        failures="; $failures"
    fi
    echo "$target: ${passed}; $case_count fixed inputs byte-identical to the native build$retried$failures${how:+ ($how)}"
}

# How i686 runs here, decided once (I686_EMULATOR, I686_HOW; both empty
# when there is no way, and the target fails).
I686_EMULATOR="" I686_HOW=""
if [[ " ${targets[*]} " == *" i686 "* ]]; then
    if probe=$(i686_probe "$scratch") && i686_runner "$probe"; then
        echo "== i686: $I686_HOW"
    fi
fi

if [[ " ${targets[*]} " == *" windows "* ]]; then
    trap stop_wine EXIT
    start_wine "$scratch" || exit 1
fi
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
stop_wine
echo "== targets"
printf '%s\n' "${summary[@]}"
exit "$failed"
