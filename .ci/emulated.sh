# Steps that run a program under an emulator (wine, qemu-user), and how this
# machine runs 32-bit x86 programs (i686_runner, at the end); sourced by
# .ci/platforms.sh and .ci/packages.sh; .ci/test-emulated.sh checks it.
#
# An emulator sometimes fails on a loaded machine for reasons of its own: a
# wine client loses its connection to wineserver, qemu-user cannot reserve
# its address space. Such a step is run once more, and the log says why:
#
#   retrying once: wine infrastructure error: wine client error:0: recvmsg: Connection reset by peer
#
# Only the lines below count, matched from the start of a line (extended
# regular expressions). Each names the emulator itself, never the program:
# the tool's own lines start "npgc:" or are its result lines. A program
# that crashes under the emulator is a fault of the program, so these are
# left out on purpose: wine's "wine: Unhandled page fault ..." and
# "wine: Unhandled exception ...", and qemu's "qemu: uncaught target signal
# N (...)", which is how a guest's fatal signal (SIGSEGV, SIGABRT) is
# reported. A time limit that stops a run is never retried either.
#
#   wine  "wine client error:<thread>: ..." (the client and wineserver lost
#         each other: recvmsg, sendmsg, read or write failed), "wineserver: ..."
#         (the server's own fatal errors), and wine failing to start its
#         server or a process: "wine: could not exec wineserver",
#         "wine: fork: ..."
#   qemu  "qemu-aarch64: ..." and "qemu-i386: ..." (qemu-user's own errors:
#         memory it cannot reserve or map, its internal SIGSEGV), and
#         "qemu:handle_cpu_signal received signal outside vCPU context"
#         (qemu itself crashed)
#
# One failure of wine prints nothing at all: std::system in a test (a
# Windows program) returns -1 without having started cmd.exe. The tests'
# harness runs such a call once more itself and prints, in the test's output,
#
#   retrying once: wine: std::system returned -1 with no output
#
# which ctest_emulated finds in ctest's record of every test's output and
# counts among the retries (harness_retries).
#
# Another prints nothing either: wine does not start a test program at all,
# and the test fails at once with no output. A test program always prints
# before it can fail (Google Test's first lines, or wine's own report of a
# crash), so ctest_emulated adds to its log, for each failed test whose
# output was empty,
#
#   silent failure: NAME failed having printed nothing
#
# and under wine that line is one of the infrastructure errors. A test that
# fails so twice fails the step.
infrastructure_patterns() {
    case $1 in
        wine) printf '%s\n' '^wine client error:[0-9a-f]+: ' '^wineserver: ' \
                  '^wine: could not exec wineserver' '^wine: fork: ' '^silent failure: ' ;;
        qemu) printf '%s\n' '^qemu-aarch64: ' '^qemu-i386: ' \
                  '^qemu:handle_cpu_signal received signal outside vCPU context' ;;
        *) echo "emulated.sh: no emulator $1" >&2; return 1 ;;
    esac
}

# infrastructure_error KIND FILE: the first line of FILE that is one of
# KIND's infrastructure errors; nothing (and status 1) when there is none.
infrastructure_error() {
    local patterns
    patterns=$(infrastructure_patterns "$1") || return 1
    [ -f "$2" ] || return 1
    grep -a -m 1 -E -e "$patterns" -- "$2" | head -n 1 | grep .
}

# emulated KIND EVIDENCE COMMAND...: runs COMMAND, a step that runs programs
# under emulator KIND (wine or qemu) and writes what they print to the file
# EVIDENCE (a transcript, a ctest log). When it fails and EVIDENCE holds one
# of KIND's infrastructure errors, the first attempt's EVIDENCE is kept as
# EVIDENCE.first-attempt and COMMAND runs once more, with EMULATED_ATTEMPT=2
# (1 the first time); its status is the step's. Any other failure, or a
# second one, fails the step. The retry is said on standard error, and
# appended to the file NPGC_CI_RETRIES when that is set (.ci/run sets it and
# sums the retries up).
#
# With KIND empty COMMAND runs once (a step on the host, where nothing is
# retried). COMMAND runs in the condition of an if, where set -e does not
# act: it must check each of its own commands (or be a script of its own).
emulated() {
    local kind=$1 evidence=$2 status=0 line
    shift 2
    rm -f "$evidence.first-attempt"
    if [ -z "$kind" ]; then "$@"; return; fi
    infrastructure_patterns "$kind" >/dev/null || return 1
    if EMULATED_ATTEMPT=1 "$@"; then return 0; else status=$?; fi
    line=$(infrastructure_error "$kind" "$evidence") || return "$status"
    echo "retrying once: $kind infrastructure error: $line" >&2
    if [ -n "${NPGC_CI_RETRIES:-}" ]; then
        echo "$(basename "$evidence"): retried once after a $kind infrastructure error: $line" >>"$NPGC_CI_RETRIES"
    fi
    cp "$evidence" "$evidence.first-attempt"
    if EMULATED_ATTEMPT=2 "$@"; then return 0; else status=$?; fi
    if line=$(infrastructure_error "$kind" "$evidence"); then
        echo "failed again: $kind infrastructure error: $line" >&2
    fi
    return "$status"
}

