#!/usr/bin/env bash
# Checks .ci/emulated.sh with fake steps, in a few seconds: a step that fails
# once with an emulator's own error and then passes is retried and passes; a
# real difference fails without a retry; a second infrastructure error
# fails; lines of the program itself, or of a crash, are never taken for the
# emulator's. Then the same through the real paths: .ci/transcripts.sh with
# a fake emulator, and ctest's --rerun-failed on a tiny project.
#
#   bash .ci/test-emulated.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/.ci/emulated.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The retries made here are this check's own, never a run's (.ci/run's list).
export NPGC_CI_RETRIES=$scratch/retries
failed=0
bad() { echo "test-emulated.sh: $*" >&2; failed=1; }

# fake EVIDENCE: one attempt of a step. It takes the next line of
# $scratch/plan: "pass", or "fail TEXT", which writes TEXT (\n for a line
# break) to EVIDENCE and fails; it counts its attempts in $scratch/runs.
fake() {
    local next
    next=$(head -n 1 "$scratch/plan")
    sed -i 1d "$scratch/plan"
    echo x >>"$scratch/runs"
    case $next in
        pass) echo "all the same" >"$1"; return 0 ;;
        fail\ *) printf '%b\n' "${next#fail }" >"$1"; return 3 ;;
    esac
}

# One case a line: name | kind | the attempts' plan (;-separated) | the
# step's status | attempts made | what standard error holds (a grep -E
# pattern; "-" for nothing).
wine_line='wine client error:0: recvmsg: Connection reset by peer'
qemu_line='qemu-aarch64: Unable to reserve 0xffff0000 bytes of virtual address space at 0x1000 (Cannot allocate memory) for use as guest address space (check your virtual memory ulimit setting, min_mmap_addr or reserve less using -R option)'
while IFS='|' read -r name kind plan want_status want_runs want_err; do
    [ -n "$name" ] || continue
    printf '%s\n' "$plan" | tr ';' '\n' >"$scratch/plan"
    rm -f "$scratch/runs" "$scratch/retries"
    status=0
    emulated "$kind" "$scratch/evidence" fake "$scratch/evidence" \
        2>"$scratch/err" || status=$?
    runs=$(wc -l 2>/dev/null <"$scratch/runs" || echo 0)
    [ "$status" -eq "$want_status" ] || bad "$name: status $status, not $want_status"
    [ "$runs" -eq "$want_runs" ] || bad "$name: $runs attempts, not $want_runs"
    if [ "$want_err" = - ]; then
        [ ! -s "$scratch/err" ] || bad "$name: said $(cat "$scratch/err")"
    else
        grep -qE -- "$want_err" "$scratch/err" || bad "$name: standard error is '$(cat "$scratch/err")', not /$want_err/"
    fi
    if [ "$runs" -eq 2 ]; then
        [ -f "$scratch/evidence.first-attempt" ] || bad "$name: the first attempt's evidence was not kept"
        [ "$(wc -l <"$scratch/retries")" -eq 1 ] || bad "$name: the retry is not in NPGC_CI_RETRIES"
    else
        [ ! -e "$scratch/evidence.first-attempt" ] || bad "$name: evidence kept of an attempt not retried"
        [ ! -e "$scratch/retries" ] || bad "$name: a retry recorded where none was made"
    fi
done <<EOF
passes at once|wine|pass|0|1|-
wine loses its server once|wine|fail npgc: reading x.txt\n$wine_line;pass|0|2|^retrying once: wine infrastructure error: $wine_line\$
wineserver's own error once|wine|fail wineserver: could not save registry branch to system.reg;pass|0|2|^retrying once: wine infrastructure error: wineserver: could not save
wine cannot start its server once|wine|fail wine: could not exec wineserver;pass|0|2|^retrying once: wine infrastructure error
qemu cannot reserve memory once|qemu|fail $qemu_line;pass|0|2|^retrying once: qemu infrastructure error: qemu-aarch64: Unable to reserve
qemu crashes once|qemu|fail qemu:handle_cpu_signal received signal outside vCPU context @ pc=0x7f;pass|0|2|^retrying once: qemu infrastructure error
a real difference|wine|fail npgc: the two series differ in length|3|1|-
the retry fails of a real difference|wine|fail $wine_line;fail npgc: other numbers;pass|3|2|^retrying once
two infrastructure errors|wine|fail $wine_line;fail $wine_line;pass|3|2|^failed again: wine infrastructure error: $wine_line\$
a crash under wine is the program's|wine|fail wine: Unhandled page fault on read access to 0000000000000000 at address 0000000140001234;pass|3|1|-
a crash under qemu is the program's|qemu|fail qemu: uncaught target signal 11 (Segmentation fault) - core dumped;pass|3|1|-
the program quoting wine's words|wine|fail npgc: cannot open wine client error:0: x.txt;pass|3|1|-
a diff's line of wine's words|wine|fail > $wine_line;pass|3|1|-
wine's error under qemu|qemu|fail $wine_line;pass|3|1|-
qemu's error under wine|wine|fail $qemu_line;pass|3|1|-
a host step is never retried||fail $wine_line;pass|3|1|-
EOF

