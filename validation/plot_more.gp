# The extended study's plot: size under correlated shocks and levels, power
# under correlated shocks, and power by lag for three thresholds.
#   gnuplot -e "csv='extended.csv'; png='extended.png'" plot_more.gp
set terminal pngcairo size 1500,480 font ",10"
set output png
set datafile separator ","
set multiplot layout 1,3
set logscale x
set xtics (200, 500, 2000, 5000)
set key top left
set grid

set title "Pooled size at 0.05 (no causality)"
set xlabel "n"
set ylabel "rejection rate"
set yrange [0:0.8]
pooled(k) = sprintf("< awk -F, '$1==\"%s\" && $3==\"pooled\"' %s", k, csv)
plot pooled("a") using 2:8 with linespoints title "(a) independent AR(1)", \
     pooled("e-rho0.5") using 2:8 with linespoints title "(e) shocks correlated 0.5", \
     pooled("e-rho0.8") using 2:8 with linespoints title "(e) shocks correlated 0.8", \
     pooled("h-walks") using 2:8 with linespoints title "(h) random walks, raw", \
     pooled("h-walks-diff") using 2:8 with linespoints title "(h) random walks, diff", \
     pooled("h-geometric") using 2:8 with linespoints title "(h) geometric walks, raw", \
     pooled("h-geometric-log-diff") using 2:8 with linespoints title "(h) geometric walks, log-diff", \
     0.05 with lines dashtype 2 lc rgb "gray" title "0.05"

set title "(f) power of X -> Y at lag 1, by shock correlation"
set yrange [0:1.05]
set key bottom right
lag1(k) = sprintf("< awk -F, '$1==\"%s\" && $3==\"-1\"' %s", k, csv)
plot lag1("f-rho0") using 2:8 with linespoints title "rho 0", \
     lag1("f-rho0.5") using 2:8 with linespoints title "rho 0.5", \
     lag1("f-rho0.8") using 2:8 with linespoints title "rho 0.8"

set title "(c) power by lag at n = 500, by epsilon"
unset logscale x
set xtics 1
set xlabel "lag (X -> Y)"
set xrange [0.5:5.5]
bylag(k) = sprintf("< awk -F, '$1==\"%s\" && $2==500 && $3<0 && $3!=\"pooled\"' %s", k, csv)
plot bylag("c-eps0.5") using (-$3):8 with linespoints title "epsilon 0.5", \
     bylag("c") using (-$3):8 with linespoints title "epsilon 1", \
     bylag("c-eps1.5") using (-$3):8 with linespoints title "epsilon 1.5"
unset multiplot
