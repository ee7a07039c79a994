# The common-item example: 30-item forms with a 10-item anchor counted in
# the total. Run in this folder: moldanix neat.ctl
Xgroup new_group.dat 30 10
Ygroup old_group.dat 30 10
Anchor internal
Bivariate 3 3 1
Output neat.out
