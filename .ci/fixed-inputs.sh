#!/usr/bin/env bash
# The fixed inputs whose transcripts must be byte-identical on every checked
# target: writes the input files into FOLDER and FOLDER/cases, one run per
# line: "first-file second-file seed [OPTIONS...]" (names relative to FOLDER).
# A case without options is a run of the dialogue (the answers first-file,
# second-file, seed); one with options is the command line
# "npgc --seed SEED --format lines OPTIONS... first-file second-file"
# (.ci/transcripts.sh runs them). Options are words without blanks or quotes.
#
#   bash .ci/fixed-inputs.sh FOLDER
#
# The files:
# - egg, chicken, dax, ftse: the example data, copied from examples/.
# - gridN-a, gridN-b, gridN-c (N = 112, 496, 3472, each a multiple of 16 and
#   of 7, 31 or 7*31, factors of 32767): values on a grid whose spacing is
#   exactly one standard deviation. Each block of 16 values holds the grid
#   steps -2, -1, 0, 1, 2 with counts 1, 4, 6, 4, 1 (mean 0, variance exactly
#   1 with divisor n), shuffled over the whole series. Standardized, two grid
#   neighbours are one standard deviation apart up to the rounding of the
#   mean and the deviation, so whether they count as close turns on the
#   last bit of the standardization. gridN-a is the steps themselves
#   (-2..2: exact, neighbours exactly 1.0 apart); gridN-b is offset +
#   scale * step of a's shuffle one step earlier (so a leads b); gridN-c is
#   the same for an independent shuffle (the table below).
# - grid217, grid1057: the same grid cut to 217 = 7*31 and 1057 = 7*151
#   values (the spacing is then close to, not exactly, one deviation), with
#   0.1 * step + 2.
# - noiseN, echoN (N = 217, 1057): an AR(1) series with uniform shocks and
#   a series driven by its previous value, written with ten decimals.
# - full-a, full-b: 10803 values (the largest series), noise and echo.
# - persist-a, persist-b: 1000 values of two AR(1) series with coefficient
#   0.95 whose shocks are correlated 0.8 at the same time, neither causing
#   the other: the pair the default null's warning is about.
# - crlf: egg's values with CR LF line ends (read like egg).
# - ctrlz: values with a Ctrl-Z byte (0x1a) in the middle, which is not a
#   number: refused with one error line, never the end of the file.
# The series come from the Park-Miller generator (s = s * 16807 mod
# 2^31 - 1, exact in doubles), so awk makes the same files everywhere.
set -euo pipefail
out=$1
examples=$(cd "$(dirname "$0")/../examples" && pwd)
mkdir -p "$out"
cp "$examples"/egg.txt "$examples"/chicken.txt "$examples"/dax.txt "$examples"/ftse.txt "$out"/

# grid N SEED SCALE OFFSET SHIFT: N values OFFSET + SCALE * step, the steps
# shuffled with generator seed SEED; SHIFT 1 writes the step of the previous
# position (cyclically), so two files of one SEED are the same shuffle one
# step apart.
grid() {
    awk -v n="$1" -v seed="$2" -v scale="$3" -v offset="$4" -v shift="$5" 'BEGIN {
        s = seed
        split("-2 -1 -1 -1 -1 0 0 0 0 0 0 1 1 1 1 2", block, " ")
        m = n + (16 - n % 16) % 16
        for (i = 0; i < m; i++) step[i] = block[i % 16 + 1]
        for (i = m - 1; i > 0; i--) {  # Fisher-Yates
            s = (s * 16807) % 2147483647
            j = s % (i + 1)
            t = step[i]; step[i] = step[j]; step[j] = t
        }
        for (i = 0; i < n; i++) printf "%.17g\n", offset + scale * step[(i - shift + n) % n]
    }'
}

# noise N SEED ECHO: an AR(1) series x = 0.5 x' + u (u uniform on -1..1);
# with ECHO 1 instead y = 0.4 x' + 0.3 x'^2 + u for that x, with a second
# stream of shocks.
noise() {
    awk -v n="$1" -v seed="$2" -v echo="$3" 'BEGIN {
        s = seed; r = seed + 1; x = 0
        for (i = 0; i < n; i++) {
            s = (s * 16807) % 2147483647
            previous = x
            x = 0.5 * x + (2 * s / 2147483647 - 1)
            if (echo) {
                r = (r * 16807) % 2147483647
                printf "%.10f\n", 0.4 * previous + 0.3 * previous * previous + (2 * r / 2147483647 - 1)
            } else {
                printf "%.10f\n", x
            }
        }
    }'
}

