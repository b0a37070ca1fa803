#!/usr/bin/env bash
# The reference that every other build's transcripts must equal: the fixed
# inputs of .ci/fixed-inputs.sh in build-ci/fixed-inputs/ and the native
# tool's transcript of them (.ci/transcripts.sh) in build-ci/native.txt.
# .ci/platforms.sh, .ci/packages.sh and .ci/r.sh each call it; the first call
# makes them and the later ones reuse them, as long as build-ci/native.stamp
# holds the checksums of the same tool, the same two scripts and the same
# example files (anything else, or a half-made result, is made afresh).
#
#   bash .ci/native-transcripts.sh [PROGRAM]    (build/npgc by default)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
program=$(realpath -m "${1:-build/npgc}")
scratch=$root/build-ci
fixed=$scratch/fixed-inputs
[ -x "$program" ] ||
    { echo "native-transcripts.sh: no tool $program: build the native tool first (the native stage of .ci/run)" >&2; exit 1; }
mkdir -p "$scratch"
stamp=$(sha256sum "$program" .ci/fixed-inputs.sh .ci/transcripts.sh \
    examples/egg.txt examples/chicken.txt examples/dax.txt examples/ftse.txt)
if [ -f "$scratch/native.txt" ] && [ -f "$fixed/cases" ] && [ -f "$scratch/native.stamp" ] &&
    [ "$(cat "$scratch/native.stamp")" = "$stamp" ]; then
    echo "native transcripts: $(wc -l <"$fixed/cases") fixed inputs, reused (build-ci/native.txt, made for the same tool)"
    exit 0
fi
start=$SECONDS
rm -rf "$fixed" "$scratch/native.stamp" "$scratch/native.txt"
bash .ci/fixed-inputs.sh "$fixed"
bash .ci/transcripts.sh "$fixed" "$scratch/native.txt.part" "$program"
mv "$scratch/native.txt.part" "$scratch/native.txt"
echo "$stamp" >"$scratch/native.stamp"
echo "native transcripts: $(wc -l <"$fixed/cases") fixed inputs, made in $((SECONDS - start)) s (build-ci/native.txt)"
