# Fractional frequencies, a zero at the top Form X score and inside Form Y.
Input  frac.dat
Output frac.out
P      0.2
N      2
Old    2 1
S      1 10 1
