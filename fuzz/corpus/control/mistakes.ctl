# keywords as users write them
Input fuzz.dat # data
Otuput x.out
Presmoothing 0.3
Degrees 2 3
Oldform 2
New 3 4 # degrees
Limit 0,005