# same_transcripts FOLDER NATIVE RESULT [EMULATOR WORDS...] PROGRAM: writes
# RESULT, PROGRAM's transcript of the fixed inputs in FOLDER
# (.ci/transcripts.sh), and compares it with NATIVE, the native build's; on a
# difference the diff's first 40 lines go to standard error. Status 0 when
# the two are the same file.
same_transcripts() {
    local folder=$1 native=$2 result=$3
    shift 3
    bash "$(dirname "${BASH_SOURCE[0]}")/transcripts.sh" "$folder" "$result" "$@" || return 1
    if ! cmp -s "$native" "$result"; then
        diff "$native" "$result" | head -n 40 >&2
        return 1
    fi
}

# ctest_emulated LOG CTEST-ARGUMENTS...: ctest with CTEST-ARGUMENTS, its
# output (both streams: an emulator's error may come from a test, or from
# listing a test program's tests before any runs) shown and written to LOG.
# Run again by emulated (EMULATED_ATTEMPT=2), it runs only the tests that
# failed (--rerun-failed), or the whole suite again when the first attempt
# stopped before running any (LOG.first-attempt has no "% tests passed").
# The retries the tests made themselves are then gathered (harness_retries,
# from the folder of --test-dir, the current one without it); its status is
# ctest's.
ctest_emulated() {
    local log=$1 again=() dir=. status=0 previous="" argument
    shift
    for argument in "$@"; do
        [ "$previous" != --test-dir ] || dir=$argument
        previous=$argument
    done
    if [ "${EMULATED_ATTEMPT:-1}" -gt 1 ] && grep -qE '^[0-9]+% tests passed' "$log.first-attempt"; then
        again=(--rerun-failed)
    else
        rm -f "$log.harness-retries"
    fi
    # A record left by an earlier run must not be read as this one's.
    rm -f "$dir/Testing/Temporary/LastTest.log"
    ctest "${again[@]}" "$@" </dev/null 2>&1 | tee "$log" || status=$?
    silent_failures "$dir/Testing/Temporary/LastTest.log" | tee -a "$log"
    harness_retries "$dir/Testing/Temporary/LastTest.log" "$log"
    return "$status"
}

# silent_failures TEST-LOG: a line "silent failure: NAME failed having
# printed nothing" for each test that TEST-LOG, ctest's record of the last
# run, shows failed with no output at all.
silent_failures() {
    [ -f "$1" ] || return 0
    awk '{ sub(/\r$/, "") }
         /^[0-9]+\/[0-9]+ Test: / { name = $3; state = 0; next }
         /^Output:$/ && name != "" { state = 1; next }
         state == 1 && /^-+$/ { state = 2; empty = 1; next }
         state == 2 && /^<end of output>$/ { state = 3; next }
         state == 2 { empty = 0; next }
         state == 3 && /^Test Failed/ { if (empty) print "silent failure: " name " failed having printed nothing"; state = 0 }
         state == 3 && /^Test Passed/ { state = 0 }' "$1"
}

