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
  # Each model named by number and name, the others with their criterion
  # less the chosen one's.
  expect_identical(startsWith(style$label, sprintf("model %d (%s)", fit$models,
                                                   c("I", "II", "III", "IV", "V", "VI", "VII"))),
                   rep(TRUE, 7))
  delta <- sprintf("%+.1f AICc", fit$AICc["Sagiproc", ] - fit$AICc["Sagiproc", chosen])
  others <- fit$models != chosen
  expect_identical(endsWith(style$label[others], delta[others]), rep(TRUE, 6))
  expect_error(plot(fit, model = 2, models = 3), "`model` and `models` may not both be given")
  expect_error(plot(fit_glm, what = "stability"), "`bootstrap` above 0")
  expect_error(plot(fit, optimum = "yes"), "`optimum` must be TRUE or FALSE")
})

test_that("a fit's problems are classed warnings, raised once, kept and printed once", {
  x <- seq(0, 1, length.out = 30)
  y <- cbind(step = as.numeric(x > 0.7), spread = rep(0:1, 15), rare = c(1, 1, rep(0, 28)))
  raised <- list()
  said <- list()
  fit <- withCallingHandlers(fit_responses(y, x),
    warning = function(w) { raised[[length(raised) + 1L]] <<- w; invokeRestart("muffleWarning") },
    message = function(m) { said[[length(said) + 1L]] <<- m; invokeRestart("muffleMessage") })
  # The step: one warning of the parent class naming it, the one the
  # result keeps.
  expect_length(raised, 1L)
  expect_s3_class(raised[[1]], c("sedge_fit_step", "sedge_fit_warning"))
  expect_identical(raised[[1]]$species, "step")
  expect_identical(fit$warnings, raised)
  printed <- paste(utils::capture.output(print(fit)), collapse = "\n")
  expect_identical(lengths(regmatches(printed, gregexpr("is a step", printed))), 1L)
  # The rare species left out is said in a message, not a warning.
  expect_length(said, 1L)
  expect_s3_class(said[[1]], "sedge_fit_not_fitted")
  expect_identical(said[[1]]$species, "rare")
  # Two sites: no criterion is finite, and the choice by tie order is said.
  two <- cbind(a = c(0, 1), b = c(1, 1))
  expect_warning(tied <- fit_responses(two, 1:2, min_occurrences = 1), class = "sedge_fit_ties")
  expect_identical(tied$warnings[[length(tied$warnings)]]$species, c("a", "b"))
  expect_output(print(tied), "no AICc is finite")
})

test_that("predict() takes newdata on both classes, as newx, and refuses what it does not take", {
  at <- c(near = 2, far = 7.5)
  by_newx <- predict(fit_glm, newx = at)
  expect_identical(predict(fit_glm, newdata = at), by_newx)
  expect_identical(predict(fit_glm, at), by_newx)
  expect_identical(predict(fit_glm, newdata = data.frame(x = at, row.names = names(at))), by_newx)
  expect_identical(rownames(predict(fit_glm, newdata = c(2, 7.5))), c("2", "7.5"))
  expect_identical(colnames(by_newx), c("falls", "even"))
  expect_error(predict(fit_glm, newdata = at, newx = at), "`newx` is another name for `newdata`")
  expect_error(predict(fit_glm, nwedata = at), "`...` must be empty; not an argument of this method: nwedata")
  expect_error(fitted(fit_glm, type = "link"), "not an argument of this method: type")
  # One model per species, or "chosen".
  both <- predict(fit_glm, at, model = c(2, 1))
  expect_identical(both[, "falls"], predict(fit_glm, at, species = "falls", model = 2)[, 1])
  expect_identical(both[, "even"], predict(fit_glm, at, species = "even", model = 1)[, 1])
  expect_identical(predict(fit_glm, at, model = "chosen"), by_newx)
  expect_error(predict(fit_glm, at, model = c(1, 2, 1)), "one per species \\(2\\)")
  skip_if_not_installed("vegan")
  data("dune", "dune.env", package = "vegan", envir = environment())
  res <- rescale_gradient(dune, dune.env$A1)
  expect_identical(predict(res, newdata = c(4, 6, 8)), predict(res, newx = c(4, 6, 8)))
  expect_false(identical(predict(res, newdata = 3:4), predict(res)))
  expect_error(predict(res, newdata = 3:4, extarpolate = TRUE), "not an argument of this method: extarpolate")
})

