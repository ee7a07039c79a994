/* Postsmoothed equating, test template. */
%let nS =
;
%let slist =
;
data post;
  input score se unsm s1-s&nS lin;
lines are read below
    lines;

;
run;
