test_that("the vector form of the curves and slopes is the compiled routines' to the bit", {
  ns <- asNamespace("sedge")
  cap <- 709.782712893384
  cases <- list(
    list(1, c(0.3, 1, 2, 3), c(-1, 0, 5)),
    list(1, c(cap + 1, 0, 0, 0), 0),
    list(2, c(0, 1, 0, 0), c(0, -0, 1, cap, cap + 1e-10, 800, -800, 1e300, -1e300, NaN, 5e-324)),
    list(2, c(-0, -0, 0, 0), c(0, -0, 1, -1)),
    list(3, c(-1, 2, 0.5, 0), c(-400, 0, 400, 1e10, NaN)),
    list(3, c(1000, 1, 800, 0), c(-3, 0, 3)),
    list(4, c(-1, 1.5, -2, 1.5), c(-2, 0, 2, 1e6, -1e6)),
    list(4, c(-1, 1.5, -2, 0.4), c(-2, 0, 2, 600, -600)),
    list(5, c(-1, 1.5, -2, 0.4), c(-2, 0, 2, 700, -700, NaN)),
    list(5, c(800, 1, 800, -1), c(-1000, 0, 1000)),
    list(5, c(NaN, 1, 0, 1), c(0, 1)),
    list(5, c(cap, 0, cap, 0), 0)
  )
  for (case in cases) {
    model <- case[[1]]; par <- case[[2]]; x <- case[[3]]
    mu <- ns$hof_curve(model, par, x)
    native_mu <- vapply(x, function(xi) native_hof(model, par, xi), 0)
    native_slope <- vapply(seq_along(x), function(i) native_dhof(model, par, x[i], native_mu[i]), 0)
    expect_bits(mu, native_mu)
    expect_bits(ns$hof_slope(model, par, x, mu), native_slope)
  }
  # The cap holds below log(.Machine$double.xmax): the tiny positive value, not 0.
  expect_gt(ns$hof_curve(2, c(0, 1, 0, 0), 1e300), 0)
  expect_identical(ns$hof_curve(5, c(800, 1, 800, -1), 1000), 0)
})

test_that("hof_response takes parameters per model in every form", {
  x <- c(-2, 0, 1.5)
  one_row <- function(model, par) hof_response(x, model, par)$mu
  shared <- hof_response(x, model = c(2, 4), par = c(-1, 0.5, 1, 0.5))
  expect_identical(shared$mu, c(one_row(2, c(-1, 0.5, 0, 0)), one_row(4, c(-1, 0.5, 1, 0.5))))
  per_model <- rbind(c(-1, 0.5, 0, 0), c(2, 1, -1, 3))
  by_matrix <- hof_response(x, model = c(2, 5), par = per_model)
  expect_identical(by_matrix$mu, c(one_row(2, per_model[1, ]), one_row(5, per_model[2, ])))
  by_list <- hof_response(x, model = c(2, 5), par = list(c(a = -1, b = 0.5), per_model[2, ]))
  expect_identical(by_list$mu, by_matrix$mu)
  # Model 4 without d is symmetric: d = b.
  expect_identical(one_row(4, c(a = -1, b = 0.5, c = 1)), one_row(4, c(-1, 0.5, 1, 0.5)))
  expect_error(hof_response(x, model = 5, par = c(a = 1, b = 2, c = 3)), "`par` lacks d for model 5")
  expect_error(hof_response(x, model = 2, par = c(a = 1, e = 2)), "`par` may only be named")
  expect_error(hof_response(x, model = 1:2, par = per_model[1, , drop = FALSE]), "`par` has 1 rows")
})

test_that("plot.sedge_hof takes the usual graphical arguments", {
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  on.exit({ grDevices::dev.off(); unlink(file) })
  curves <- hof_response(seq(-3, 3, by = 0.5), model = 1:3, par = c(-1, 1, 1, 1))
  expect_invisible(plot(curves, main = "Mine", xlab = "x", ylab = "y", col = "blue", lty = 2,
                        lwd = 3))
  expect_invisible(plot(curves, what = "slope", legend = NULL))
})