test_that("M is matched by name, taken per column of the table, and bounds the data", {
  skip_if_not_installed("vegan")
  data("mite", "mite.env", package = "vegan", envir = environment())
  yy <- mite[, c("HPAV", "PHTH", "Brachy")]
  wc <- mite.env$WatrCont
  in_order <- fit_responses(yy, wc, family = "poisson", M = c(50, 10, 60))
  named <- fit_responses(yy, wc, family = "poisson", M = c(Brachy = 60, HPAV = 50, PHTH = 10))
  expect_identical(named, in_order)
  expect_error(fit_responses(yy, wc, family = "poisson", M = c(HPAV = 50, PHTH = 10, Brach = 60)),
               "`M` names no species of `comm`: Brach")
  expect_error(fit_responses(yy, wc, family = "poisson", M = c(HPAV = 50, PHTH = 10)),
               "`M` is named, but names no value for Brachy")
  # A species that never occurs is dropped; M may still be given per column.
  with_zero <- cbind(yy[, 1:2], none = 0, yy[, 3, drop = FALSE])
  per_column <- fit_responses(with_zero, wc, family = "poisson", M = c(50, 10, 1, 60))
  expect_identical(per_column$loglik, in_order$loglik)
  expect_error(fit_responses(with_zero, wc, family = "poisson", M = c(50, 10)),
               "one per species \\(3 fitted, or 4, one per column of `comm`; never occurring, so dropped: none\\)")
  # Data above a given M are refused by every family.
  for (family in c("poisson", "gaussian")) {
    expect_error(fit_responses(yy, wc, family = family, M = 0.1), "`comm` has entries above `M`",
                 info = family)
  }
})

test_that("family takes family functions and objects with their own link only", {
  pa <- (y_glm > 0) * 1
  by_name <- fit_responses(pa, x_glm, models = 1:3)
  expect_identical(fit_responses(pa, x_glm, models = 1:3, family = binomial), by_name)
  expect_identical(fit_responses(pa, x_glm, models = 1:3, family = stats::binomial()), by_name)
  expect_identical(fit_responses(y_glm, x_glm, models = 1:2, family = poisson())$family, "poisson")
  expect_error(fit_responses(pa, x_glm, family = binomial("probit")), "`family` has the probit link")
  expect_error(fit_responses(pa, x_glm, family = stats::Gamma), "`family` is Gamma")
})

test_that("the gaussian family fits at any scale, its log-likelihoods shifted by n log(scale)", {
  skip_if_not_installed("vegan")
  data("mite", "mite.env", package = "vegan", envir = environment())
  y <- as.matrix(mite[, c("HPAV", "PHTH", "Brachy", "LRUG")]) * 1
  wc <- mite.env$WatrCont
  plain <- suppressWarnings(fit_responses(y, wc, family = "gaussian"))
  for (scale in c(1e160, 1e-160)) {
    scaled <- suppressWarnings(fit_responses(y * scale, wc, family = "gaussian"))
    expect_identical(scaled$chosen, plain$chosen, info = scale)
    expect_equal(scaled$loglik, plain$loglik - 70 * log(scale), tolerance = 1e-9, info = scale)
    expect_equal(scaled$coefficients, plain$coefficients, tolerance = 1e-6, info = scale)
  }
})

