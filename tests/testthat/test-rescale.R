sim <- simulate_community(nsite = 30, nsp = 12, seed = 11)

test_that("no cycles only shifts the scores and measures nothing", {
  res <- rescale_gradient(sim$comm, sim$x, niter = 0)
  expect_bits(res$scores, sim$x - min(sim$x))
  expect_true(all(is.na(res$sites$meantol)) && all(is.na(res$profile$sitevar)))
  expect_output(print(res), "0 cycles")
})

test_that("the simulator is reproducible under a seed and leaves the random state alone", {
  set.seed(99)
  before <- .Random.seed
  a <- simulate_community(nsite = 25, nsp = 10, seed = 5)
  expect_identical(.Random.seed, before)
  b <- simulate_community(nsite = 25, nsp = 10, seed = 5)
  expect_identical(a, b)
  expect_false(identical(a$comm, simulate_community(nsite = 25, nsp = 10, seed = 6)$comm))
  expect_true(all(rowSums(a$comm) > 0))
  expect_identical(dim(a$comm), c(25L, 10L))
})

test_that("the rescaling flattens the within-site spread of a simulated gradient", {
  big <- simulate_community(seed = 1)
  res <- rescale_gradient(big$comm, big$x)
  expect_gt(res$length, 0)
  expect_lt(sedge:::sd_unevenness(res$after), sedge:::sd_unevenness(res$before))
  expect_identical(order(res$scores), order(big$x))
  expect_output(print(summary(res)), "Within-site SD per segment")
})

test_that("equal site scores give not-a-numbers, said so, not a crash", {
  res <- rescale_gradient(sim$comm, rep(2, nrow(sim$comm)))
  expect_true(all(is.nan(res$scores)))
  expect_true(all(is.nan(res$after$sitevar)))
  expect_output(print(res), "non-finite scores")
  expect_error(plot(res), "nothing to plot")
  expect_true(all(is.nan(segment_profile(sim$comm, rep(2, nrow(sim$comm)))$sitevar)))
})

test_that("every plot method renders", {
  file <- tempfile(fileext = ".png")
  on.exit(unlink(file))
  draw <- function(expr) {
    grDevices::png(file, width = 800, height = 400)
    on.exit(grDevices::dev.off())
    force(expr)
  }
  draw(plot(rescale_gradient(sim$comm, sim$x)))
  draw(plot(segment_profile(sim$comm, sim$x)))
  curves <- hof_response(seq(-4, 4, by = 0.5), model = 1:5, par = c(-1, 1, 1, 1))
  draw(plot(curves))
  draw(plot(curves, what = "slope"))
  expect_gt(file.size(file), 1000)
})
