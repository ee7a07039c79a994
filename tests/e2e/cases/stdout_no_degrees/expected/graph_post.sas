/* Postsmoothed equating, test template. */
%let nS =
1
;
%let slist =
 0.25 
;
data post;
  input score se unsm s1-s&nS lin;
lines are read below
    lines;

         0    0.4386     0.126     0.086     0.072
         1    0.3278     1.083     1.111     1.102
         2    0.3280     2.112     2.135     2.133
         3    0.3289     3.192     3.159     3.163
         4    0.2748     4.152     4.184     4.194
;
run;
