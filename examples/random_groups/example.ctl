# Bundled example: two 40-item forms given to random groups.
Input         example.dat
Output        example.out
Columns       1 2 3
Limit         0.005
Postsmoothing 0.05 0.10 0.25 0.50 0.75 1.00
New           2 3 4 5 6 6
Old           2 3 4 5 6 4
Scale         1 36 1