# N, the seed of a and b, scale and offset of b, then seed, scale and offset
# of c: chosen so that, standardized, the gaps between grid neighbours come
# out within one or two units in the last place of 1.0, above and below.
while read -r n seed scale_b offset_b seed_c scale_c offset_c; do
    grid "$n" "$seed" 1 0 0 >"$out/grid$n-a.txt"
    grid "$n" "$seed" "$scale_b" "$offset_b" 1 >"$out/grid$n-b.txt"
    grid "$n" "$seed_c" "$scale_c" "$offset_c" 0 >"$out/grid$n-c.txt"
done <<'GRIDS'
112 11 0.3 0 23 0.3 0.125
496 23 0.9 0.5 11 1.3 0.125
3472 37 0.7 0.5 23 0.3 0
GRIDS
for n in 217 1057; do
    grid "$n" 5 0.1 2 0 >"$out/grid$n.txt"
    noise "$n" 7 0 >"$out/noise$n.txt"
    noise "$n" 7 1 >"$out/echo$n.txt"
done
# persist N SEED: two AR(0.95) series, x = 0.95 x' + u and y = 0.95 y' +
# 0.8 u + 0.6 e (u, e uniform on -1..1 from two streams), as two columns.
persist() {
    awk -v n="$1" -v seed="$2" 'BEGIN {
        s = seed; r = 987654321; x = 0; y = 0
        for (i = 0; i < n; i++) {
            s = (s * 16807) % 2147483647
            r = (r * 16807) % 2147483647
            u = 2 * s / 2147483647 - 1
            x = 0.95 * x + u
            y = 0.95 * y + 0.8 * u + 0.6 * (2 * r / 2147483647 - 1)
            printf "%.10f %.10f\n", x, y
        }
    }'
}
persist 1000 12345 >"$out/persist.txt"
awk '{ print $1 }' "$out/persist.txt" >"$out/persist-a.txt"
awk '{ print $2 }' "$out/persist.txt" >"$out/persist-b.txt"
rm "$out/persist.txt"
noise 10803 3 0 >"$out/full-a.txt"
noise 10803 3 1 >"$out/full-b.txt"
sed 's/$/\r/' "$out/egg.txt" >"$out/crlf.txt"
printf '1.5\n2.5\n\0323.5\n4.5\n5.5\n6.5\n7.5\n' >"$out/ctrlz.txt"

{
    for seed in 1 42 2026 -5; do echo "egg.txt chicken.txt $seed"; done
    echo "chicken.txt egg.txt 42"
    echo "egg.txt egg.txt 7"
    for seed in 1 42; do echo "dax.txt ftse.txt $seed"; done
    echo "ftse.txt dax.txt 2147483647"
    for n in 112 496 3472; do
        for seed in 1 151; do
            echo "grid$n-a.txt grid$n-b.txt $seed"
            echo "grid$n-b.txt grid$n-c.txt $seed"
        done
        echo "grid$n-c.txt grid$n-a.txt 31"
    done
    for n in 217 1057; do
        for seed in 3 217; do
            echo "grid$n.txt noise$n.txt $seed"
            echo "noise$n.txt echo$n.txt $seed"
        done
    done
    echo "full-a.txt full-b.txt 10803"
    echo "crlf.txt chicken.txt 42"
    echo "ctrlz.txt ctrlz.txt 1"
    # The command line's options: the residual null, on the indexes' returns
    # (same-time correlation 0.64) and on the nonlinear pair with a
    # transform; the persistent pair under each null (the default's warning
    # with its figures on standard error).
    echo "dax.txt ftse.txt 1 --null residual"
    echo "noise217.txt echo217.txt 3 --null residual --max-lag 3 --transform diff"
    echo "persist-a.txt persist-b.txt 5 --max-lag 2"
    echo "persist-a.txt persist-b.txt 5 --max-lag 2 --null residual"
    # The VAR prefilter: its order chosen by BIC on the indexes' returns, and
    # given on the nonlinear pair.
    echo "dax.txt ftse.txt 1 --prefilter var --max-lag 2"
    echo "noise1057.txt echo1057.txt 3 --prefilter var --prefilter-lags 3 --max-lag 2"
} >"$out/cases"
