/*xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx%not a split line when read whole */
3
;
%let degrees =
1 2 3 
;
data pre_eq;
  input score se unsm c1-c&nC beta4;
    lines;

         0    0.6078   0.00000   0.00000   0.00000   0.00000   0.00000
         1    0.4698   1.00000   1.00000   1.00000   1.00000   1.00000
         2    0.4086   2.00000   2.00000   2.00000   2.00000   2.00000
         3    0.3427   3.00000   3.00000   3.00000   3.00000   3.00000
         4    0.3161   4.00000   4.00000   4.00000   4.00000   4.00000
         5    0.3589   5.00000   5.00000   5.00000   5.00000   5.00000
         6    0.4443   6.00000   6.00000   6.00000   6.00000   6.00000
         7    0.6026   7.00000   7.00000   7.00000   7.00000   7.00000
         8    0.4944   8.00000   8.00000   8.00000   8.00000   8.00000
;
run;
