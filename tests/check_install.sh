#!/bin/sh
# Installs a build into a temporary prefix and checks that the tool lands in
# bin/ and runs, and that the manual page lands in share/man/man1/ unchanged.
# Arguments: the cmake program, the build folder, the source manual page,
# then the emulator's words for a cross build (none for a native one).
cmake=$1 build=$2 page=$3
shift 3
prefix=$(mktemp -d) || exit 1
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null || exit 1
fail() { echo "$1"; exit 1; }
[ -x "$prefix/bin/npgc" ] || fail "bin/npgc missing or not executable"
[ -f "$prefix/share/man/man1/npgc.1" ] || fail "share/man/man1/npgc.1 missing"
cmp -s "$page" "$prefix/share/man/man1/npgc.1" || fail "installed page differs from $page"
[ -f "$prefix/share/doc/npgc/LICENSE" ] || fail "share/doc/npgc/LICENSE missing"
for example in egg.txt chicken.txt dax.txt ftse.txt egg_chicken.csv; do
    cmp -s "$(dirname "$page")/../examples/$example" "$prefix/share/doc/npgc/examples/$example" ||
        fail "share/doc/npgc/examples/$example missing or changed"
done
# The installed program is the tool: with no input it asks for the first file
# and refuses with its one error line and status 1.
out=$("$@" "$prefix/bin/npgc" </dev/null 2>/dev/null)
status=$?
[ "$status" -eq 1 ] || fail "installed npgc exited with $status on empty input"
[ "$out" = "Input file 1: " ] || fail "installed npgc printed '$out'"
