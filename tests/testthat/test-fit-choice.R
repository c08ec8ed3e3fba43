# The choice of model: which fits may be chosen, the criteria with the
# species' dispersion, and the bootstrap's rules.

ns <- asNamespace("sedge")

test_that("a hump needs its support, and two humps two peaks with a dip between", {
  x <- seq(0, 10, by = 0.25)
  rules <- list(min_support = 3, max_dip = 3 / 4, positions = ns$hump_positions(x))
  # Model 4 peaks at 5, (c - a) / (2b), and is above exp(-1/2) of its top
  # from 5 - w to 5 + w. Model 6's humps of the same shape peak at 3 and at
  # 3 + d; at d = 2.5 they are 2.1 apart, and the dip between them is above
  # 3/4 of them.
  hump <- function(x) 1 / (1 + exp(-8 + 2 * x)) / (1 + exp(4 - 2 * x))
  w <- stats::uniroot(function(u) hump(3 + u) - exp(-1 / 2) * hump(3), c(0, 3), tol = 1e-12)$root
  expect_true(w > 0.5 && w < 2)
  close <- function(x) hump(x) + hump(x - 2.5)
  left <- stats::optimize(close, c(2, 4.25), maximum = TRUE)
  right <- stats::optimize(close, c(4.25, 7), maximum = TRUE)
  expect_true(close(4.25) < close(4.2) && close(4.25) > 0.75 * left$objective &&
                close(4.25) < 0.95 * left$objective)
  expect_equal(c(left$maximum, right$maximum), c(3.2, 5.3), tolerance = 0.01)
  # Presences at the named sites, and at 0 and 10, far out on the tails.
  cases <- list(
    list(model = 4, par = c(-8, 2, 4, 2, NA), at = c(2.75, 3, 3.25), flag = ""),
    list(model = 4, par = c(-8, 2, 4, 2, NA), at = c(3, 3.25, 5.5), flag = "few occurrences"),
    list(model = 5, par = c(-8, 2, 4, 2, NA), at = c(3, 3.25), flag = "few occurrences"),
    list(model = 6, par = c(-8, 2, 4, 4, NA), at = c(2.75, 3, 3.25, 6.75, 7, 7.25), flag = ""),
    # A presence in the dip, below both humps' levels, supports neither.
    list(model = 6, par = c(-8, 2, 4, 4, NA), at = c(2.75, 3, 3.25, 5, 7, 7.25),
         flag = "few occurrences"),
    list(model = 7, par = c(-8, 2, 4, 4, 2), at = c(2.75, 3, 3.25, 6.75, 7, 7.25), flag = ""),
    # The second hump beyond the range, or just a rise to its end.
    list(model = 6, par = c(-8, 2, 4, 20, NA), at = c(2.75, 3, 3.25), flag = "one peak"),
    list(model = 7, par = c(-8, 2, 4, 7.5, 2), at = c(2.75, 3, 3.25, 9.5, 9.75), flag = "one peak"),
    list(model = 6, par = c(-8, 2, 4, 2.5, NA), at = c(3, 3.25, 3.5, 5, 5.25, 5.5),
         flag = "shallow dip"),
    list(model = 6, par = c(-8, 2, 4, 2.5, NA), at = c(3, 3.25, 3.5, 5, 5.25, 5.5), flag = "",
         max_dip = 0.95),
    list(model = 6, par = c(-8, 2, 4, 2.5, NA), at = c(3, 3.25, 5, 5.25, 5.5), flag = "",
         max_dip = 0.95, min_support = 2))
  for (case in cases) {
    these <- rules
    if (!is.null(case$max_dip)) these$max_dip <- case$max_dip
    if (!is.null(case$min_support)) these$min_support <- case$min_support
    occupied <- cbind(x %in% c(0, 10, case$at))
    # The bimodal models' coefficients are those of the range [0, 10]
    # scaled to [0, 1]: slopes 10 times steeper, the shift a tenth.
    par <- if (case$model >= 6) case$par * c(1, 10, 1, 1 / 10, 10) else case$par
    flags <- ns$fit_flags(array(par, c(1, 1, 5)), occupied, case$model, these)
    expect_identical(flags[1, 1], case$flag, info = paste(case$model, toString(case$at)))
  }
  # Models 1 to 3 are always admissible.
  expect_identical(ns$fit_flags(array(c(5, -20, 0, 0, NA), c(1, 3, 5)), cbind(x == 10), 1:3, rules),
                   matrix("", 1, 3))
})

