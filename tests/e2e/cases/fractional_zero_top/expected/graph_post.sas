/* Postsmoothed equating, test template. */
%let nS =
1
;
%let slist =
 0.20 
;
data post;
  input score se unsm s1-s&nS lin;
lines are read below
    lines;

         0    0.3411    -0.166    -0.298    -0.176
         1    0.4028     0.819     1.122     1.156
         2    0.3504     2.923     2.641     2.489
         3    0.3677     3.925     3.899     3.821
         4    0.7280     4.790     4.973     5.154
         5    0.8544     5.893     6.012     6.486
         6    0.0000     6.500     6.780     7.819
;
run;
