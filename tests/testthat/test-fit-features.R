# The curve features of summary() against their closed forms for curves
# with known parameters.

ns <- asNamespace("sedge")
features_of <- function(model, par, lo = 0, hi = 10) curve_features(model, rbind(par), lo, hi)

# Model 4 (d = b) is symmetric about (c - a) / (2b), with top
# 1 / (1 + e^s)^2, s = (a + c) / 2; it falls to k times its top where
# cosh(b (x - optimum)) = ((1 + e^s)^2 / k - 1 - e^(2s)) / (2 e^s).
hump <- function(a, b, c) {
  s <- (a + c) / 2
  optimum <- (c - a) / (2 * b)
  half <- function(k) acosh(((1 + exp(s))^2 / k - 1 - exp(2 * s)) / (2 * exp(s))) / b
  list(optimum = optimum, top = 1 / (1 + exp(s))^2,
       lower1 = optimum - half(exp(-1 / 2)), upper1 = optimum + half(exp(-1 / 2)),
       lower2 = optimum - half(exp(-2)), upper2 = optimum + half(exp(-2)))
}

# A sigmoid 1 / (1 + e^(a + bx)) (times a plateau height) reaches k times
# its value at position `end` where e^(a + bx) = (1 + e^(a + b end)) / k - 1.
crossing <- function(a, b, end, k) (log((1 + exp(a + b * end)) / k - 1) - a) / b

test_that("optimum, top and niche limits match the closed forms, with their NA rules", {
  h <- hump(-7, 1, 3)
  rising3 <- c(a = 5, b = -1, c = 0.5)
  falling2 <- c(a = -4, b = 0.9)
  skewed <- c(-40, 2, 4, 1.5)
  skewed_mu <- function(x) 1 / (1 + exp(-40 + 2 * x)) / (1 + exp(4 - 1.5 * x))
  skewed_at <- function(k) {
    stats::uniroot(function(x) skewed_mu(x) - k * skewed_mu(10), c(0, 10), tol = 1e-13)$root
  }
  cases <- list(
    list(model = 4, par = c(-7, 1, 3, 1), optimum = h$optimum, from = h$optimum,
         to = h$optimum, at_end = FALSE, top = h$top, lower1 = h$lower1, upper1 = h$upper1,
         lower2 = h$lower2, upper2 = h$upper2),
    # Model 3 rises to a plateau: the optimum is the stretch within 5% of the
    # top, which is at the high end; limits only on the low side.
    list(model = 3, par = c(rising3, d = 0), from = crossing(5, -1, 10, 0.95), to = 10,
         optimum = (crossing(5, -1, 10, 0.95) + 10) / 2, at_end = TRUE,
         top = 1 / (1 + exp(0.5)) / (1 + exp(5 - 10)), lower1 = crossing(5, -1, 10, exp(-1 / 2)),
         upper1 = NA, lower2 = crossing(5, -1, 10, exp(-2)), upper2 = NA),
    # A falling sigmoid is highest at the low end: limits on the high side.
    list(model = 2, par = c(falling2, 0, 0), optimum = 0, from = 0, to = 0, at_end = TRUE,
         top = 1 / (1 + exp(-4)), lower1 = NA, upper1 = crossing(-4, 0.9, 0, exp(-1 / 2)),
         lower2 = NA, upper2 = crossing(-4, 0.9, 0, exp(-2))),
    # A skewed curve still rising at the end of the range: its optimum is
    # that end, and flagged; it falls only on the low side.
    list(model = 5, par = skewed, optimum = 10, from = 10, to = 10, at_end = TRUE,
         top = skewed_mu(10), lower1 = skewed_at(exp(-1 / 2)), upper1 = NA,
         lower2 = skewed_at(exp(-2)), upper2 = NA),
    list(model = 1, par = c(0.5, 0, 0, 0), optimum = NA, from = NA, to = NA, at_end = NA,
         top = 1 / (1 + exp(0.5)), lower1 = NA, upper1 = NA, lower2 = NA, upper2 = NA)
  )
  for (case in cases) {
    f <- features_of(case$model, case$par)
    info <- paste("model", case$model)
    expect_equal(f$optimum, as.double(case$optimum), tolerance = 1e-9, info = info)
    expect_equal(c(f$optimum_from, f$optimum_to), as.double(c(case$from, case$to)),
                 tolerance = 1e-9, info = info)
    expect_identical(f$optimum_at_end, case$at_end, info = info)
    expect_equal(f$top, case$top, tolerance = 1e-12, info = info)
    expect_equal(unlist(f[c("lower1", "upper1", "lower2", "upper2")]),
                 as.double(unlist(case[c("lower1", "upper1", "lower2", "upper2")])), tolerance = 1e-9,
                 ignore_attr = TRUE, info = info)
  }
})

