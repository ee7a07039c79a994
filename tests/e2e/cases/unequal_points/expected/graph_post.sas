/* Postsmoothed equating, test template. */
%let nS =
2
;
%let slist =
 0.10  0.50 
;
data post;
  input score se unsm s1-s&nS lin;
lines are read below
    lines;

         0    0.8837     0.333     0.352     0.352     0.276
         1    0.4086     1.648     1.622     1.622     1.584
         2    0.3981     2.926     2.893     2.893     2.893
         3    0.4480     4.200     4.163     4.163     4.201
         4    0.4498     5.421     5.434     5.434     5.510
         5    0.3696     6.472     6.700     6.700     6.819
;
run;
