C 1 2 3
P .2
I x
O y
S 1 36 1
