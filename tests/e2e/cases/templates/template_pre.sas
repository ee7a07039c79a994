/* Smoothed distributions, test template. */
%let nC =
;
ab
%let clist =
;
data dist;
  input score raw c1-c&nC beta4;
    lines;
;
run;