/* Smoothed distributions, test template. */
%let nC =
0
;
ab
%let clist =

;
data dist;
  input score raw c1-c&nC beta4;
    lines;

0          0.1041667 0.1041667
1          0.2500000 0.2500000
2          0.2916667 0.2916667
3          0.2291667 0.2291667
4          0.1250000 0.1250000
;
run;