test_that("one-site spikes and second humps the data do not hold are passed over", {
  # A hump of model 4 on 300 sites: models 6 and 7 come close in likelihood
  # in some draws, but their second humps are not in the data.
  x <- seq(0, 10, length.out = 300)
  set.seed(1)
  mu <- hof_response(x, 4, c(-7, 1, 3, 1))$mu
  y <- sapply(1:20, function(i) stats::rbinom(300, 1, mu))
  colnames(y) <- paste0("d", 1:20)
  fit <- fit_responses(y, x, models = 1:7)
  expect_lte(sum(fit$chosen %in% 6:7), 1)
  expect_true(all(fit$admissible[cbind(1:20, match(fit$chosen, fit$models))]))
  expect_identical(fit$admissible, fit$flags == "")
  expect_output(print(fit), "Fits passed over by the choice: model 6: [0-9]+, model 7: [0-9]+ \\(")
  # Under the gaussian family, raw cover of a few low values and one high
  # one: model 4 fits a hump on that site alone, far below the others'
  # criterion; flagged, not chosen.
  x <- seq(0, 10, length.out = 40)
  set.seed(3)
  y <- cbind(spike = stats::rbinom(40, 1, 0.3) * stats::runif(40, 0, 2))
  y[17, 1] <- 20
  spike <- fit_responses(y, x, family = "gaussian", min_occurrences = 1)
  expect_identical(unname(spike$flags[1, ]), c("", "", "", "few occurrences", "few occurrences"))
  expect_lt(spike$AICc[1, "4"], min(spike$AICc[1, c("1", "2", "3")]) - 20)
  expect_true(spike$chosen[[1]] %in% 1:3)
  expect_identical(unname(spike$weights[1, c("4", "5")]), c(0, 0))
  expect_identical(summary(spike, model = 4)$flags, "few occurrences")
})

test_that("QAICc divides by each species' dispersion, as Burnham and Anderson write it", {
  x <- seq(0, 10, length.out = 50)
  mu <- hof_response(x, 4, c(-7, 1, 3, 1))$mu
  set.seed(2)
  # Overdispersed, as the poisson allows, and less variable than it allows.
  y <- cbind(wide = stats::rnbinom(50, mu = 6 * mu, size = 0.5), poisson = stats::rpois(50, 6 * mu),
             narrow = round(6 * mu))
  fit <- fit_responses(y, x, family = "poisson", min_occurrences = 3)
  expect_identical(fit$criterion, "QAICc")
  n <- 50
  k <- c(1, 2, 3, 3, 4)
  for (sp in colnames(y)) {
    # Pearson's chi-squared of model 5 over n - 4.
    mean <- fit$M[[sp]] * hof_response(x, 5, coef(fit)[sp, "5", ])$mu
    chat <- sum((y[, sp] - mean)^2 / mean) / (n - 4)
    expect_equal(fit$dispersion[[sp]], chat, tolerance = 1e-10, info = sp)
    used <- max(1, chat)
    q <- k + 1
    qaicc <- -2 * fit$loglik[sp, ] / used + 2 * q + 2 * q * (q + 1) / (n - q - 1)
    expect_equal(fit$QAICc[sp, ], qaicc, tolerance = 1e-12, info = sp)
    expect_equal(fit$QAIC[sp, ], -2 * fit$loglik[sp, ] / used + 2 * q, tolerance = 1e-12)
  }
  expect_gt(fit$dispersion[["wide"]], 4)
  expect_lt(fit$dispersion[["narrow"]], 1)
  expect_identical(summary(fit)$dispersion, unname(fit$dispersion))
  expect_output(print(fit), "Dispersion \\(Pearson chi-squared over residual df\\): median")
  # The species of dispersion above 4 in a warning of its own class.
  classes <- vapply(fit$warnings, function(w) class(w)[1], "")
  warned <- fit$warnings[[match("sedge_overdispersed", classes)]]
  expect_s3_class(warned, "sedge_fit_warning")
  expect_identical(warned$species, "wide")
  expect_match(conditionMessage(warned), "the counts vary far more than the family allows")
  # Presences and absences keep AICc, and their dispersion is not
  # estimated; nor is the gaussian family's.
  pa <- fit_responses((y > 0) * 1, x, min_occurrences = 3)
  expect_identical(pa$criterion, "AICc")
  expect_true(all(is.na(pa$dispersion)))
  expect_identical(fit_responses(y, x, M = 50, min_occurrences = 3)$criterion, "QAICc")
  expect_true(all(is.na(fit_responses(y + 1, x, family = "gaussian")$dispersion)))
  expect_error(fit_responses(y, x, criterion = "QAICC"), "`criterion` must be one of")
})

