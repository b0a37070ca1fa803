# Draws size_power.png from size_power.csv: the rejection rate at the 5% level
# by lag, one line per n, one panel per design, with the 5% reference line.
# Usage: gnuplot -e "csv='size_power.csv'; png='size_power.png'" plot.gp
if (!exists("csv")) csv = 'size_power.csv'
if (!exists("png")) png = 'size_power.png'
# The lengths to draw, one line each; run.sh passes those found in the CSV.
if (!exists("sizes")) 
set terminal pngcairo size 1500,1100 font "DejaVu Sans,12" linewidth 1.5
set output png
set datafile separator comma

designs = "a b c d"
titles = "'(a) independent AR(1): no causality' \
          '(b) linear causality, first -> second' \
          '(c) nonlinear causality (x_{t-1}^2), first -> second' \
          '(d) independent GARCH(1,1): no causality'"
# A small sideways shift per n keeps the error bars apart.
shift(i) = (i - (words(sizes) + 1) / 2.0) * 0.12

set multiplot layout 2,2 title "Rejection rate at the 5% level (bars: ±2 Monte Carlo standard errors)" font ",15"
set xrange [-5.6:5.6]
set xtics ("-5" -5, "-4" -4, "-3" -3, "-2" -2, "-1" -1, "1" 1, "2" 2, "3" 3, "4" 4, "5" 5)
set xlabel "lag   (negative: does first -> second?   positive: does second -> first?)"
set ylabel "rejection rate"
set grid ytics lc rgb "#dddddd"
set style data yerrorlines

do for [d = 1:4] {
    key = word(designs, d)
    set title word(titles, d)
    # Power panels run from 0 to 1 with the key where the size lags lie low;
    # size panels get a scale that shows where 0.05 lies, and room for the key.
    if (key eq "b" || key eq "c") {
        set yrange [0:1.05]; set offsets 0, 0, 0, 0
        set key right center vertical
    } else {
        set yrange [0:*]; set offsets 0, 0, graph 0.25, 0
        set key top center horizontal
    }
    plot for [i = 1:words(sizes)] csv skip 1 \
             using ((strcol(1) eq key && $2 == word(sizes, i) + 0 && $3 < 0) ? $3 + shift(i) : NaN):8:(2 * $9) \
             lc i pt 7 ps 0.8 title "n = ".word(sizes, i), \
         for [i = 1:words(sizes)] csv skip 1 \
             using ((strcol(1) eq key && $2 == word(sizes, i) + 0 && $3 > 0) ? $3 + shift(i) : NaN):8:(2 * $9) \
             lc i pt 7 ps 0.8 notitle, \
         0.05 with lines dt 2 lc rgb "black" title "5% level"
}
unset multiplot
