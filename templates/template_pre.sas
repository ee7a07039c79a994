/* Presmoothing of one form: the observed score distribution against each  */
/* log-linear fit (C) and the Beta4 fit, as proportions by raw score.      */
/* SAS 9.4, PROC SGPLOT. The equating run writes the count of degrees, the */
/* degrees and one data row per raw score into the program generated from  */
/* this file (one program for Form X and one for Form Y).                  */
%let nC =
;
%let clist =
;
data pre_dist;
  array c{15} c1-c15;
  input score observed @;
  do i = 1 to &nC;
    input c{i} @;
  end;
  input beta4;
  drop i;
    lines;
;
run;

%macro plot_pre;
  ods graphics / width=8in height=5in;
  title1 "Observed and smoothed score distributions";
  proc sgplot data=pre_dist;
    needle x=score y=observed / lineattrs=(color=gray thickness=4) legendlabel="Observed";
    %do i = 1 %to &nC;
      series x=score y=c&i / lineattrs=(thickness=1.5)
             legendlabel="C=%scan(&clist, &i, %str( ))";
    %end;
    series x=score y=beta4 / lineattrs=(color=black pattern=dash thickness=2) legendlabel="Beta4";
    xaxis label="Raw score" grid;
    yaxis label="Proportion" grid;
    keylegend / position=bottom;
  run;
  title;
%mend plot_pre;
%plot_pre
