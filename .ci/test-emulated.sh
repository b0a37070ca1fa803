#!/usr/bin/env bash
# Checks .ci/emulated.sh with fake steps, in a few seconds: a step that fails
# once with an emulator's own error and then passes is retried and passes; a
# real difference fails without a retry; a second infrastructure error
# fails; lines of the program itself, or of a crash, are never taken for the
# emulator's. Then the same through the real paths: .ci/transcripts.sh with
# a fake emulator, and ctest's --rerun-failed on a tiny project, whose tests'
# own retries (the harness's line) are counted. Last, how i686 programs are
# run: the probe's decision with probes that run and that cannot, the forced
# emulator, and the real probe on this machine.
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
qemu-i386 cannot reserve memory once|qemu|fail ${qemu_line/qemu-aarch64/qemu-i386};pass|0|2|^retrying once: qemu infrastructure error: qemu-i386: Unable to reserve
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
# wine that does not start a test: it fails at once and prints nothing.
ctest_case a-silent-failure "if [ \\\$n -eq 1 ]; then exit 1; fi" "" 0 \
    "100% tests passed, 0 tests failed out of 1" 1
ctest_case a-silent-failure-twice "exit 1" "" 8 "0% tests passed, 1 tests failed out of 1" 1
ctest_case a-real-fault-on-the-rerun "$flaky; echo 'npgc: other numbers'; exit 1" "" 8 \
    "0% tests passed, 1 tests failed out of 1" 1

# The harness's own retries, from ctest's record of every test's output: a
# passing test that printed the line at the start of one (ended CR LF, as
# under wine) is counted once, with its name; the same words elsewhere in a
# line are the program's, never counted.
dir=$scratch/ctest-harness
mkdir -p "$dir"
cat >"$dir/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.16)
project(harness NONE)
enable_testing()
add_test(NAME retried COMMAND sh -c "printf '[ RUN ] x\\nretrying once: wine: std::system returned -1 with no output\\r\\n'")
add_test(NAME quoted COMMAND sh -c "echo 'npgc: retrying once: wine: std::system returned -1 with no output'")
PROJECT
rm -f "$scratch/retries"
if ! cmake -S "$dir" -B "$dir/build" >"$dir/cmake.log" 2>&1; then
    cat "$dir/cmake.log" >&2
    bad "harness retries: the tiny project did not configure"
elif ! emulated wine "$dir/ctest.log" ctest_emulated "$dir/ctest.log" --test-dir "$dir/build" \
        >/dev/null 2>"$dir/err"; then
    bad "harness retries: the tiny project's tests failed"
else
    harness_line='retried: retrying once: wine: std::system returned -1 with no output'
    [ "$(cat "$dir/ctest.log.harness-retries" 2>/dev/null)" = "$harness_line" ] ||
        bad "harness retries: found '$(cat "$dir/ctest.log.harness-retries" 2>/dev/null)', not '$harness_line'"
    [ "$(cat "$scratch/retries" 2>/dev/null)" = "ctest.log: $harness_line" ] ||
        bad "harness retries: NPGC_CI_RETRIES holds '$(cat "$scratch/retries" 2>/dev/null)'"
    grep -q "^harness: $harness_line\$" "$dir/err" || bad "harness retries: the retry is not said"
    # A later run of the same folder without the line counts none.
    sed -i '/NAME retried/d' "$dir/CMakeLists.txt"
    cmake -S "$dir" -B "$dir/build" >/dev/null 2>&1
    emulated wine "$dir/ctest.log" ctest_emulated "$dir/ctest.log" --test-dir "$dir/build" >/dev/null 2>&1 ||
        bad "harness retries: the second run failed"
    [ ! -e "$dir/ctest.log.harness-retries" ] || bad "harness retries: an earlier run's retry counted again"
fi

