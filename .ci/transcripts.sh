#!/usr/bin/env bash
# Runs a built npgc on every case of a fixed-inputs folder (made by
# .ci/fixed-inputs.sh) and writes one transcript of them all: for each case
# its line ("== first second seed [options]"), standard output, standard
# error and exit status, byte for byte. A case without options is a run of
# the dialogue, its three answers on standard input; one with options runs
# "npgc --seed SEED --format lines OPTIONS... FIRST SECOND" with nothing on
# standard input. Two targets agree when their transcripts are the same file.
#
#   bash .ci/transcripts.sh FOLDER RESULT [EMULATOR WORDS...] /path/to/npgc
#
# The program runs inside FOLDER (so give it by an absolute path), and the
# file names in the answers and in any error line are the same everywhere.
# npgc exits with 0 or 1; any other status fails the script: a run that
# takes longer than NPGC_RUN_SECONDS (300 by default) is stopped (status
# 124), so an emulator cannot hang CI.
set -euo pipefail
folder=$1 result=$2
shift 2
seconds=${NPGC_RUN_SECONDS:-300}
program=${!#}
[ -f "$program" ] || { echo "transcripts.sh: no program $program" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
: >"$result"
failed=0
while read -r first second seed options; do
    read -ra words <<<"$options"
    if [ ${#words[@]} -eq 0 ]; then
        printf '%s\n%s\n%s\n' "$first" "$second" "$seed" >"$scratch/in"
        arguments=()
        heading="$first $second $seed"
    else
        : >"$scratch/in"
        arguments=(--seed "$seed" --format lines "${words[@]}" "$first" "$second")
        heading="$first $second $seed ${words[*]}"
    fi
    status=0
    (cd "$folder" && timeout -k 10 "$seconds" "$@" "${arguments[@]}" <"$scratch/in" >"$scratch/out" \
        2>"$scratch/err") || status=$?
    if [ "$status" -gt 1 ]; then
        echo "transcripts.sh: $heading: exit status $status from $*" >&2
        failed=1
    fi
    {
        printf '== %s\n' "$heading"
        cat "$scratch/out"
        printf '\n-- standard error\n'
        cat "$scratch/err"
        printf -- '-- exit status %d\n' "$status"
    } >>"$result"
done <"$folder/cases"
exit "$failed"