test_that("overdispersed counts from one hump get the skewed model by AICc, a simpler one by QAICc", {
  x <- seq(0, 10, length.out = 60)
  set.seed(5)
  y <- sapply(1:5, function(i) stats::rnbinom(60, mu = 8 * hof_response(x, 4, c(-6, 1, 4, 1))$mu,
                                              size = 0.7))
  colnames(y) <- paste0("nb", 1:5)
  by_aicc <- fit_responses(y, x, family = "poisson", criterion = "AICc")
  by_qaicc <- fit_responses(y, x, family = "poisson")
  expect_identical(by_aicc$chosen[["nb5"]], 5L)
  expect_lt(by_qaicc$chosen[["nb5"]], 5L)
  expect_true(by_aicc$admissible["nb5", "5"])
  # The margins are not those of rounding.
  expect_gt(min(by_aicc$AICc["nb5", -5]) - by_aicc$AICc["nb5", "5"], 1)
  expect_gt(by_qaicc$QAICc["nb5", "5"] - min(by_qaicc$QAICc["nb5", -5]), 0.5)
})

test_that("the bootstrap's rules: ties keep the criterion's choice, only admissible models replace it", {
  # Support (shares or mean weights) of models 1 to 5; the criterion chose
  # model `own`.
  cases <- list(
    list(support = c(0.4, 0, 0, 0.4, 0.2), own = 4, simpler = 4, always = 4),
    list(support = c(0.2, 0, 0, 0.4, 0.4), own = 4, simpler = 4, always = 4),
    list(support = c(0.2, 0, 0, 0.3, 0.5), own = 4, simpler = 4, always = 5),
    list(support = c(0.3, 0.3, 0, 0.2, 0.2), own = 4, simpler = 1, always = 1),
    list(support = c(0, 0.1, 0.4, 0, 0.5), own = 2, simpler = 2, always = 5),
    list(support = c(0.5, 0, 0.3, 0.2, 0), own = 3, simpler = 3, always = 3, out = 1),
    list(support = c(0.5, 0.35, 0.15, 0, 0), own = 3, simpler = 2, always = 2, out = 1))
  for (case in cases) {
    admissible <- rbind(!seq_len(5) %in% case$out)
    for (rule in c("simpler", "always", "weight")) {
      expected <- if (rule == "always") case$always else case$simpler
      expect_equal(ns$switch_choice(case$own, rbind(case$support), admissible, rule), expected,
                       info = paste(rule, toString(case$support)))
    }
  }
})

test_that("every species draws its resamples from a stream of its own", {
  x <- seq(0, 10, length.out = 30)
  set.seed(4)
  one <- stats::rbinom(30, 1, hof_response(x, 2, c(4, -0.8))$mu)
  set.seed(9)
  fit <- fit_responses(cbind(a = one, b = one), x, models = 1:2, bootstrap = 3)
  expect_identical(fit$loglik[1, ], fit$loglik[2, ])
  expect_true(all(fit$resamples$loglik["a", "2", ] != fit$resamples$loglik["b", "2", ]))
})
