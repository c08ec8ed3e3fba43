library(testthat)
library(sedge)

test_check("sedge")
