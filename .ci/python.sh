#!/usr/bin/env bash
# The Python package, under Debian's /usr/bin/python3 (the python3 first on
# PATH may be another interpreter, without numpy):
#
# 1. build/, the native build (the native stage of .ci/run makes it; without
#    it the script stops at once), reconfigured with -DNPGC_PYTHON=ON (only
#    the module and its test helper are new; the tool's build is unchanged)
#    and the module's tests run through ctest; .ci/packages.sh packs
#    python3-npgc from build/ as this leaves it;
# 2. installed the three ways, each imported from outside the source tree
#    and giving the tool's lines: cmake --install --component python (into
#    a DESTDIR, and into -DNPGC_PYTHON_INSTALL_DIR), after checking that a
#    plain cmake --install writes no Python package; pip install
#    --no-build-isolation --no-index in a venv with --system-site-packages;
#    the python3-npgc .deb is checked by .ci/packages.sh;
# 3. every Python block of python/README.md, run as written (from the top
#    of the tree, with the build on PYTHONPATH);
# 4. examples/python/many_pairs.py on one machine (npgc.Scanner) and on a
#    dask LocalCluster: the two CSVs must be byte-identical;
# 5. the source tree left as it was (no bytecode, caches or build files
#    outside ignored folders).
#
#   bash .ci/python.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${NPGC_CI_JOBS:-$(nproc)}
python=/usr/bin/python3
scratch=$root/build-ci/python
fail() { echo "python.sh: $1" >&2; exit 1; }
export PYTHONDONTWRITEBYTECODE=1
[ -f build/CMakeCache.txt ] && [ -x build/npgc ] ||
    fail "build/ holds no native build of the tool: make it first (the native stage of .ci/run)"
rm -rf "$scratch"
mkdir -p "$scratch"
before=$(git status --porcelain)

echo "== python: build and tests"
cmake -S . -B build -DNPGC_PYTHON=ON -DNPGC_BUILD_TESTS=ON -DPython_EXECUTABLE=$python >"$scratch/configure.log" ||
    { cat "$scratch/configure.log" >&2; fail "configuring build/ with -DNPGC_PYTHON=ON failed"; }
cmake --build build -j "$jobs" >"$scratch/build.log" ||
    { tail -n 40 "$scratch/build.log" >&2; fail "building the module failed"; }
ctest --test-dir build -R '^python_tests$' --output-on-failure </dev/null | tee "$scratch/ctest.log"
grep -q '^100% tests passed' "$scratch/ctest.log" || fail "the Python tests did not pass"

check() {  # check PYTHON SITE-FOLDER [environment...]: import from there, outside the tree
    local interpreter=$1 site=$2
    shift 2
    (cd "$scratch" && env "$@" "$interpreter" "$root/python/tests/check_import.py" "$site" \
        "$root/build/npgc" "$root/examples")
}

echo "== python: cmake --install"
DESTDIR=$scratch/plain cmake --install build >/dev/null
if find "$scratch/plain" -name '_core*' | grep -q .; then
    fail "a plain cmake --install installed the Python package"
fi
DESTDIR=$scratch/component cmake --install build --component python >/dev/null
platlib=$($python -c "import sysconfig; print(sysconfig.get_path('platlib'))")
check $python "$scratch/component$platlib" PYTHONPATH="$scratch/component$platlib"
cmake -DNPGC_PYTHON_INSTALL_DIR="$scratch/chosen" build >/dev/null
status=0
cmake --install build --component python >/dev/null || status=$?
cmake -DNPGC_PYTHON_INSTALL_DIR= build >/dev/null
[ "$status" -eq 0 ] || fail "cmake --install --component python with NPGC_PYTHON_INSTALL_DIR failed"
check $python "$scratch/chosen" PYTHONPATH="$scratch/chosen"

echo "== python: pip install in a venv"
$python -m venv --system-site-packages "$scratch/venv"
(cd python && "$scratch/venv/bin/pip" install --no-build-isolation --no-index . >"$scratch/pip.log" 2>&1) ||
    { tail -n 40 "$scratch/pip.log" >&2; fail "pip install --no-build-isolation --no-index . failed"; }
venv_site=$("$scratch/venv/bin/python" -c "import sysconfig; print(sysconfig.get_path('platlib'))")
check "$scratch/venv/bin/python" "$venv_site"

echo "== python: the Python of python/README.md, as written"
awk '/^```python$/ { code = 1; next } code && /^```$/ { code = 0; next } code' python/README.md >"$scratch/readme.py"
[ -s "$scratch/readme.py" ] || fail "found no Python in python/README.md"
MPLBACKEND=Agg PYTHONPATH="$root/build/python" $python "$scratch/readme.py" >"$scratch/readme.log" ||
    fail "the Python of python/README.md does not run (see $scratch/readme.log)"

echo "== python: many pairs, on one machine and on dask"
pairs=(--series 8 --length 400 --replicates 999)
check_many() {
    (cd "$scratch" && PYTHONPATH="$root/build/python" $python "$root/examples/python/many_pairs.py" "${pairs[@]}" "$@")
}
check_many --out "$scratch/pairs-scanner.csv"
check_many --dask --workers 2 --out "$scratch/pairs-dask.csv"
cmp "$scratch/pairs-scanner.csv" "$scratch/pairs-dask.csv" ||
    fail "many_pairs.py wrote other CSVs through the Scanner and on dask"

[ "$(git status --porcelain)" = "$before" ] || { git status --short >&2; fail "the source tree changed"; }
echo "python: tests passed; installed three ways (cmake --install, pip, python3-npgc by packages.sh); many-pairs CSVs identical"
