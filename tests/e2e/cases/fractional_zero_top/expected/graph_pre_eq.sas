/*xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx%not a split line when read whole */
2
;
%let degrees =
1 2 
;
data pre_eq;
  input score se unsm c1-c&nC beta4;
    lines;

         0    0.3411  -0.16554   0.23631  -0.06557  -0.24850
         1    0.4028   0.81943   1.62649   1.11870   0.94250
         2    0.3504   2.92313   2.83771   2.49126   2.75471
         3    0.3677   3.92505   3.88263   3.87252   3.93879
         4    0.7280   4.79049   4.77977   5.17712   4.94876
         5    0.8544   5.89295   5.54493   6.16589   5.79516
         6    0.0000   6.50000   6.20179   6.46453   6.43624
;
run;
