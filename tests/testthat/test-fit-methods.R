# The model methods of fit_responses() results against glm() for the
# models that are GLMs (1 and 2), and against the definitions.

x_glm <- seq(0, 10, length.out = 40)
names(x_glm) <- sprintf("site%02d", 1:40)
set.seed(5)
y_glm <- cbind(falls = stats::rbinom(40, 6, stats::plogis(2 - 0.5 * x_glm)),
               even = stats::rbinom(40, 6, 0.3))
rownames(y_glm) <- names(x_glm)
fit_glm <- fit_responses(y_glm, x_glm, models = 1:2, M = 6, keep_table = TRUE)

test_that("models 1 and 2 agree with glm(): coefficients, likelihood, residuals, deviance", {
  response <- function(sp) cbind(y_glm[, sp], 6 - y_glm[, sp])
  for (case in list(list(sp = "falls", model = 2, formula = response("falls") ~ x_glm),
                    list(sp = "even", model = 1, formula = response("even") ~ 1))) {
    g <- stats::glm(case$formula, family = stats::binomial, control = list(epsilon = 1e-14))
    info <- case$sp
    par <- coef(fit_glm)[case$sp, as.character(case$model), ]
    # mu = 1 / (1 + exp(a + b x)) is the logistic of -(a + b x).
    expect_equal(-unname(par[seq_len(case$model)]), unname(coef(g)), tolerance = 1e-6, info = info)
    ll <- logLik(fit_glm, species = case$sp, model = case$model)
    expect_s3_class(ll, "logLik")
    expect_equal(as.numeric(ll), as.numeric(logLik(g)), tolerance = 1e-10, info = info)
    expect_identical(attr(ll, "df"), as.integer(case$model))
    expect_equal(AIC(fit_glm, species = case$sp, model = case$model), AIC(g), tolerance = 1e-10)
    expect_equal(BIC(fit_glm, species = case$sp, model = case$model), BIC(g), tolerance = 1e-10)
    expect_equal(fitted(fit_glm, species = case$sp, model = case$model)[, 1],
                 6 * stats::fitted(g), tolerance = 1e-7, info = info)
    for (type in c("deviance", "pearson", "response")) {
      expected <- stats::residuals(g, type = type)
      if (type == "response") expected <- 6 * expected
      expect_equal(residuals(fit_glm, type = type, species = case$sp, model = case$model)[, 1],
                   expected, tolerance = 1e-6, info = paste(info, type))
    }
    expect_equal(deviance(fit_glm, species = case$sp, model = case$model),
                 stats::setNames(stats::deviance(g), case$sp), tolerance = 1e-8, info = info)
  }
  expect_identical(nobs(fit_glm), 40L)
  expect_identical(dimnames(residuals(fit_glm)), dimnames(y_glm))
})

test_that("poisson residuals and deviance follow their definitions", {
  y <- cbind(counts = c(0, 3, 1, 7, 2, 0, 4, 5))
  fit <- fit_responses(y, seq_along(y), models = 1:2, family = "poisson", min_occurrences = 1,
                       keep_table = TRUE)
  g <- stats::glm(y ~ 1, family = stats::poisson)
  expect_equal(fitted(fit, model = 1)[, 1], stats::fitted(g), tolerance = 1e-8, ignore_attr = TRUE)
  expect_equal(residuals(fit, "pearson", model = 1)[, 1], stats::residuals(g, "pearson"), tolerance = 1e-7,
               ignore_attr = TRUE)
  expect_equal(unname(deviance(fit, model = 1)), stats::deviance(g), tolerance = 1e-8)
})

test_that("information criteria and weights follow their definitions", {
  # Five models on ten sites: AICc adds 2k(k + 1) / (n - k - 1), and is
  # infinite where n - k - 1 is not positive.
  x <- 1:10
  y <- cbind(sp = c(0, 1, 1, 0, 1, 1, 1, 0, 0, 0))
  fit <- fit_responses(y, x, min_occurrences = 1)
  ll <- fit$loglik["sp", ]
  k <- c(1, 2, 3, 3, 4)
  correction <- c(4 / 8, 12 / 7, 24 / 6, 24 / 6, 40 / 5)
  expect_equal(fit$AICc["sp", ], -2 * ll + 2 * k + correction, tolerance = 1e-14)
  expect_equal(fit$BIC["sp", ], -2 * ll + log(10) * k, tolerance = 1e-14)
  five <- fit_responses(y[1:5, , drop = FALSE], x[1:5], min_occurrences = 1)
  expect_identical(unname(five$AICc[, "5"]), Inf)
  expect_true(is.finite(five$AICc[, "4"]))
  # Akaike weights: exp(-delta / 2), delta from the lowest, summing to 1.
  delta <- fit$AICc["sp", ] - min(fit$AICc["sp", ])
  expect_equal(fit$weights["sp", ], exp(-delta / 2) / sum(exp(-delta / 2)), tolerance = 1e-14)
  expect_identical(fit$chosen[["sp"]], as.integer(names(which.min(fit$AICc["sp", ]))))
})

