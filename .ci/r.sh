#!/usr/bin/env bash
# The R package, offline: checks that configure and cleanup are POSIX shell
# (checkbashisms), builds its tarball (r/build-package.sh), runs
# R CMD check --no-manual on it (repos pointed at an empty local repository,
# since none is reachable), which must end "Status: OK", installs it into a
# scratch library, and from a folder outside the source tree compares the
# installed package's format_lines() on every fixed input with a transcript
# of the tool made here (.ci/fixed-inputs.sh, .ci/transcripts.sh).
#
#   bash .ci/r.sh [BUILD]
#
# BUILD is a CMake build folder of the project holding the tool (build by
# default, as .ci/run leaves it; made when missing); the check's log and its
# tests' output are kept in BUILD/r-check/. The compiler runs NPGC_CI_JOBS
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

start=$SECONDS
checkbashisms "$root/r/npgc/configure" "$root/r/npgc/cleanup" ||
    fail "configure and cleanup must be POSIX shell scripts"
(cd "$scratch" && NPGC_BUILD=$build bash "$root/r/build-package.sh") ||
    fail "the tarball did not build"
tarball=$(ls "$scratch"/npgc_*.tar.gz)

check_start=$SECONDS
checkbashisms "$root/r/npgc/configure" "$root/r/npgc/cleanup" ||
    fail "configure and cleanup must be POSIX shell scripts"
(cd "$scratch" && _R_CHECK_FORCE_SUGGESTS_=false R CMD check --no-manual "$tarball" >check.log 2>&1) ||
    true
check_seconds=$((SECONDS - check_start))
# The check's log and its tests' output, kept for reading.
rm -rf "$build/r-check" && mkdir -p "$build/r-check"
cp "$scratch/check.log" "$build/r-check/"
cp "$scratch"/npgc.Rcheck/tests/*.Rout* "$scratch"/npgc.Rcheck/00install.out "$build/r-check/" 2>/dev/null || true
status=$(grep -E '^Status: ' "$scratch/check.log" || true)
if [ "$status" != "Status: OK" ]; then
    cat "$scratch/check.log" >&2
    for log in "$scratch"/npgc.Rcheck/00install.out "$scratch"/npgc.Rcheck/tests/*.Rout.fail; do
        [ -f "$log" ] && { echo "== $log" >&2; tail -n 40 "$log" >&2; }
    done
    fail "R CMD check did not end with Status: OK (${status:-no status})"
fi

R CMD INSTALL -l "$scratch/library" "$tarball" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "R CMD INSTALL failed"; }

# The tool's transcript of the fixed inputs, made afresh, against the
# installed package run from a folder of its own.
bash "$root/.ci/fixed-inputs.sh" "$scratch/fixed"
bash "$root/.ci/transcripts.sh" "$scratch/fixed" "$scratch/transcripts.txt" "$build/npgc"
mkdir -p "$scratch/outside"
cat >"$scratch/outside/compare.R" <<'EOF'
# Runs the installed package on every fixed input the tool ran (exact values
# staged in the package) and compares its lines with the tool's transcript.
args <- commandArgs(trailingOnly = TRUE)
library(npgc)
transcript <- readLines(args[1L])
folder <- system.file("tinytest", "fixed", package = "npgc")
heads <- grep("^== ", transcript)
compared <- 0L
differing <- character(0)
for (h in heads) {
    words <- strsplit(sub("^== ", "", transcript[h]), " ")[[1L]]
    block_end <- c(heads, length(transcript) + 1L)[match(h, heads) + 1L] - 1L
    block <- transcript[h:block_end]
    if (block[length(block)] != "-- exit status 0") next
    lines <- block[(match("-- standard error", block) + 1L):(length(block) - 1L)]
    read <- function(name) as.numeric(readLines(file.path(folder, paste0(name, ".hex"))))
    result <- npgc_test(read(words[1L]), read(words[2L]), seed = as.numeric(words[3L]),
                        threads = 2, progress = FALSE)
    compared <- compared + 1L
    if (!identical(format_lines(result), lines)) differing <- c(differing, transcript[h])
}
if (length(differing)) {
    writeLines(c("the package's lines differ from the tool's:", differing), stderr())
    quit(status = 1)
}
cat(sprintf("%d of %d fixed inputs compared (the rest the tool refuses)\n", compared, length(heads)))
EOF
compared=$(cd "$scratch/outside" && R_LIBS=$scratch/library Rscript compare.R "$scratch/transcripts.txt") ||
    fail "the installed package does not give the tool's lines"

echo "r: R CMD check --no-manual: $status in $check_seconds s ($(nproc) CPUs, $jobs jobs); installed package: $compared; $((SECONDS - start)) s in all"
