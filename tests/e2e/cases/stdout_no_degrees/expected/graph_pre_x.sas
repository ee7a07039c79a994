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

0          0.1304348 0.1269748
1          0.2391304 0.2529703
2          0.3260870 0.3053272
3          0.2173913 0.2312311
4          0.0869565 0.0834966
;
run;