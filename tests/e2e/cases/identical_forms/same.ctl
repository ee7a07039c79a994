# Both forms with the same frequencies: every equating is the identity.
Input         same.dat
Output        same.out
Postsmoothing 0.05 0.25 1.0
New           1 2 3
Old           1 2 3
Scale         0 20 0.5
