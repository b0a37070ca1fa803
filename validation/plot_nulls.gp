# Heat maps of the size at lag ±1 (lags -1 and 1 together) of design (e) by
# persistence a and shock correlation rho: a row per null, a column per n.
#   gnuplot -e "csv='nulls_heat.csv'; png='nulls.png'" plot_nulls.gp
# A cell that was not run is left blank. The lengths drawn, one column each,
# may be given as -e "sizes='200 500 ...'"; by default those of the cells run.
if (!exists("sizes")) sizes = "200 500 2000 5000 12000"
set terminal pngcairo size 2700,1100 font ",10"
set output png
set datafile separator ","
set multiplot layout 2,words(sizes) title "Rejection rate at 5%, lags -1 and 1, no causality (500 replications per cell)"
set xrange [-0.5:5.5]
set yrange [-0.5:6.5]
set xtics ("0" 0, "0.2" 1, "0.35" 2, "0.5" 3, "0.65" 4, "0.8" 5)
set ytics ("0.3" 0, "0.45" 1, "0.6" 2, "0.7" 3, "0.8" 4, "0.9" 5, "0.97" 6)
set xlabel "shock correlation rho"
set ylabel "AR coefficient a"
set cbrange [0:1]
# white at the level, light blue below it, orange to dark red above 0.10
set palette defined (0 "#9ecae1", 0.05 "#ffffff", 0.10 "#fdd49e", 0.30 "#ef6548", 1 "#67000d")
set tics scale 0
unset key
cell(null, n) = sprintf("< awk -F, '$1==\"%s\" && $2==%d' %s", null, n, csv)
do for [null in "source residual"] {
    do for [n in sizes] {
        if (n eq word(sizes, words(sizes))) { set colorbox } else { unset colorbox }
        set title sprintf("%s null, n = %s%s", null, n, int(n) > 5000 ? " (lags up to 1)" : "")
        plot cell(null, int(n)) using 5:3:(0.5):(0.5):7 with boxxy fillcolor palette fillstyle solid noborder, \
             cell(null, int(n)) using 5:3:(sprintf("%.3f\n± %.3f", $7, 2 * $8)):($7 > 0.45 ? 0xffffff : 0) \
                 with labels textcolor rgb variable font ",7.5"
    }
}
unset multiplot
