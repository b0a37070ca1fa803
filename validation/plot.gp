# Draws size_power.png from size_power.csv and size_pooled.csv (in the same
# folder): the rejection rate at the 5% level by lag, one line per n, one
# panel per design, with the 5% reference line; below them the share of nan
# lines by lag for the short series, and the pooled size rate of each design
# by n.
# Usage: gnuplot -e "csv='size_power.csv'; png='size_power.png'; sizes='30 50 ...'" plot.gp
if (!exists("csv")) csv = 'size_power.csv'
if (!exists("png")) png = 'size_power.png'
# The lengths to draw, ascending, one line each; run.sh passes those found in the CSV.
if (!exists("sizes")) sizes = '30 40 50 100 200 500 1000 2000 5000 10803'
set terminal pngcairo size 1500,1650 font "DejaVu Sans,12" linewidth 1.5
set output png
set datafile separator comma
set datafile missing "nan"

designs = "a b c d"
titles = "'(a) independent AR(1): no causality' \
          '(b) linear causality, first -> second' \
          '(c) nonlinear causality (x_{t-1}^2), first -> second' \
          '(d) independent GARCH(1,1): no causality'"
# Short series in blue, long ones in red, so that a trend with n shows.
colors = "#1b1b8f #3050d0 #1f9fd0 #14a085 #3aa02a #9a9a00 #e08a00 #e0401a #b0103a #600040"
color(i) = word(colors, (i - 1) % words(colors) + 1)
# A small sideways shift per n keeps the error bars apart.
shift(i) = (i - (words(sizes) + 1) / 2.0) * 0.08
# The lengths at which some lag has nan lines are the short ones.
NAN_SIZE_LIMIT = 100

# Columns: 1 design, 2 n, 3 lag, 5 size or power, 8 share of nan lines,
# 10 rate at 0.05, 11 its own standard error, 12 the standard error at 0.05.
bar(tests) = 2 * (tests eq "power" ? column(11) : column(12))

set multiplot layout 3,2 title "Rejection rate at the 5% level among the runs in which the lag has a p-value\n(bars: ±2 Monte Carlo standard errors, at the 5% level for size, of the rate itself for power)" font ",15"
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
        set key right center vertical maxrows 10
    } else {
        set yrange [0:*]; set offsets 0, 0, graph 0.3, 0
        set key top center horizontal maxrows 2
    }
    plot for [i = 1:words(sizes)] csv skip 1 \
             using ((strcol(1) eq key && $2 == word(sizes, i) + 0 && $3 < 0) ? $3 + shift(i) : NaN):10:(bar(strcol(5))) \
             lc rgb color(i) pt 7 ps 0.7 title "n = ".word(sizes, i), \
         for [i = 1:words(sizes)] csv skip 1 \
             using ((strcol(1) eq key && $2 == word(sizes, i) + 0 && $3 > 0) ? $3 + shift(i) : NaN):10:(bar(strcol(5))) \
             lc rgb color(i) pt 7 ps 0.7 notitle, \
         0.05 with lines dt 2 lc rgb "black" title "5% level"
}

# Bottom left: the share of runs whose lag printed nan, for the short series,
# in the two designs without causality (the causal designs lie between them).
set style data linespoints
set yrange [0:1]; set offsets 0, 0, 0, 0
set ylabel "share of runs with nan"
set key center center vertical maxrows 4
set title "Share of runs in which the lag printed nan (solid: (a) AR(1), dashed: (d) GARCH)"
short = 0
do for [i = 1:words(sizes)] { if (word(sizes, i) + 0 <= NAN_SIZE_LIMIT) { short = i } }
nan_at(key, i, negative) = (strcol(1) eq key && $2 == word(sizes, i) + 0 && \
                            (negative ? $3 < 0 : $3 > 0)) ? $3 : NaN
plot for [i = 1:short] csv skip 1 using (nan_at("a", i, 1)):8 \
         lc rgb color(i) pt 7 ps 0.7 title "(a) n = ".word(sizes, i), \
     for [i = 1:short] csv skip 1 using (nan_at("a", i, 0)):8 \
         lc rgb color(i) pt 7 ps 0.7 notitle, \
     for [i = 1:short] csv skip 1 using (nan_at("d", i, 1)):8 \
         lc rgb color(i) pt 6 ps 0.8 dt 2 title "(d) n = ".word(sizes, i), \
     for [i = 1:short] csv skip 1 using (nan_at("d", i, 0)):8 \
         lc rgb color(i) pt 6 ps 0.8 dt 2 notitle

# Bottom right: all lags without causality of a design taken together, by n,
# from size_pooled.csv beside the CSV (columns: 1 design, 2 n, 6 rate at
# 0.05, 7 its standard error with replications as clusters).
pooled = csv[1:strlen(csv) - strlen("size_power.csv")]."size_pooled.csv"
design_names = "'(a) AR(1), all 10 lags' '(b) linear, lags 1 to 5' '(c) nonlinear, lags 1 to 5' '(d) GARCH, all 10 lags'"
design_colors = "#1b1b8f #14a085 #e08a00 #b0103a"
set title "Lags without causality taken together: rejection rate at the 5% level by n"
set logscale x
set xrange [20:16000]
set xtics ("30" 30, "50" 50, "100" 100, "200" 200, "500" 500, "1000" 1000, "2000" 2000, "5000" 5000, "10803" 10803)
set xlabel "n (values per series)"
set ylabel "rejection rate"
set yrange [0.01:0.09]
set ytics 0.01
set key top center horizontal maxrows 3
set style data yerrorlines
plot for [d = 1:4] pooled skip 1 \
         using (strcol(1) eq word(designs, d) ? $2 * (1 + (d - 2.5) * 0.03) : NaN):6:(2 * $7) \
         lc rgb word(design_colors, d) pt 7 ps 0.7 title word(design_names, d), \
     0.05 with lines dt 2 lc rgb "black" title "5% level"
unset multiplot
