library(testthat)
library(moldanix)
test_check("moldanix")