test_that("summary() gives the model names, inflection points, expectancies per side and totals", {
  ns <- asNamespace("sedge")
  # Steepest places of a curve from its derivative, by optimize() on each
  # side of the peak; expectancies by integrate().
  mu <- function(a, b, c, x) 1 / (1 + exp(a + b * x)) / (1 + exp(c - b * x))
  hump_slope <- D(quote(1 / (1 + exp(a + b * x)) / (1 + exp(c - b * x))), "x")
  # The slope of model 6: two humps, the second shifted by s.
  humps_slope <- D(quote(1 / (1 + exp(a + b * x)) / (1 + exp(c - b * x)) +
                           1 / (1 + exp(a + b * (x - s))) / (1 + exp(c - b * (x - s)))), "x")
  steepest <- function(a, b, c, lo, hi, sign, s = NULL) {
    slope <- if (is.null(s)) hump_slope else humps_slope
    stats::optimize(function(x) sign * eval(slope), c(lo, hi), maximum = TRUE, tol = 1e-12)$maximum
  }
  features <- function(model, par) {
    # Bimodal coefficients on the range [0, 10] scaled to [0, 1].
    if (model >= 6) par <- par * c(1, 10, 1, 1 / 10, 10)
    f <- ns$curve_feature_values(model, rbind(par), 0, 10)[1, ]
    c(f, ns$hump_features(model, rbind(par), 0, 10, rbind(f))[1, ])
  }
  hump <- features(4, c(-8, 1, 2, 1, NA))
  expect_equal(hump[["inflection_rise"]], steepest(-8, 1, 2, 0, hump[["optimum"]], 1), tolerance = 1e-7)
  expect_equal(hump[["inflection_fall"]], steepest(-8, 1, 2, hump[["optimum"]], 10, -1), tolerance = 1e-7)
  expect_true(is.na(hump[["inflection2_rise"]]))
  # A falling sigmoid: its inflection where a + b x = 0, none on its rise.
  falling <- features(2, c(-5, 1, 0, 0, NA))
  expect_equal(falling[["inflection_fall"]], 5, tolerance = 1e-7)
  expect_true(is.na(falling[["inflection_rise"]]))
  # Two humps (model 6, the second 5 to the right of the first, which
  # peaks at 2.5): an inflection on each side of each, an expectancy on
  # either side of the dip between them.
  two <- c(-3, 2, 7, 5, NA)
  curve <- function(x) mu(-3, 2, 7, x) + mu(-3, 2, 7, x - 5)
  f <- features(6, two)
  dip <- stats::optimize(curve, c(3, 7), tol = 1e-12)$minimum
  expect_equal(f[["pessimum_at"]], dip, tolerance = 1e-6)
  below <- stats::integrate(function(x) x * curve(x), 0, dip, rel.tol = 1e-10)$value /
    stats::integrate(curve, 0, dip, rel.tol = 1e-10)$value
  above <- stats::integrate(function(x) x * curve(x), dip, 10, rel.tol = 1e-10)$value /
    stats::integrate(curve, dip, 10, rel.tol = 1e-10)$value
  expect_equal(unname(f[c("expectancy_lower", "expectancy_upper")]), c(below, above), tolerance = 1e-7)
  first <- min(f[["optimum"]], f[["optimum2"]])
  rises <- unname(sort(f[c("inflection_rise", "inflection2_rise")]))
  expect_equal(rises, c(steepest(-3, 2, 7, 0, first, 1, s = 5),
                       steepest(-3, 2, 7, dip, max(f[["optimum"]], f[["optimum2"]]), 1, s = 5)),
               tolerance = 1e-7)
  # On a fit: the names I to VII beside the numbers, and each column's total.
  table <- summary(fit_glm)
  expect_identical(table$name, c("I", "II", "III", "IV", "V")[table$model])
  expect_identical(table$abundance, unname(colSums(y_glm)))
  expect_output(print(fit_glm), "1 \\(I\\) 2 \\(II\\)")
})

test_that("residuals, deviance and plots need the table, and say so; Pearson residuals at 0 and 1", {
  x <- seq(0, 1, length.out = 30)
  y <- cbind(everywhere = 1, spread = rep(0:1, 15))
  fit <- fit_responses(y, x, models = 1:2, keep_table = TRUE)
  pearson <- residuals(fit, "pearson", model = 1)
  # The curve is 1 where the species is everywhere: nothing is left.
  expect_identical(unname(pearson[, "everywhere"]), rep(0, 30))
  expect_equal(unname(pearson[, "spread"]), (y[, 2] - 0.5) / 0.5)
  lean <- fit_responses(y, x, models = 1:2)
  expect_null(lean$y)
  expect_identical(fitted(lean), fitted(fit))
  for (call in alist(residuals(lean), deviance(lean), plot(lean))) {
    expect_error(eval(call), "keeps no table, which .* needs: fit with `keep_table = TRUE`")
  }
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  on.exit({ grDevices::dev.off(); unlink(file) })
  expect_error(plot(fit, species = integer(0)), "`species` selects no species")
  expect_silent(plot(fit, points = "rug"))
  expect_silent(plot(fit, points = "jitter"))
})

test_that("plot() draws the commonest species, in colours apart, named by the positions", {
  nsp <- 8
  x <- seq(0, 10, length.out = 40)
  set.seed(2)
  y <- sapply(seq_len(nsp), function(j) stats::rbinom(40, 1, (j + 1) / 12))
  colnames(y) <- paste0("s", seq_len(nsp))
  fit <- fit_responses(y, x, models = 1:2, min_occurrences = 1, keep_table = TRUE)
  expect_identical(asNamespace("sedge")$commonest(fit, 6L), utils::head(order(-colSums(y)), 6L))
  # Every two of the seven models' colours at least 40 apart in CIELAB.
  colours <- asNamespace("sedge")$model_colours
  lab <- grDevices::convertColor(t(grDevices::col2rgb(colours)) / 255, from = "sRGB", to = "Lab")
  expect_gt(min(stats::dist(lab)), 40)
  expect_identical(fit$gradient_name, "x")
})

test_that("hof_response() refuses a model 7 row, whose f it cannot evaluate", {
  row <- c(a = -3, b = 2, c = 7, d = 5, f = 1.5)
  expect_error(hof_response(1:3, 5, row), "`par` has f, the second hump's slope of the bimodal model 7")
  expect_identical(hof_response(1:3, 5, replace(row, "f", NA)), hof_response(1:3, 5, row[1:4]))
})
