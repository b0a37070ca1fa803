#!/usr/bin/env bash
# The packages, made by cpack from the native build (build/, as .ci/python.sh
# leaves it, configured with -DNPGC_PYTHON=ON) and the Windows build
# (build-windows/, made by .ci/platforms.sh windows) and checked as a user
# would meet them:
#
# - the .deb: unpacked with dpkg-deb -x into a scratch folder, it holds the
#   tool and its manual page, and the tool run from there gives the native
#   build's transcripts of the fixed inputs;
# - the Windows .zip: unpacked, its npgc.exe imports no DLL beyond those of
#   Windows itself (the C++ runtime and winpthread are linked in), and run
#   under wine it gives the same transcripts;
# - python3-npgc (from build/ as .ci/python.sh configures it): unpacked, the
#   package npgc imported from its usr/lib/python3/dist-packages gives the
#   tool's lines.
#
# The transcripts are compared with the native tool's (.ci/native-transcripts.sh
# makes them, or reuses those already made). The .zip's run under wine is
# retried once when it fails with an error of wine itself (.ci/emulated.sh).
#
#   bash .ci/packages.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scratch=$root/build-ci
fixed=$scratch/fixed-inputs
source "$root/.ci/emulated.sh"
fail() { echo "packages.sh: $1" >&2; exit 1; }
# What the earlier stages of .ci/run leave, each missing one named in a line.
[ -x build/npgc ] || fail "build/npgc is missing: build the native tool first (the native stage of .ci/run)"
grep -qx 'NPGC_PYTHON:BOOL=ON' build/CMakeCache.txt 2>/dev/null ||
    fail "build/ is not configured with -DNPGC_PYTHON=ON: run .ci/python.sh first (python3-npgc is packed from it)"
[ -f build-windows/npgc.exe ] && [ -f build-windows/CPackConfig.cmake ] ||
    fail "build-windows/npgc.exe is missing: run .ci/platforms.sh windows first (the .zip is packed from it)"
mkdir -p "$scratch"
bash .ci/native-transcripts.sh

# made_package GENERATOR [NAME]: the file the last cpack -G GENERATOR made
# (the one whose name starts with NAME_ where it made several).
made_package() {
    local made
    made=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$scratch/cpack-$1.log")
    if [ -n "${2:-}" ]; then
        made=$(printf '%s\n' "$made" | grep "/$2_[^/]*$" || true)
    fi
    [ -f "$made" ] || fail "cpack -G $1 made no ${2:-package}"
    echo "$made"
}

# one_package FOLDER GENERATOR [NAME]: runs cpack in FOLDER, then made_package.
one_package() {
    (cd "$1" && cpack -G "$2" >"$scratch/cpack-$2.log" 2>&1) ||
        { cat "$scratch/cpack-$2.log" >&2; fail "cpack -G $2 failed in $1"; }
    made_package "$2" "${3:-}"
}

# unpacked DEB FOLDER: the .deb's files, freshly, in FOLDER.
unpacked() {
    rm -rf "$2"
    dpkg-deb -x "$1" "$2"
}

echo "== packages: .deb"
deb=$(one_package build DEB npgc)
echo "$deb"
unpacked "$deb" "$scratch/deb"
dpkg-deb -f "$deb" Package Version Architecture Depends
[ -x "$scratch/deb/usr/bin/npgc" ] || fail "the .deb has no usr/bin/npgc"
cmp -s man/npgc.1 "$scratch/deb/usr/share/man/man1/npgc.1" ||
    fail "the .deb's usr/share/man/man1/npgc.1 is not man/npgc.1"
cmp -s examples/egg_chicken.csv "$scratch/deb/usr/share/doc/npgc/examples/egg_chicken.csv" ||
    fail "the .deb has no usr/share/doc/npgc/examples"
same_transcripts "$fixed" "$scratch/native.txt" "$scratch/deb.txt" "$scratch/deb/usr/bin/npgc" ||
    fail "the .deb's npgc does not give the native transcripts"

echo "== packages: the library's .deb"
dev=$(made_package DEB npgc-dev)
echo "$dev"
unpacked "$dev" "$scratch/dev-deb"
dpkg-deb -f "$dev" Package Version Architecture
for f in usr/include/npgc/npgc.h usr/include/npgc/version.h usr/lib/libnpgc.a \
         usr/lib/cmake/npgc/npgcConfig.cmake usr/lib/pkgconfig/npgc.pc; do
    [ -f "$scratch/dev-deb/$f" ] || fail "the npgc-dev package has no $f"
done
[ ! -e "$scratch/dev-deb/usr/bin/npgc" ] || fail "the npgc-dev package holds the tool"

echo "== packages: the Python package's .deb"
py=$(made_package DEB python3-npgc)  # .ci/python.sh configures build/ with -DNPGC_PYTHON=ON
echo "$py"
unpacked "$py" "$scratch/python-deb"
dpkg-deb -f "$py" Package Version Architecture Depends
depends=$(dpkg-deb -f "$py" Depends)
for need in "python3 (>= 3" python3-numpy; do
    [[ "$depends" == *"$need"* ]] || fail "the python3-npgc package does not depend on $need"
done
site=$scratch/python-deb/usr/lib/python3/dist-packages
ls "$site"/npgc/_core*.so >/dev/null 2>&1 || fail "the python3-npgc package has no usr/lib/python3/dist-packages/npgc/_core*.so"
[ ! -e "$scratch/python-deb/usr/bin/npgc" ] || fail "the python3-npgc package holds the tool"
(cd "$scratch" && PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$site" /usr/bin/python3 "$root/python/tests/check_import.py" \
    "$site" "$root/build/npgc" "$root/examples") || fail "npgc from the python3-npgc package does not work"

echo "== packages: Windows .zip"
zip=$(one_package build-windows ZIP)
echo "$zip"
rm -rf "$scratch/zip"
mkdir -p "$scratch/zip"
(cd "$scratch/zip" && cmake -E tar xf "$zip")
exe=$(find "$scratch/zip" -name npgc.exe)
[ -n "$exe" ] || fail "the .zip holds no npgc.exe"
[ -n "$(find "$scratch/zip" -path '*/share/doc/npgc/examples/egg.txt')" ] ||
    fail "the .zip holds no share/doc/npgc/examples"
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
echo "npgc.exe imports: $imports"
for dll in $imports; do
    case ${dll,,} in
        kernel32.dll | msvcrt.dll | advapi32.dll | user32.dll | ws2_32.dll) ;;
        *) fail "npgc.exe needs $dll, which Windows does not have: link it statically" ;;
    esac
done
trap stop_wine EXIT
start_wine "$scratch" || exit 1
emulated wine "$scratch/zip.txt" same_transcripts "$fixed" "$scratch/native.txt" "$scratch/zip.txt" wine "$exe" ||
    fail "the .zip's npgc.exe does not give the native transcripts under wine"
stop_wine
retried=""
[ ! -f "$scratch/zip.txt.first-attempt" ] || retried=" (the .zip's run again after a wine infrastructure error)"
echo "packages: $(basename "$deb"), $(basename "$dev") and $(basename "$zip"): the tool from each gives the native transcripts; $(basename "$py"): npgc imported from it gives the tool's lines$retried"