# harness_retries TEST-LOG LOG: the calls that the tests' harness ran once
# more, from TEST-LOG, ctest's record of the last run (every test's output,
# the passing tests' too): each line "retrying once: wine: ...", with the
# name of the test that printed it, is said on standard error, appended to
# LOG.harness-retries (one line each, over both attempts of a step) and to
# NPGC_CI_RETRIES when that is set.
harness_retries() {
    local found
    [ -f "$1" ] || return 0
    found=$(awk '{ sub(/\r$/, "") }
                 /^[0-9]+\/[0-9]+ Test: / { name = $3 }
                 /^retrying once: wine: / { print name ": " $0 }' "$1")
    [ -n "$found" ] || return 0
    printf '%s\n' "$found" >>"$2.harness-retries"
    sed 's/^/harness: /' <<<"$found" >&2
    if [ -n "${NPGC_CI_RETRIES:-}" ]; then
        sed "s|^|$(basename "$2"): |" <<<"$found" >>"$NPGC_CI_RETRIES"
    fi
}

# start_wine SCRATCH: wine with a prefix of its own, SCRATCH/wine-prefix, no
# display, no messages, no Mono or Gecko installers; the first start makes
# the prefix (some seconds), so that no run's standard error carries wine's
# own lines. One server, with wine's own background programs, serves every
# run from here on until stop_wine: a server of its own per run would stop
# some seconds after each run, and a run that starts while one stops loses
# it. The server is persistent, so call stop_wine on every way out (a trap).
start_wine() {
    export WINEPREFIX=$1/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
    timeout -k 10 300 wineboot --init >/dev/null 2>&1 ||
        { echo "emulated.sh: wine did not start (wineboot --init)" >&2; return 1; }
    # wineboot's server is let go (wineserver -w waits for it), one that stays
    # until wineserver -k is started, and wineboot starts the background
    # programs on it with no test's pipes open (a test's output would stay
    # open in them until the end). No server is then started under a limit
    # that a check sets for one run (platforms.sh's output_failures).
    timeout -k 10 120 wineserver -w || true
    wineserver -p ||
        { echo "emulated.sh: wineserver -p: a server for $WINEPREFIX is already running" >&2; return 1; }
    timeout -k 10 300 wineboot </dev/null >/dev/null 2>&1 ||
        { echo "emulated.sh: wine did not start (wineboot)" >&2; return 1; }
}

# stop_wine: ends start_wine's server, if one was started.
stop_wine() {
    if [ -n "${WINEPREFIX:-}" ]; then
        wineserver -k >/dev/null 2>&1 || true
    fi
}

# i686_probe SCRATCH: the path of a small static 32-bit x86 program,
# SCRATCH/i686-probe, built with the i686 cross compiler unless it is there
# already. It prints I686_PROBE_LINE and exits 0 where it runs.
I686_PROBE_LINE="32-bit x86 program ran"
i686_probe() {
    local probe=$1/i686-probe
    if [ ! -x "$probe" ]; then
        printf '#include <stdio.h>\nint main(void) { puts("%s"); return sizeof(void *) == 4 ? 0 : 3; }\n' \
            "$I686_PROBE_LINE" >"$probe.c"
        i686-linux-gnu-gcc -static -O1 -o "$probe" "$probe.c" ||
            { echo "emulated.sh: the i686 probe did not build (i686-linux-gnu-gcc)" >&2; return 1; }
    fi
    echo "$probe"
}

# i686_runner PROBE: how 32-bit x86 programs run here, decided once from
# PROBE (i686_probe's program): natively where the host runs it and it
# prints its line, under qemu-i386 where it does not (a kernel without
# 32-bit support refuses it: "Exec format error", and the shell then reads
# it as a script). NPGC_CI_I686_EMULATOR=qemu-i386 takes the emulated path
# whatever the probe does. Sets I686_EMULATOR (empty, or qemu-i386) and
# I686_HOW (what the summary says, "run natively: ..." or "run under
# qemu-i386: ..."). Status 1, with a line on standard error, for another
# value of NPGC_CI_I686_EMULATOR, or when qemu-i386 cannot run the probe
# either.
i686_runner() {
    local probe=$1 out
    I686_EMULATOR="" I686_HOW=""
    case ${NPGC_CI_I686_EMULATOR:-} in
        qemu-i386) I686_EMULATOR=qemu-i386
                   I686_HOW="run under qemu-i386: NPGC_CI_I686_EMULATOR=qemu-i386"
                   return 0 ;;
        "") ;;
        *) echo "emulated.sh: NPGC_CI_I686_EMULATOR is '$NPGC_CI_I686_EMULATOR': qemu-i386, or unset for the probe's choice" >&2
           return 1 ;;
    esac
    if out=$(timeout -k 5 60 "$probe" 2>&1) && [ "$out" = "$I686_PROBE_LINE" ]; then
        I686_HOW="run natively: this machine executes 32-bit programs"
        return 0
    fi
    local emulated
    if ! emulated=$(timeout -k 5 60 qemu-i386 "$probe" 2>&1) || [ "$emulated" != "$I686_PROBE_LINE" ]; then
        echo "emulated.sh: this machine cannot execute 32-bit programs ($(head -n 1 <<<"$out")), and qemu-i386 cannot run them either: $(head -n 1 <<<"$emulated")" >&2
        return 1
    fi
    I686_EMULATOR=qemu-i386
    I686_HOW="run under qemu-i386: this machine cannot execute 32-bit programs"
}
