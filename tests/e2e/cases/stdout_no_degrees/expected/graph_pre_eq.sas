/*xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx%not a split line when read whole */
0
;
%let degrees =

;
data pre_eq;
  input score se unsm c1-c&nC beta4;
    lines;

         0    0.4386   0.12609   0.10948
         1    0.3278   1.08333   1.09717
         2    0.3280   2.11180   2.11180
         3    0.3289   3.19170   3.17660
         4    0.2748   4.15217   4.16601
;
run;
