/* Presmoothed equating: differences between the Form Y equivalents and    */
/* the Form X raw score for the unsmoothed conversion, the conversion      */
/* through every log-linear degree (C) and through the Beta4 fits, with a  */
/* band of plus and minus one standard error around the unsmoothed         */
/* differences. SAS 9.4, PROC SGPLOT.                                      */
/* The equating run writes the count of degrees, the degrees and one data  */
/* row per Form X score into the program generated from this file.         */
%let nC =
;
%let clist =
;
data pre_eq;
  array c{15} c1-c15;
  array d{15} d_c1-d_c15;
  input score se unsm @;
  do i = 1 to &nC;
    input c{i} @;
  end;
  input beta4;
  do i = 1 to &nC;
    d{i} = c{i} - score;
  end;
  d_unsm = unsm - score;
  d_beta4 = beta4 - score;
  band_lo = d_unsm - se;
  band_hi = d_unsm + se;
  drop i;
    lines;
;
run;

%macro plot_pre_eq;
  ods graphics / width=8in height=5in;
  title1 "Presmoothed equating: equated score minus Form X raw score";
  title2 "Band: unsmoothed equivalents plus and minus one standard error";
  proc sgplot data=pre_eq;
    band x=score lower=band_lo upper=band_hi /
         fillattrs=(color=lightgray) transparency=0.4 legendlabel="Unsmoothed +/- 1 SE";
    series x=score y=d_unsm / lineattrs=(color=black thickness=2) legendlabel="Unsmoothed";
    %do i = 1 %to &nC;
      series x=score y=d_c&i / lineattrs=(thickness=1.5)
             legendlabel="C=%scan(&clist, &i, %str( ))";
    %end;
    series x=score y=d_beta4 / lineattrs=(color=gray pattern=dash) legendlabel="Beta4";
    refline 0 / axis=y lineattrs=(color=black pattern=dot);
    xaxis label="Form X raw score" grid;
    yaxis label="Equated score minus raw score" grid;
    keylegend / position=bottom;
  run;
  title;
%mend plot_pre_eq;
%plot_pre_eq
