/*xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx%not a split line when read whole */
3
;
%let degrees =
1 2 3 
;
data pre_eq;
  input score se unsm c1-c&nC beta4;
    lines;

         0    0.8837   0.33333   0.18454   0.39596   0.32008   0.38803
         1    0.4086   1.64815   1.55184   1.65916   1.64732   1.63303
         2    0.3981   2.92593   2.90835   2.91054   2.93561   2.92853
         3    0.4480   4.20000   4.24192   4.17422   4.19661   4.21037
         4    0.4498   5.42063   5.55466   5.40270   5.38442   5.39460
         5    0.3696   6.47222   6.85375   6.67355   6.56753   6.48638
;
run;
