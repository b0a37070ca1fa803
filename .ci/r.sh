#!/usr/bin/env bash
# The R package, offline: checks that configure and cleanup are POSIX shell
# (checkbashisms), builds its tarball (r/build-package.sh), runs
# R CMD check --no-manual on it (repos pointed at an empty local repository,
# since none is reachable), which must end "Status: OK", installs it into a
# scratch library (with GCC, and with clang++-14 where it is installed), and
# from a folder outside the source tree compares the
# installed package's format_lines() on every fixed input with the tool's
# transcript of them (.ci/native-transcripts.sh, which reuses the one
# .ci/platforms.sh made for the same tool).
#
#   bash .ci/r.sh [BUILD]
#
# BUILD is a CMake build folder of the project holding the tool (build by
# default, as .ci/run leaves it; made when missing); the check's log and its
# tests' output are kept in BUILD/r-check/. Where TeX is installed the check
# runs a second time with the manual. The compiler runs NPGC_CI_JOBS
# jobs (2 by default). The last line sums up a run that passed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && mkdir -p "${1:-build}" && cd "${1:-build}" && pwd)
jobs=${NPGC_CI_JOBS:-2}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "r.sh: $*" >&2; exit 1; }

# R's package tools read these; nothing may reach the network.
mkdir -p "$scratch/repo/src/contrib" "$scratch/library" "$scratch/home"
: >"$scratch/repo/src/contrib/PACKAGES"
cat >"$scratch/Rprofile" <<EOF
options(repos = c(local = "file://$scratch/repo"))
EOF
export R_PROFILE_USER=$scratch/Rprofile
export MAKEFLAGS=-j$jobs
# The installed shared object stripped of its debugging information (by R CMD
# INSTALL, under R CMD check too), well clear of the check's 5 MB size NOTE:
# --strip-debug, not R's default --strip-unneeded, which leaves no symbols
# for the check's look at the compiled code (a NOTE of its own).
export _R_SHLIB_STRIP_=true R_STRIP_SHARED_LIB='strip --strip-debug'

start=$SECONDS
checkbashisms "$root/r/npgc/configure" "$root/r/npgc/cleanup" ||
    fail "configure and cleanup must be POSIX shell scripts"
(cd "$scratch" && NPGC_BUILD=$build bash "$root/r/build-package.sh") ||
    fail "the tarball did not build"
tarball=$(ls "$scratch"/npgc_*.tar.gz)

