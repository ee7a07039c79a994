# No degrees, default S and scale, the report on standard output.
input   nodeg.dat
COLUMNS 2 3 1
limit   0.02
