#!/usr/bin/env bash
# Builds the R package's source tarball, npgc_VERSION.tar.gz, in the current
# folder. The package's C++ sources are the library's own, staged here from
# include/ and src/ (never kept in r/npgc/), with the project's one version
# from the top-level CMakeLists.txt:
#
# - include/npgc/npgc.h, and include/npgc/version.h made from version.h.in;
# - every .cpp, .h and .inc of src/library/, src/stats/ and src/stats/engine/
#   but the test-support sources the installed library leaves out;
# - the data sets egg and chicken, from examples/egg.txt and chicken.txt;
# - under inst/tinytest: the fixed inputs of .ci/fixed-inputs.sh as exact
#   doubles (hexadecimal, so R reads the very values the tool reads; R's own
#   decimal reader is not always correctly rounded), the tool's result lines
#   for every case it runs (from .ci/transcripts.sh with a built tool: the
#   dialogue's on standard error, or with a case's options the command
#   line's --format lines on standard output), the library's numbers and
#   notices for those cases and for the option sets of option-sets.txt
#   (from the client r/expected-values.cpp), and the tool's csv and warnings
#   for every pair of the table all-pairs-7.csv.
#
#   bash r/build-package.sh
#
# NPGC_BUILD names a CMake build folder of the project to build the tool and
# the library in (the tool and library targets are built there, as much as
# they need); without it the script configures one of its own in a
# temporary folder. NPGC_CI_JOBS sets the parallel jobs (4 by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(pwd)
jobs=${NPGC_CI_JOBS:-4}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "build-package.sh: $*" >&2; exit 1; }