test_that("a limit just inside the range is reported, just outside it is NA", {
  h <- hump(-7, 1, 3)
  for (side in c("lower", "upper")) for (level in 1:2) {
    name <- paste0(side, level)
    at <- h[[name]]
    inside <- if (side == "lower") c(at - 1e-6, 10) else c(0, at + 1e-6)
    outside <- if (side == "lower") c(at + 1e-6, 10) else c(0, at - 1e-6)
    expect_equal(features_of(4, c(-7, 1, 3, 1), inside[1], inside[2])[[name]], at,
                 tolerance = 1e-9, info = name)
    expect_true(is.na(features_of(4, c(-7, 1, 3, 1), outside[1], outside[2])[[name]]), info = name)
  }
})

test_that("pessimum, expectancy and steepest slope match their definitions", {
  par <- c(-7, 1, 3, 1)
  mu <- function(x) hof_response(x, 4, par)$mu
  f <- features_of(4, par, 1, 10)
  expect_equal(f$pessimum, mu(10), tolerance = 1e-12)
  expectancy <- stats::integrate(function(x) x * mu(x), 1, 10, rel.tol = 1e-12)$value /
    stats::integrate(mu, 1, 10, rel.tol = 1e-12)$value
  expect_equal(f$expectancy, expectancy, tolerance = 1e-9)
  # Model 2 is steepest at -a/b, where its slope is -b/4; a maximum found
  # from values alone is placed to about the square root of the precision.
  g <- features_of(2, c(-4, 0.9, 0, 0))
  expect_equal(g$max_slope, -0.9 / 4, tolerance = 1e-12)
  expect_equal(g$max_slope_at, 4 / 0.9, tolerance = 1e-7)
  # The flat curve has no steepest place.
  expect_identical(c(features_of(1, c(0.5, 0, 0, 0))$max_slope,
                     features_of(1, c(0.5, 0, 0, 0))$max_slope_at), c(0, NA))
})

test_that("summary() reports the features of each species' chosen or given model", {
  x <- seq(0, 10, length.out = 60)
  set.seed(8)
  y <- cbind(hump = stats::rbinom(60, 20, hof_response(x, 4, c(-7, 1, 3, 1))$mu),
             rise = stats::rbinom(60, 20, hof_response(x, 3, c(5, -1, 0.5, 0))$mu))
  fit <- fit_responses(y, x, M = 20, criterion = "BIC")
  s <- summary(fit)
  expect_identical(s$model, c(4L, 3L))
  co <- coef(fit)
  h <- hump(co["hump", "4", "a"], co["hump", "4", "b"], co["hump", "4", "c"])
  expect_equal(unlist(s["hump", c("optimum", "lower1", "upper1", "lower2", "upper2")]),
               unlist(h[c("optimum", "lower1", "upper1", "lower2", "upper2")]),
               tolerance = 1e-9, ignore_attr = TRUE)
  # top is on the scale of the data: M times the curve's.
  expect_equal(s["hump", "top"], 20 * h$top, tolerance = 1e-12)
  r <- co["rise", "3", ]
  expect_equal(s["rise", "optimum_from"], crossing(r[["a"]], r[["b"]], 10, 0.95), tolerance = 1e-9)
  expect_identical(s["rise", "optimum_to"], 10)
  # The steepest slope too: the sigmoid's, b/4 times the plateau at
  # -a/b, on the scale of the data.
  expect_equal(s["rise", "max_slope"], 20 * -r[["b"]] / 4 / (1 + exp(r[["c"]])), tolerance = 1e-9)
  expect_equal(s["rise", "max_slope_at"], -r[["a"]] / r[["b"]], tolerance = 1e-6)
  # The raw mean: positions weighted by abundance.
  expect_equal(s$raw_mean, unname(colSums(y * x) / colSums(y)), tolerance = 1e-14)
  # Any fitted model on request, its features and its weight.
  s5 <- summary(fit, model = 5)
  expect_identical(s5$model, c(5L, 5L))
  weights <- exp(-(fit$BIC - apply(fit$BIC, 1, min)) / 2)
  expect_equal(s5$weight, unname((weights / rowSums(weights))[, "5"]), tolerance = 1e-12)
  expect_error(summary(fit, level = 1), "`level` must be")
})

