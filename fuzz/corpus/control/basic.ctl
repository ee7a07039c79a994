# seed
Input fuzz.dat
Output fuzz.out
Post 0.1 0.3
New 2 3
Old 2
Scale 0 20 0.5
Limit 0.01