version=$(sed -n 's/^project(npgc VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[[ $version =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] ||
    fail "no version in CMakeLists.txt's project(npgc VERSION ...) line"

# The tool and the library, built with the project's own build.
build=${NPGC_BUILD:-$scratch/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNPGC_BUILD_TESTS=OFF >"$scratch/cmake.log" 2>&1 ||
        { cat "$scratch/cmake.log" >&2; fail "cmake could not configure the project"; }
fi
cmake --build "$build" -j "$jobs" --target npgc npgc_core >"$scratch/build.log" 2>&1 ||
    { tail -n 30 "$scratch/build.log" >&2; fail "the tool or the library did not build"; }
library=$build/libnpgc.a
[ -f "$library" ] || library=$(find "$build" -name libnpgc.a -not -path '*/_CPack_Packages/*' -print | head -n 1)
[ -n "$library" ] || fail "no static library libnpgc.a in $build"
mkdir -p "$scratch/include/npgc"
sed -e "s/@PROJECT_VERSION_MAJOR@/${BASH_REMATCH[1]}/" -e "s/@PROJECT_VERSION_MINOR@/${BASH_REMATCH[2]}/" \
    -e "s/@PROJECT_VERSION_PATCH@/${BASH_REMATCH[3]}/" -e "s/@PROJECT_VERSION@/$version/" \
    "$root/include/npgc/version.h.in" >"$scratch/include/npgc/version.h"
c++ -std=c++20 -O2 -ffp-contract=off -I"$root/include" -I"$scratch/include" \
    "$root/r/expected-values.cpp" "$library" -pthread -o "$scratch/expected-values" ||
    fail "r/expected-values.cpp did not build"

# The package's files, then the library's sources in the same folders as in
# the project's tree.
stage=$scratch/stage
pkg=$stage/npgc
mkdir -p "$stage"
cp -R "$root/r/npgc" "$pkg"
(cd "$pkg" && sh ./cleanup)
sed -i "s/^Version: .*/Version: $version/" "$pkg/DESCRIPTION"
mkdir -p "$pkg/src/include/npgc" "$pkg/src/library" "$pkg/src/stats/engine"
cp "$root/include/npgc/npgc.h" "$pkg/src/include/npgc/"
cp "$scratch/include/npgc/version.h" "$pkg/src/include/npgc/"
shopt -s nullglob
for folder in library stats stats/engine; do
    files=("$root/src/$folder"/*.cpp "$root/src/$folder"/*.h "$root/src/$folder"/*.inc)
    [ ${#files[@]} -gt 0 ] || fail "no sources in src/$folder"
    cp "${files[@]}" "$pkg/src/$folder/"
done
shopt -u nullglob
# The library's parts that only its own tests use (NPGC_TEST_SUPPORT_SOURCES
# of cmake/npgc_library.cmake) are not the package's, as they are not the
# installed library's.
support=$(sed -n '/^set(NPGC_TEST_SUPPORT_SOURCES/,/^)/s|.*{PROJECT_SOURCE_DIR}/src/||p' "$root/cmake/npgc_library.cmake")
[ -n "$support" ] || fail "no NPGC_TEST_SUPPORT_SOURCES in cmake/npgc_library.cmake"
for file in $support; do
    rm -f "$pkg/src/$file"
done

# The data sets, as yearly time series from 1930, like lmtest's ChickEgg.
mkdir -p "$pkg/data"
for name in egg chicken; do
    { printf '%s <- stats::ts(c(' "$name"
      paste -sd, "$root/examples/$name.txt" | tr -d '\r'
      printf '), start = 1930)\n'; } >"$pkg/data/$name.R"
done

# The fixed inputs, the tool's lines for each case it runs, and the
# library's numbers for the option sets.
fixed=$scratch/fixed
tests=$pkg/inst/tinytest
bash "$root/.ci/fixed-inputs.sh" "$fixed"
bash "$root/.ci/transcripts.sh" "$fixed" "$scratch/transcripts.txt" "$build/npgc"
mkdir -p "$tests/fixed"
# A case's block: "== first second seed [options]", standard output (the
# transcript adds an empty line after it), "-- standard error", standard
# error, "-- exit status N".
awk '
    /^== / { header = $0; options = NF > 4; out = ""; err = ""; part = "out"; next }
    /^-- standard error$/ { part = "err"; next }
    /^-- exit status 0$/ { print header; sub(/\n$/, "", out); printf "%s", options ? out : err; part = ""; next }
    /^-- exit status / { part = ""; next }
    part == "out" { out = out $0 "\n" }
    part == "err" { err = err $0 "\n" }
' "$scratch/transcripts.txt" >"$tests/fixed/expected-lines.txt"
# The series of a case: its two files and each --condition FILE.
while read -r _ first second _ options; do
    conditions=$(awk '{ for (i = 1; i < NF; i += 2) if ($i == "--condition") print $(i + 1) }' <<<"$options")
    for file in "$first" "$second" $conditions; do
        [ -f "$tests/fixed/$file.hex" ] ||
            "$scratch/expected-values" values "$fixed/$file" "$tests/fixed/$file.hex" ||
            fail "$file: the tool read it, r/expected-values.cpp did not"
    done
done < <(grep '^== ' "$tests/fixed/expected-lines.txt")
[ -s "$tests/fixed/expected-lines.txt" ] || fail "the tool ran no fixed input"
"$scratch/expected-values" options "$tests/option-sets.txt" "$fixed" "$tests/option-results.txt" ||
    fail "r/expected-values.cpp could not compute the option sets"
for file in $(awk '!/^#/ && NF { print $2; print $3 }' "$tests/option-sets.txt" | sort -u); do
    [ -f "$tests/fixed/$file.hex" ] ||
        "$scratch/expected-values" values "$fixed/$file" "$tests/fixed/$file.hex"
done
# The library's results and notices for every case of expected-lines.txt, a
# row each in its order (named by its number; "--max-lag 3" as max_lag=3).
awk '/^== / { sub(/^== /, ""); row = ++k " " $1 " " $2 " " $3
              for (i = 4; i < NF; i += 2) { name = substr($i, 3); gsub(/-/, "_", name); row = row " " name "=" $(i + 1) }
              print row }' "$tests/fixed/expected-lines.txt" >"$scratch/case-sets.txt"
"$scratch/expected-values" options "$scratch/case-sets.txt" "$fixed" "$tests/fixed/case-results.txt" ||
    fail "r/expected-values.cpp could not compute the fixed cases"
# The tool's run of every pair of the 7-row table at --max-lag 5: its csv on
# standard output, its warnings on standard error.
tool=$(cd "$build" && pwd)/npgc
(cd "$tests" && "$tool" --seed 1 --max-lag 5 --format csv --all-pairs all-pairs-7.csv \
    >fixed/all-pairs-7.out 2>fixed/all-pairs-7.err) ||
    fail "the tool did not run every pair of all-pairs-7.csv"

(cd "$stage" && R CMD build npgc >"$scratch/r-build.log" 2>&1) ||
    { cat "$scratch/r-build.log" >&2; fail "R CMD build failed"; }
tarball=npgc_$version.tar.gz
cp "$stage/$tarball" "$out/$tarball"
echo "build-package.sh: $out/$tarball"
