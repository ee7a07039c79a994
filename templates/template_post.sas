/* Postsmoothed equating: differences between the Form Y equivalents and   */
/* the Form X raw score for the unsmoothed, every cubic-spline (S) and the */
/* linear conversion, with a band of plus and minus one standard error     */
/* around the unsmoothed differences. SAS 9.4, PROC SGPLOT.                */
/* The equating run writes the count of S values, the S values and one     */
/* data row per Form X score into the program generated from this file.    */
%let nS =
;
%let slist =
;
data post;
  array s{15} s1-s15;
  array d{15} d_s1-d_s15;
  input score se unsm @;
  do i = 1 to &nS;
    input s{i} @;
  end;
  input lin;
  do i = 1 to &nS;
    d{i} = s{i} - score;
  end;
  d_unsm = unsm - score;
  dlin = lin - score;
  band_lo = d_unsm - se;
  band_hi = d_unsm + se;
  drop i;
    lines;

;
run;

%macro plot_post;
  ods graphics / width=8in height=5in;
  title1 "Postsmoothed equating: equated score minus Form X raw score";
  title2 "Band: unsmoothed equivalents plus and minus one standard error";
  proc sgplot data=post;
    band x=score lower=band_lo upper=band_hi /
         fillattrs=(color=lightgray) transparency=0.4 legendlabel="Unsmoothed +/- 1 SE";
    series x=score y=d_unsm / lineattrs=(color=black thickness=2) legendlabel="Unsmoothed";
    %do i = 1 %to &nS;
      series x=score y=d_s&i / lineattrs=(thickness=1.5)
             legendlabel="S=%scan(&slist, &i, %str( ))";
    %end;
    series x=score y=dlin / lineattrs=(color=gray pattern=dash) legendlabel="Linear";
    refline 0 / axis=y lineattrs=(color=black pattern=dot);
    xaxis label="Form X raw score" grid;
    yaxis label="Equated score minus raw score" grid;
    keylegend / position=bottom;
  run;
  title;
%mend plot_post;
%plot_post
