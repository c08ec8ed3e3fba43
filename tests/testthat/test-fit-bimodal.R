# The bimodal models 6 and 7: defined on the sampled range scaled to
# [0, 1], so that their fits do not move with the origin or the unit of x
# (nor model 6's with its direction), and binomial curves at most 1 over
# the whole range.

# Species of two humps along 120 sites, successes out of 30 drawn from
# model 7 written out on t = (x - lo) / (hi - lo): a hump rising at t = 0.1
# and falling at 0.35, a second one rising at 0.6 three times as steeply
# and falling at 0.9; and a species present at most sites of the middle.
bimodal_species <- function() {
  x <- seq(12, 95, length.out = 120)
  t <- (x - min(x)) / (max(x) - min(x))
  hump <- function(u, a, b, c, f) 1 / (1 + exp(a + b * u)) / (1 + exp(c - f * u))
  mu <- hump(t, -7, 20, 2, 20) + hump(t - 0.5, -8, 20, 2, 60)
  set.seed(3)
  y <- cbind(two = stats::rbinom(120, 30, mu),
             middle = stats::rbinom(120, 30, ifelse(t > 0.2 & t < 0.8, 0.97, 0.1)))
  list(x = x, y = y)
}

test_that("model 7's fit does not move with the origin or the unit of x, nor model 6's with its direction", {
  d <- bimodal_species()
  fit <- fit_responses(d$y, d$x, M = 30, models = 1:7)
  for (x in list(3 * d$x + 500, d$x - 1000, d$x / 7)) {
    other <- fit_responses(d$y, x, M = 30, models = 1:7)
    expect_equal(other$loglik[, c("6", "7")], fit$loglik[, c("6", "7")], tolerance = 1e-8)
    # The same curves at the sites, from coefficients on the unit scale.
    expect_equal(fitted(other, model = 7), fitted(fit, model = 7), tolerance = 1e-6,
                 ignore_attr = TRUE)
  }
  mirrored <- fit_responses(d$y, -d$x, M = 30, models = 1:7)
  expect_equal(mirrored$loglik[, "6"], fit$loglik[, "6"], tolerance = 1e-8)
  # The log-likelihood of the true curve is a floor for model 7's.
  t <- (d$x - min(d$x)) / (max(d$x) - min(d$x))
  truth <- bimodal_response(d$x, 7, c(-7, 20, 2, 0.5, 60), range(d$x))$mu
  expect_gte(fit$loglik["two", "7"], sum(dbinom(d$y[, "two"], 30, truth, log = TRUE)))
})

test_that("binomial bimodal fits are at most 1 on a fine grid of the range, not only at the sites", {
  skip_if_not_installed("vegan")
  data(dune, dune.env, mite, mite.env, package = "vegan", envir = environment())
  d <- bimodal_species()
  tables <- list(list(y = d$y, x = d$x, M = 30),
                 list(y = (as.matrix(dune) > 0) * 1, x = dune.env$A1, M = 1),
                 list(y = (as.matrix(mite) > 0) * 1, x = mite.env$WatrCont, M = 1))
  for (tab in tables) {
    fit <- fit_responses(tab$y, tab$x, M = tab$M, models = 6:7)
    grid <- seq(min(tab$x), max(tab$x), length.out = 20001)
    for (m in 6:7) {
      curves <- predict(fit, grid, model = m) / tab$M
      expect_true(all(curves <= 1), info = paste("model", m))
      expect_true(all(summary(fit, model = m)$top <= tab$M), info = paste("model", m))
    }
  }
})

test_that("bimodal_response() evaluates the reported coefficients on x", {
  d <- bimodal_species()
  fit <- fit_responses(d$y, d$x, M = 30, models = 6:7)
  for (m in 6:7) {
    curve <- bimodal_response(d$x, m, coef(fit)["two", as.character(m), ], range(d$x))
    expect_equal(30 * curve$mu, unname(fitted(fit, model = m)[, "two"]), tolerance = 1e-14)
    # Its slope is the derivative on the scale of x.
    h <- 1e-4
    up <- bimodal_response(d$x + h, m, coef(fit)["two", as.character(m), ], range(d$x))$mu
    down <- bimodal_response(d$x - h, m, coef(fit)["two", as.character(m), ], range(d$x))$mu
    expect_equal(curve$slope, (up - down) / (2 * h), tolerance = 1e-6)
  }
  expect_error(bimodal_response(d$x, 5, c(0, 1, 0, 0), range(d$x)), "`model` must be 6 or 7")
  expect_error(bimodal_response(d$x, 6, c(0, 1, 0, 0), c(1, 1)), "`range` must be")
  expect_error(bimodal_response(d$x, 7, c(0, 1, 0, 0), range(d$x)), "`par` must be")
})
