#!/usr/bin/env bash
# What .ci/run needs, checked before anything is built. Missing Debian
# packages are installed with apt-get when running as root (apt-get update
# once, then one install that never removes a package); otherwise, or when
# the install fails, the script stops at once with one line naming them.
#
#   bash .ci/prerequisites.sh          check, install what is missing
#   bash .ci/prerequisites.sh --list   print the packages, one a line
set -euo pipefail

# One line per need: the Debian package, then a shell test that holds when
# what the package brings is there.
needs() {
    cat <<'NEEDS'
cmake|command -v cmake && command -v cpack
g++|command -v g++
libgtest-dev|ls /usr/lib/*/libgtest.a /usr/lib/*/libgtest_main.a && test -f /usr/include/gtest/gtest.h
googletest|test -f /usr/src/googletest/CMakeLists.txt
clang-14|command -v clang++-14 && command -v clang-14
libclang-rt-14-dev|ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.asan-x86_64.a
libc++-14-dev|test -f /usr/lib/llvm-14/lib/libc++.so && test -d /usr/lib/llvm-14/include/c++/v1
libc++abi-14-dev|test -f /usr/lib/llvm-14/lib/libc++abi.so
g++-aarch64-linux-gnu|command -v aarch64-linux-gnu-g++ && command -v aarch64-linux-gnu-gcc
qemu-user|command -v qemu-aarch64 && command -v qemu-i386
g++-i686-linux-gnu|command -v i686-linux-gnu-g++ && command -v i686-linux-gnu-gcc
g++-mingw-w64-x86-64-posix|command -v x86_64-w64-mingw32-g++-posix && command -v x86_64-w64-mingw32-gcc-posix
wine|command -v wine && command -v wineboot && command -v wineserver
wine64|test -x /usr/lib/wine/wine64
dpkg-dev|command -v dpkg-shlibdeps && command -v dpkg-deb
pkg-config|command -v pkg-config
python3-dev|/usr/bin/python3 -c "import os, sysconfig; assert os.path.isfile(os.path.join(sysconfig.get_paths()['include'], 'Python.h'))"
pybind11-dev|test -f /usr/lib/cmake/pybind11/pybind11Config.cmake
python3-pybind11|/usr/bin/python3 -c "import pybind11"
python3-numpy|/usr/bin/python3 -c "import numpy"
python3-pytest|/usr/bin/python3 -c "import pytest"
python3-pandas|/usr/bin/python3 -c "import pandas"
python3-tqdm|/usr/bin/python3 -c "import tqdm"
python3-matplotlib|/usr/bin/python3 -c "import matplotlib"
python3-distributed|/usr/bin/python3 -c "import distributed"
python3-setuptools|/usr/bin/python3 -c "import setuptools"
python3-wheel|/usr/bin/python3 -c "import wheel"
python3-venv|/usr/bin/python3 -c "import ensurepip, venv"
r-base-dev|command -v R && command -v Rscript && test -n "$(R CMD config CXX20)"
r-cran-rcpp|test -f /usr/lib/R/site-library/Rcpp/include/Rcpp.h
r-cran-tinytest|test -f /usr/lib/R/site-library/tinytest/DESCRIPTION
r-cran-lmtest|test -f /usr/lib/R/site-library/lmtest/DESCRIPTION
devscripts|command -v checkbashisms
NEEDS
}

if [ "${1:-}" = --list ]; then
    needs | cut -d'|' -f1
    exit 0
fi

missing=()
while IFS='|' read -r package check; do
    bash -c "$check" >/dev/null 2>&1 || missing+=("$package")
done < <(needs)
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    echo "ci: missing Debian packages: ${missing[*]} (install them as root, or run .ci/run as root)" >&2
    exit 1
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "ci: installing ${missing[*]}"
if ! { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
        --no-install-recommends --no-remove "${missing[@]}"; } >"$log" 2>&1; then
    why=$(grep -E '^E: ' "$log" | tail -n 1 || true)
    # Debian's cross compilers cannot be installed beside gcc-multilib.
    if [[ " ${missing[*]}" == *" g++-"*"-linux-gnu"* ]] && dpkg -s gcc-multilib >/dev/null 2>&1; then
        why="they conflict with the installed gcc-multilib; remove it first ($why)"
    fi
    echo "ci: apt-get could not install ${missing[*]}: ${why:-see the output of apt-get}" >&2
    exit 1
fi