# Models 6 and 7 written out on [0, 10]: two humps, the second at x - d
# rising with slope f (model 7) or b (model 6), both from c at their own
# origin (0 and d); unit_par() gives their parameters on [0, 10] scaled to
# [0, 1], t = x / 10.
unit_par <- function(par) c(par[1], 10 * par[2], par[3], par[4] / 10, 10 * par[5])
two_humps <- function(par, model) {
  f <- if (model == 7) par[5] else par[2]
  function(x) {
    1 / (1 + exp(par[1] + par[2] * x)) / (1 + exp(par[3] - par[2] * x)) +
      1 / (1 + exp(par[1] + par[2] * (x - par[4]))) / (1 + exp(par[3] - f * (x - par[4])))
  }
}

test_that("bimodal curves give their two optima, the pessimum between and the outer limits", {
  # Humps peaking at 3 (model 4's (c - a) / (2b)) and 4 further on. Model
  # 6's two humps are alike, so the curve is symmetric about 5. Model 7's
  # second hump, 5 further on, rises less steeply and is lower: above the
  # central level, where the dip between them is below it, and above the
  # outer level at the end of the range.
  for (case in list(list(model = 6, par = c(-8, 2, 4, 4, NA)),
                    list(model = 7, par = c(-8, 2, 4, 5, 1.8)))) {
    mu <- two_humps(case$par, case$model)
    peak <- function(lo, hi) stats::optimize(mu, c(lo, hi), maximum = TRUE, tol = 1e-12)
    left <- peak(1, 5)
    right <- peak(5, 10)
    dip <- stats::optimize(mu, c(left$maximum, right$maximum), tol = 1e-12)
    main <- if (left$objective > right$objective) left else right
    other <- if (left$objective > right$objective) right else left
    limit <- function(k, lo, hi) {
      gap <- function(x) mu(x) - k * main$objective
      if (gap(lo) * gap(hi) > 0) return(NA)
      stats::uniroot(gap, c(lo, hi), tol = 1e-13)$root
    }
    f <- features_of(case$model, unit_par(case$par))
    info <- paste("model", case$model)
    if (case$model == 6) {
      # Equally high: either may be called the optimum.
      expect_equal(sort(c(f$optimum, f$optimum2)), c(left$maximum, right$maximum),
                   tolerance = 1e-7, info = info)
      expect_equal(f$pessimum_at, 5, tolerance = 1e-9)
      expect_equal(f$pessimum, 2 / (1 + exp(-8 + 10)) / (1 + exp(4 - 10)), tolerance = 1e-12)
    } else {
      expect_equal(c(f$optimum, f$optimum2), c(main$maximum, other$maximum), tolerance = 1e-7,
                   info = info)
      expect_equal(f$pessimum_at, dip$minimum, tolerance = 1e-6, info = info)
      expect_equal(f$pessimum, dip$objective, tolerance = 1e-10, info = info)
    }
    expect_equal(f$top, main$objective, tolerance = 1e-12, info = info)
    expect_false(f$optimum_at_end)
    expect_equal(c(f$lower1, f$upper1, f$lower2, f$upper2),
                 c(limit(exp(-1 / 2), 0, left$maximum), limit(exp(-1 / 2), right$maximum, 10),
                   limit(exp(-2), 0, left$maximum), limit(exp(-2), right$maximum, 10)),
                 tolerance = 1e-9, info = info)
  }
  # The second hump beyond the range: one optimum, and the pessimum the
  # lowest response within the range.
  f <- features_of(6, unit_par(c(-8, 2, 4, 20, NA)))
  expect_equal(f$optimum, 3, tolerance = 1e-9)
  expect_true(is.na(f$optimum2))
  expect_equal(f$pessimum, two_humps(c(-8, 2, 4, 20), 6)(10), tolerance = 1e-12)
  expect_equal(f$pessimum_at, 10)
})