test_that("logLik(), AIC() and BIC() give one value or a table of them", {
  one <- logLik(fit_glm, species = "falls")
  expect_output(print(one), "'log Lik.' -[0-9.]+ \\(df=[12]\\)")
  table <- logLik(fit_glm, model = "all")
  expect_s3_class(table, "data.frame")
  expect_identical(rownames(table), c("falls:1", "falls:2", "even:1", "even:2"))
  expect_identical(table$df, c(1L, 2L, 1L, 2L))
  expect_equal(table$logLik, as.vector(t(fit_glm$loglik)))
  chosen <- AIC(fit_glm)
  expect_identical(rownames(chosen), c("falls", "even"))
  expect_identical(chosen$model, unname(fit_glm$chosen))
  expect_equal(BIC(fit_glm, model = 1)$BIC, -2 * fit_glm$loglik[, "1"] + log(40), ignore_attr = TRUE)
  expect_error(logLik(fit_glm, model = 3), "`model` must be fitted models \\(1, 2\\).*\"all\"")
  expect_error(AIC(fit_glm, fit_glm), "`...` must be empty")
  expect_error(BIC(fit_glm, 2), "`...` must be empty")
})

test_that("predict() inside the range follows the curves; outside it one rule, said", {
  par <- coef(fit_glm)["falls", "2", ]
  curve <- function(at) 6 / (1 + exp(par[["a"]] + par[["b"]] * at))
  inside <- c(a = 0, b = 2.5, c = 10)
  expect_equal(predict(fit_glm, inside, species = "falls")[, 1], curve(inside), tolerance = 1e-14)
  expect_identical(rownames(predict(fit_glm, inside)), names(inside))
  expect_identical(predict(fit_glm), fitted(fit_glm))
  expect_identical(dimnames(predict(fit_glm)), dimnames(y_glm))
  slope <- unname(predict(fit_glm, 3, type = "slope", species = "falls")[1, 1])
  expect_equal(slope, -par[["b"]] * curve(3) * (1 - curve(3) / 6), tolerance = 1e-12)
  # Just outside each end: NA, or with extrapolate = TRUE the curve.
  beyond <- c(-1e-9, 5, 10 + 1e-9)
  expect_warning(p <- predict(fit_glm, beyond, species = "falls"),
                 "2 of newx outside the sampled range \\[0, 10\\] got NA")
  expect_identical(unname(is.na(p[, 1])), c(TRUE, FALSE, TRUE))
  expect_warning(p <- predict(fit_glm, beyond, species = "falls", extrapolate = TRUE),
                 "2 of newx outside the sampled range \\[0, 10\\] extrapolated")
  expect_equal(unname(p[, 1]), curve(beyond), tolerance = 1e-14)
  expect_no_warning(predict(fit_glm, c(0, 10)))
  expect_error(predict(fit_glm, 1, extrapolate = NA), "`extrapolate` must be TRUE or FALSE")
})

test_that("every picture draws on real data without warnings", {
  skip_if_not_installed("vegan")
  data("dune", "dune.env", package = "vegan", envir = environment())
  set.seed(4)
  fit <- suppressWarnings(fit_responses((dune > 0) * 1, dune.env$A1, min_occurrences = 4,
                                         bootstrap = 3, models = 1:7, keep_table = TRUE))
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = 900, height = 700)
  on.exit({ grDevices::dev.off(); unlink(file) })
  expect_no_warning({
    plot(fit)
    plot(fit, species = c("Poaprat", "Alopgeni"), models = "all", optimum = TRUE, limits = TRUE)
    plot(fit, species = "Alopgeni", model = 2, main = "A", xlab = "x", ylab = "y", col = "blue",
         pch = 16, cex = 1.2, lwd = 3, lty = 2, curve_col = "black", legend = FALSE, las = 1)
    plot(fit, species = 1:3, models = c(1, 4), ylim = c(0, 1.2))
    plot(fit, what = "stability")
    plot(fit, what = "stability", species = 1:5, main = "five", col = grDevices::gray(1:5 / 6))
  })
  expect_invisible(plot(fit, species = 1))
  # The chosen curve is drawn wide, fits at the limit dashed, both named.
  style <- asNamespace("sedge")$curve_styles(fit, match("Sagiproc", names(fit$chosen)), fit$models,
                                             1.5, 1)
  limit <- fit$at_limit["Sagiproc", ]
  chosen <- fit$chosen[["Sagiproc"]]
  expect_identical(style$lty, ifelse(limit, 2, 1), ignore_attr = TRUE)
  expect_identical(style$lwd, ifelse(fit$models == chosen, 3, 1.5))
  expect_identical(grepl("at limit", style$label), unname(limit))
  expect_identical(grep("chosen", style$label, fixed = TRUE), chosen)
  expect_error(plot(fit, model = 2, models = 3), "`model` and `models` may not both be given")
  expect_error(plot(fit_glm, what = "stability"), "`bootstrap` above 0")
  expect_error(plot(fit, optimum = "yes"), "`optimum` must be TRUE or FALSE")
})
