#!/usr/bin/env bash
# The packages, made by cpack from the native build (build/) and the Windows
# build (build-windows/, made by .ci/platforms.sh windows) and checked as a
# user would meet them:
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
#   bash .ci/packages.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scratch=$root/build-ci
fixed=$scratch/fixed-inputs
fail() { echo "packages.sh: $1" >&2; exit 1; }
[ -f "$scratch/native.txt" ] || fail "run .ci/platforms.sh first (it writes the native transcripts)"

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
bash .ci/transcripts.sh "$fixed" "$scratch/deb.txt" "$scratch/deb/usr/bin/npgc"
cmp -s "$scratch/native.txt" "$scratch/deb.txt" || fail "the .deb's npgc prints other transcripts"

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
export WINEPREFIX=$scratch/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
timeout -k 10 300 wineboot --init >/dev/null 2>&1 || fail "wine did not start (wineboot --init)"
status=0
bash .ci/transcripts.sh "$fixed" "$scratch/zip.txt" wine "$exe" || status=$?
wineserver -k >/dev/null 2>&1 || true
[ "$status" -eq 0 ] || fail "npgc.exe from the .zip did not run to the end under wine"
cmp -s "$scratch/native.txt" "$scratch/zip.txt" || fail "the .zip's npgc.exe prints other transcripts"
echo "packages: $(basename "$deb"), $(basename "$dev") and $(basename "$zip"): the tool from each gives the native transcripts; $(basename "$py"): npgc imported from it gives the tool's lines"