# The transcripts of a fake tool (it prints its three answers back) under a
# fake emulator that loses its server on its first run only, and under one
# that changes a result line every time.
mkdir -p "$scratch/fixed"
printf 'a b 1\na b 2\n' >"$scratch/fixed/cases"
cat >"$scratch/tool" <<'TOOL'
#!/bin/sh
read -r first; read -r second; read -r seed
echo "$first $second $seed"
echo "npgc: done" >&2
TOOL
cat >"$scratch/flaky-wine" <<FLAKY
#!/bin/sh
if [ ! -e "$scratch/flaky-wine.ran" ]; then
    : >"$scratch/flaky-wine.ran"
    echo "$wine_line" >&2
    exit 1
fi
exec "\$@"
FLAKY
cat >"$scratch/wrong-wine" <<'WRONG'
#!/bin/sh
"$@" | sed 's/ 2$/ 3/'
WRONG
chmod +x "$scratch/tool" "$scratch/flaky-wine" "$scratch/wrong-wine"
bash "$root/.ci/transcripts.sh" "$scratch/fixed" "$scratch/native.txt" "$scratch/tool"
for emulator in flaky-wine wrong-wine; do
    rm -f "$scratch/retries"
    status=0
    emulated wine "$scratch/$emulator.txt" same_transcripts "$scratch/fixed" "$scratch/native.txt" \
        "$scratch/$emulator.txt" "$scratch/$emulator" "$scratch/tool" 2>"$scratch/err" || status=$?
    case $emulator in
        flaky-wine)
            [ "$status" -eq 0 ] || bad "transcripts under a flaky wine: status $status after the retry"
            grep -q "^retrying once: wine infrastructure error: $wine_line\$" "$scratch/err" ||
                bad "transcripts under a flaky wine: the retry is not said"
            grep -q "^$wine_line\$" "$scratch/flaky-wine.txt.first-attempt" ||
                bad "transcripts under a flaky wine: the first attempt's transcript was not kept"
            grep -q "^flaky-wine.txt: retried once after a wine infrastructure error: $wine_line\$" \
                "$scratch/retries" || bad "transcripts under a flaky wine: the retry is not in NPGC_CI_RETRIES" ;;
        wrong-wine)
            [ "$status" -ne 0 ] || bad "transcripts that differ passed"
            ! grep -q retrying "$scratch/err" || bad "transcripts that differ were retried" ;;
    esac
done

# ctest under a flaky emulator, on tiny projects of a steady test and a
# flaky one (its runs counted in RUNS): a test that failed of wine's error is
# run again alone (--rerun-failed) and then passes; when listing the tests
# failed of it before any ran (as gtest_discover_tests does under wine), the
# whole suite runs again; a test that fails for real on the rerun fails.
#
# ctest_case NAME FLAKY-TEST INCLUDE-SCRIPT WANT-STATUS WANT-LAST WANT-STEADY
ctest_case() {
    local name=$1 dir=$scratch/ctest-$1 status=0
    mkdir -p "$dir"
    printf '%s\n' "$3" >"$dir/include.cmake"
    cat >"$dir/CMakeLists.txt" <<PROJECT
cmake_minimum_required(VERSION 3.16)
project(emulated NONE)
enable_testing()
add_test(NAME steady COMMAND sh -c "echo x >>$dir/steady.runs")
add_test(NAME flaky COMMAND sh -c "echo x >>$dir/flaky.runs; n=\\\$(wc -l <$dir/flaky.runs); $2")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "$dir/include.cmake")
PROJECT
    if ! cmake -S "$dir" -B "$dir/build" >"$dir/cmake.log" 2>&1; then
        cat "$dir/cmake.log" >&2
        bad "ctest, $name: the tiny project did not configure"
        return
    fi
    # As a build folder where an earlier ctest failed would hold it.
    mkdir -p "$dir/build/Testing/Temporary"
    echo 2:flaky >"$dir/build/Testing/Temporary/LastTestsFailed.log"
    emulated wine "$dir/ctest.log" ctest_emulated "$dir/ctest.log" --test-dir "$dir/build" \
        --output-on-failure >/dev/null 2>"$dir/err" || status=$?
    [ "$status" -eq "$4" ] || bad "ctest, $name: status $status, not $4"
    grep -q '^retrying once: wine infrastructure error' "$dir/err" || bad "ctest, $name: the retry is not said"
    [ -f "$dir/ctest.log.first-attempt" ] || bad "ctest, $name: the first attempt's log was not kept"
    [ "$(grep -E '% tests passed' "$dir/ctest.log")" = "$5" ] ||
        bad "ctest, $name: the retry ended '$(grep -E '% tests passed' "$dir/ctest.log")', not '$5'"
    [ "$(wc -l 2>/dev/null <"$dir/steady.runs" || echo 0)" -eq "$6" ] || bad "ctest, $name: the steady test ran other than $6 times"
}
flaky="if [ \\\$n -eq 1 ]; then echo '$wine_line' >&2; exit 1; fi"
listing="if(NOT EXISTS \${CMAKE_CURRENT_LIST_DIR}/listed)
  file(WRITE \${CMAKE_CURRENT_LIST_DIR}/listed \"\")
  message(\"$wine_line\")
  message(FATAL_ERROR \"Error running test executable.\")
endif()"
ctest_case a-test "$flaky" "" 0 "100% tests passed, 0 tests failed out of 1" 1
ctest_case listing-tests true "$listing" 0 "100% tests passed, 0 tests failed out of 2" 1
ctest_case a-real-fault-on-the-rerun "$flaky; echo 'npgc: other numbers'; exit 1" "" 8 \
    "0% tests passed, 1 tests failed out of 1" 1

[ "$failed" -eq 0 ] || exit 1
echo "emulated steps: retried once after an emulator's own error, never after the program's (transcripts and ctest too)"
