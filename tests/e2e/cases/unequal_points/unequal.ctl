# Form X has 6 score points, Form Y 8.
Input   unequal.dat
Output  unequal.out
Limit   0.01
Post    0.1 0.5
New     1 2 3
Old     2 3
Scale   10 30 1
