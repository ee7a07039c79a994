Xgroup x.dat 6 3
Ygroup "y y.dat" 7 3
Anchor External
Weight 50
Methods tucker chained-equipercentile mean
Bivariate 2 2 1 9 9 9
Rawscale y.scl
Postsmoothing 0.1 0.3
Scale 100 130 0.5
Limit 0.01
Input z.dat
