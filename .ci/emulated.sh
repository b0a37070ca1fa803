# Steps that run a program under an emulator (wine, qemu-user), sourced by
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
#   qemu  "qemu-aarch64: ..." (qemu-user's own errors: memory it cannot
#         reserve or map, its internal SIGSEGV), and
#         "qemu:handle_cpu_signal received signal outside vCPU context"
#         (qemu itself crashed)
infrastructure_patterns() {
    case $1 in
        wine) printf '%s\n' '^wine client error:[0-9a-f]+: ' '^wineserver: ' \
                  '^wine: could not exec wineserver' '^wine: fork: ' ;;
        qemu) printf '%s\n' '^qemu-aarch64: ' \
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
ctest_emulated() {
    local log=$1 again=()
    shift
    if [ "${EMULATED_ATTEMPT:-1}" -gt 1 ] && grep -qE '^[0-9]+% tests passed' "$log.first-attempt"; then
        again=(--rerun-failed)
    fi
    ctest "${again[@]}" "$@" </dev/null 2>&1 | tee "$log"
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