# How i686 programs run (i686_runner), with stand-in probes: one that runs
# and prints the probe's line; one the kernel cannot execute (an ELF header
# that the shell then reads as a script, as where 32-bit support is
# missing); one that runs but prints something else. qemu-i386 is a stand-in
# on PATH that prints the probe's line ("works"), or fails ("broken").
#
# One case a line: name | probe | NPGC_CI_I686_EMULATOR | qemu-i386 |
# status | I686_EMULATOR | I686_HOW (a grep -E pattern)
mkdir -p "$scratch/bin"
printf '#!/bin/sh\necho "%s"\n' "$I686_PROBE_LINE" >"$scratch/probe-runs"
printf '\177ELF\001\001\001\000(\n' >"$scratch/probe-refused"
printf '#!/bin/sh\necho "something else"\n' >"$scratch/probe-other"
chmod +x "$scratch/probe-runs" "$scratch/probe-refused" "$scratch/probe-other"
while IFS='|' read -r name probe forced qemu want_status want_emulator want_how; do
    [ -n "$name" ] || continue
    case $qemu in
        works) printf '#!/bin/sh\necho "%s"\n' "$I686_PROBE_LINE" >"$scratch/bin/qemu-i386" ;;
        broken) printf '#!/bin/sh\necho "qemu-i386: cannot run it" >&2\nexit 1\n' >"$scratch/bin/qemu-i386" ;;
    esac
    chmod +x "$scratch/bin/qemu-i386"
    status=0
    PATH=$scratch/bin:$PATH NPGC_CI_I686_EMULATOR=$forced i686_runner "$scratch/probe-$probe" \
        2>"$scratch/err" || status=$?
    [ "$status" -eq "$want_status" ] || bad "i686, $name: status $status, not $want_status"
    [ "$I686_EMULATOR" = "$want_emulator" ] || bad "i686, $name: emulator '$I686_EMULATOR', not '$want_emulator'"
    grep -qE -- "$want_how" <<<"$I686_HOW" || bad "i686, $name: '$I686_HOW', not /$want_how/"
    if [ "$want_status" -ne 0 ]; then
        [ -s "$scratch/err" ] || bad "i686, $name: failed without a word"
    fi
done <<EOF
the probe runs|runs||works|0||^run natively: this machine executes 32-bit programs\$
the kernel refuses the probe|refused||works|0|qemu-i386|^run under qemu-i386: this machine cannot execute 32-bit programs\$
the probe prints something else|other||works|0|qemu-i386|^run under qemu-i386: this machine cannot execute
forced, where the probe runs|runs|qemu-i386|works|0|qemu-i386|^run under qemu-i386: NPGC_CI_I686_EMULATOR=qemu-i386\$
forced, where it cannot run|refused|qemu-i386|works|0|qemu-i386|NPGC_CI_I686_EMULATOR=qemu-i386
another emulator asked for|runs|qemu-i386-static|works|1||^\$
qemu-i386 cannot run it either|refused||broken|1||^\$
the probe runs, qemu-i386 broken|runs||broken|0||^run natively
EOF
# The real probe, built with the i686 cross compiler: qemu-i386 runs it, and
# the decision is the one its run on this machine makes.
i686_here=""
if probe=$(i686_probe "$scratch"); then
    [ "$(qemu-i386 "$probe" 2>&1)" = "$I686_PROBE_LINE" ] || bad "i686: qemu-i386 does not run the probe"
    if [ "$("$probe" 2>/dev/null)" = "$I686_PROBE_LINE" ]; then want=""; else want=qemu-i386; fi
    if ! NPGC_CI_I686_EMULATOR="" i686_runner "$probe"; then
        bad "i686: no decision with the real probe"
    elif [ "$I686_EMULATOR" != "$want" ]; then
        bad "i686: the real probe's decision is '$I686_EMULATOR', not '$want'"
    else
        i686_here=$I686_HOW
    fi
    [ "$(i686_probe "$scratch")" = "$probe" ] || bad "i686: the probe is not reused"
else
    bad "i686: the probe did not build"
fi

[ "$failed" -eq 0 ] || exit 1
echo "emulated steps: retried once after an emulator's own error, never after the program's (transcripts and ctest too); the i686 probe here: $i686_here"
