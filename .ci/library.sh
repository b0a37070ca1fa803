#!/usr/bin/env bash
# The library as a client meets it: built static and shared, installed
# (component "development") into scratch prefixes, and the client of
# examples/library built against each with find_package and with
# pkg-config; each client's lines on the example pairs must be the tool's.
#
#   bash .ci/library.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scratch=$root/build-ci/library
jobs=${NPGC_CI_JOBS:-$(nproc)}
fail() { echo "library.sh: $1" >&2; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch"
[ -x build/npgc ] || fail "build/npgc is missing: build the tool first"

# The tool's lines for each example pair and seed.
pairs="egg chicken 42|chicken egg 1|dax ftse 7|ftse dax -3"
tool_lines() {
    printf 'examples/%s.txt\nexamples/%s.txt\n%s\n' "$1" "$2" "$3" | build/npgc 2>&1 >/dev/null
}

for kind in static shared; do
    shared=OFF
    [ "$kind" = shared ] && shared=ON
    build=$scratch/build-$kind prefix=$scratch/prefix-$kind
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=$shared \
        -DNPGC_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j "$jobs" >/dev/null
    cmake --install "$build" --prefix "$prefix" --component development >/dev/null
    [ -f "$prefix/include/npgc/npgc.h" ] && [ -f "$prefix/include/npgc/version.h" ] ||
        fail "$kind: the headers are not installed"
    [ -f "$prefix/lib/cmake/npgc/npgcConfig.cmake" ] && [ -f "$prefix/lib/cmake/npgc/npgcConfigVersion.cmake" ] ||
        fail "$kind: the CMake package is not installed"
    [ -f "$prefix/lib/pkgconfig/npgc.pc" ] || fail "$kind: npgc.pc is not installed"
    [ ! -e "$prefix/bin/npgc" ] || fail "$kind: the development component installed the tool"
    # The test-support parts (the plain scan) are not in the installed library.
    for lib in "$prefix"/lib/libnpgc.*; do
        [ -L "$lib" ] && continue
        if nm -C --defined-only "$lib" 2>/dev/null | grep -q 'plain_scan\|chunked_scan'; then
            fail "$kind: $(basename "$lib") holds the test-support scans"
        fi
    done
    if [ "$kind" = shared ]; then
        so=$(ls "$prefix"/lib/libnpgc.so.* | head -n 1)
        soname=$(objdump -p "$so" | awk '$1 == "SONAME" {print $2}')
        [ "$soname" = libnpgc.so.1 ] || fail "shared: SONAME is '$soname'"
        # Only the public names are exported: nothing of the engine.
        if nm -D --defined-only "$so" | c++filt | grep -q 'replicate_counts\|causality_counts'; then
            fail "shared: the library exports private functions"
        fi
    fi

    # find_package
    cmake -S examples/library -B "$scratch/client-cmake-$kind" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$scratch/client-cmake-$kind" >/dev/null
    # pkg-config
    mkdir -p "$scratch/client-pc-$kind"
    # shellcheck disable=SC2046
    g++ -O2 -o "$scratch/client-pc-$kind/scan_files" examples/library/main.cpp \
        $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs npgc)

    for client in "$scratch/client-cmake-$kind/scan_files" "$scratch/client-pc-$kind/scan_files"; do
        IFS='|' read -ra runs <<<"$pairs"
        for run in "${runs[@]}"; do
            read -r a b seed <<<"$run"
            got=$(LD_LIBRARY_PATH="$prefix/lib" "$client" "examples/$a.txt" "examples/$b.txt" "$seed")
            want=$(tool_lines "$a" "$b" "$seed")
            [ "$got" = "$want" ] || fail "$kind client $client on $a $b $seed: other lines than the tool's"
        done
    done
    echo "library.sh: $kind: installed, clients built with find_package and pkg-config, the tool's lines"
done
# A client that catches the shared library's error by type.
out=$(LD_LIBRARY_PATH="$scratch/prefix-shared/lib" "$scratch/client-cmake-shared/scan_files" \
    examples/egg.txt examples/dax.txt 1 2>&1) && fail "lengths that differ were scanned" || true
[ "$out" = "scan_files: the two series differ in length (54 values and 1859 values)" ] ||
    fail "the shared client did not catch npgc::error: $out"
echo "library: static and shared, find_package and pkg-config: the tool's lines"