# check NAME ARGS...: R CMD check ARGS on the tarball, in folder NAME, which
# must end "Status: OK"; its log and its tests' output are kept in
# BUILD/r-check/NAME.
check() {
    local name=$1
    shift
    mkdir -p "$scratch/$name"
    (cd "$scratch/$name" && _R_CHECK_FORCE_SUGGESTS_=false R CMD check "$@" "$tarball" >check.log 2>&1) ||
        true
    rm -rf "$build/r-check/$name" && mkdir -p "$build/r-check/$name"
    cp "$scratch/$name/check.log" "$build/r-check/$name/"
    cp "$scratch/$name"/npgc.Rcheck/tests/*.Rout* "$scratch/$name"/npgc.Rcheck/00install.out \
        "$build/r-check/$name/" 2>/dev/null || true
    local status
    status=$(grep -E '^Status: ' "$scratch/$name/check.log" || true)
    if [ "$status" != "Status: OK" ]; then
        cat "$scratch/$name/check.log" >&2
        for log in "$scratch/$name"/npgc.Rcheck/00install.out "$scratch/$name"/npgc.Rcheck/tests/*.Rout.fail; do
            [ -f "$log" ] && { echo "== $log" >&2; tail -n 40 "$log" >&2; }
        done
        fail "R CMD check $* did not end with Status: OK (${status:-no status})"
    fi
}
check_start=$SECONDS
check no-manual --no-manual
check_seconds=$((SECONDS - check_start))
checked="R CMD check --no-manual: Status: OK in $check_seconds s"
# With TeX, the manual too, in the fonts every TeX installation has.
if command -v pdflatex >/dev/null; then
    check_start=$SECONDS
    export R_RD4PDF=times,hyper
    check manual
    checked="$checked; with the manual: Status: OK in $((SECONDS - check_start)) s"
fi

R CMD INSTALL -l "$scratch/library" "$tarball" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "R CMD INSTALL failed"; }

# The tool's transcript of the fixed inputs (made once for this tool, in
# build-ci/) against the installed package run from a folder of its own.
bash "$root/.ci/native-transcripts.sh" "$build/npgc" >/dev/null ||
    fail "no transcript of the fixed inputs from $build/npgc"
cp "$root/build-ci/native.txt" "$scratch/transcripts.txt"
mkdir -p "$scratch/outside"
cat >"$scratch/outside/compare.R" <<'EOF'
# Runs the installed package on every fixed input the tool ran (exact values
# staged in the package) and compares its lines with the tool's transcript:
# the dialogue's on standard error, or for a case with options (words after
# the three, "--null residual") the command line's on standard output, the
# options given to npgc_test as its arguments (null = "residual"; each
# "--condition FILE" a series of the list condition =).
# The inputs the tool refuses (ctrlz, which is not a file of numbers) have
# no lines to compare. The package's own warnings (a trending series, a
# direction without a defined statistic, persistent series under the
# default null) are expected here and kept out of the log.
args <- commandArgs(trailingOnly = TRUE)
library(npgc)
transcript <- readLines(args[1L])
folder <- system.file("tinytest", "fixed", package = "npgc")
heads <- grep("^== ", transcript)
compared <- 0L
differing <- character(0)
refused <- character(0)
for (h in heads) {
    words <- strsplit(sub("^== ", "", transcript[h]), " ")[[1L]]
    block_end <- c(heads, length(transcript) + 1L)[match(h, heads) + 1L] - 1L
    block <- transcript[h:block_end]
    if (block[length(block)] != "-- exit status 0") {
        refused <- c(refused, if (words[1L] == words[2L]) words[1L] else paste(words[1L:2L], collapse = " and "))
        next
    }
    error_at <- match("-- standard error", block)
    given <- words[-(1:3)]
    lines <- if (length(given)) block[2L:(error_at - 2L)] else block[(error_at + 1L):(length(block) - 1L)]
    read <- function(name) as.numeric(readLines(file.path(folder, paste0(name, ".hex"))))
    options <- list()
    if (length(given)) {
        conditioning <- given[c(TRUE, FALSE)] == "--condition"
        options <- lapply(given[c(FALSE, TRUE)][!conditioning], utils::type.convert, as.is = TRUE)
        names(options) <- gsub("-", "_", substring(given[c(TRUE, FALSE)][!conditioning], 3L))
        if (any(conditioning)) options$condition <- lapply(given[c(FALSE, TRUE)][conditioning], read)
    }
    result <- suppressWarnings(do.call(npgc_test, c(list(read(words[1L]), read(words[2L]),
                                                         seed = as.numeric(words[3L]), threads = 2,
                                                         progress = FALSE), options)),
                               classes = "npgc_warning")
    compared <- compared + 1L
    if (!identical(format_lines(result), lines)) differing <- c(differing, transcript[h])
}
if (length(differing)) {
    writeLines(c("the package's lines differ from the tool's:", differing), stderr())
    quit(status = 1)
}
cat(sprintf("%d of %d fixed inputs give the tool's lines (the tool refuses the rest: %s)\n", compared,
            length(heads), if (length(refused)) paste(refused, collapse = ", ") else "none"))
EOF
compared=$(cd "$scratch/outside" && R_LIBS=$scratch/library Rscript compare.R "$scratch/transcripts.txt") ||
    fail "the installed package does not give the tool's lines"

# The R example of r/README.md, run as written: every line of the output it
# shows (but the "..." of the cut) must be in what it prints.
readme=$root/r/README.md
sed -n '/^## Example$/,/^## /p' "$readme" | awk '/^```r$/ { on = 1; next } /^```$/ { on = 0 } on' \
    >"$scratch/outside/readme.R"
sed -n '/^## Example$/,/^## /p' "$readme" |
    awk '/^```/ { if (inside) { if (shown) exit; inside = 0 } else { inside = 1; shown = ($0 == "```") }; next }
         shown && $0 != "  ..." && $0 != ""' >"$scratch/readme-shown.txt"
[ -s "$scratch/outside/readme.R" ] && [ -s "$scratch/readme-shown.txt" ] ||
    fail "no R example with its output in r/README.md's section Example"
(cd "$scratch/outside" && R_LIBS=$scratch/library Rscript readme.R >"$scratch/readme-printed.txt" 2>&1) ||
    { cat "$scratch/readme-printed.txt" >&2; fail "the README's R example fails"; }
grep -vxFf "$scratch/readme-printed.txt" "$scratch/readme-shown.txt" >"$scratch/readme-missing.txt" || true
[ ! -s "$scratch/readme-missing.txt" ] ||
    { cat "$scratch/readme-missing.txt" >&2; fail "the README's R example no longer prints these lines"; }

# The package built with clang too (a user's Makevars naming the compiler):
# its tests and the same comparison.
with_clang=
if command -v clang++-14 >/dev/null; then
    printf 'CXX20 = clang++-14\n' >"$scratch/Makevars-clang"
    mkdir -p "$scratch/library-clang"
    R_MAKEVARS_USER=$scratch/Makevars-clang R CMD INSTALL -l "$scratch/library-clang" "$tarball" \
        >"$scratch/install-clang.log" 2>&1 ||
        { cat "$scratch/install-clang.log" >&2; fail "R CMD INSTALL with clang++-14 failed"; }
    grep -q '^clang++-14 ' "$scratch/install-clang.log" || fail "R CMD INSTALL did not compile with clang++-14"
    (cd "$scratch/outside" && R_LIBS=$scratch/library-clang Rscript -e '
        results <- tinytest::test_package("npgc")
        quit(status = if (tinytest::all_pass(results)) 0 else 1)' >"$scratch/clang-tests.log" 2>&1) ||
        { cat "$scratch/clang-tests.log" >&2; fail "the package's tests fail when built with clang++-14"; }
    (cd "$scratch/outside" && R_LIBS=$scratch/library-clang Rscript compare.R "$scratch/transcripts.txt") >/dev/null ||
        fail "the package built with clang++-14 does not give the tool's lines"
    with_clang="; built with clang++-14: its tests pass, the same lines"
fi

echo "r: $checked ($(nproc) CPUs, $jobs jobs); installed package: $compared, the README's example as shown$with_clang; $((SECONDS - start)) s in all"
