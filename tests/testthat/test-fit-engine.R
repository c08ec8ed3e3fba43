# The compiled fitting engine as fit_responses() reaches it: the fit on -x
# is the fit on x mirrored (and on 3x + 500 the fit on x), any subset of the
# models can be asked for, the coefficients reproduce the log-likelihoods
# through the compiled curves, every build of the likelihood gives the same
# choices and curves, and steps are told from fits at the bound.

test_that("reversing, shifting or stretching the gradient changes no log-likelihood", {
  skip_if_not_installed("vegan")
  data(dune, dune.env, mite, mite.env, package = "vegan", envir = environment())
  cases <- list(
    list(y = (dune > 0) * 1, x = dune.env$A1, family = "binomial"),
    list(y = as.matrix(dune), x = dune.env$A1, family = "poisson"),
    list(y = (mite > 0) * 1, x = mite.env$WatrCont, family = "binomial"))
  for (case in cases) {
    args <- list(case$y, case$x, family = case$family, min_occurrences = 3)
    there <- do.call(fit_responses, args)
    args[[2]] <- -case$x
    back <- do.call(fit_responses, args)
    expect_lt(max(abs(there$loglik - back$loglik) / (1 + abs(there$loglik))), 1e-8)
    expect_identical(there$chosen, back$chosen)
    # Mirrored: the slope of the first factor changes sign for models 2 and 3.
    expect_equal(coef(back)[, "2", "b"], -coef(there)[, "2", "b"], tolerance = 1e-6)
    # Shifted and stretched, the scaled gradient is the same: so are the fits.
    args[[2]] <- 3 * case$x + 500
    moved <- do.call(fit_responses, args)
    expect_lt(max(abs(there$loglik - moved$loglik) / (1 + abs(there$loglik))), 1e-8)
    expect_identical(there$chosen, moved$chosen)
  }
})

test_that("any subset of the models is fitted as within the full set", {
  x <- seq(0, 10, length.out = 60)
  mu <- hof_response(x, 5, c(-12, 2, 6, 0.8))$mu
  set.seed(3)
  y <- cbind(skewed = rbinom(60, 1, mu), flat = rbinom(60, 1, 0.3), step = as.numeric(x > 7))
  all <- fit_responses(y, x, min_occurrences = 1, models = 1:7)
  # Model 6 starts from model 4's fit (which alone finds the step's best),
  # model 7 from model 6's.
  for (models in list(4, c(2, 4), c(1, 2, 4), c(3, 5), c(5, 1), 6, 7, c(1, 7))) {
    some <- fit_responses(y, x, models = models, min_occurrences = 1)
    asked <- as.character(sort(models))
    expect_identical(colnames(some$loglik), asked)
    expect_equal(some$loglik, all$loglik[, asked, drop = FALSE], tolerance = 1e-10)
  }
})

test_that("the coefficients reproduce the log-likelihoods through the compiled curves", {
  skip_if_not_installed("vegan")
  data(mite, mite.env, package = "vegan", envir = environment())
  counts <- as.matrix(mite)[, c("Brachy", "LRUG", "ONOV")]
  hof <- function(m, par, at) {
    vapply(at, function(a) {
      .C("HOF", as.integer(m), as.double(par), as.double(a), mu = double(1), PACKAGE = "sedge")$mu
    }, 0)
  }
  for (family in c("binomial", "poisson")) {
    y <- if (family == "binomial") (counts > 0) * 1 else counts
    x <- mite.env$WatrCont
    fit <- fit_responses(y, x, family = family, models = 1:7)
    for (sp in colnames(y)) for (m in 1:7) {
      p <- coef(fit)[sp, m, ]
      # The bimodal models: two humps of model 5 on the range scaled to
      # [0, 1], the second at t - d.
      t <- (x - min(x)) / (max(x) - min(x))
      mu <- if (m <= 5) hof(m, p[1:4], x)
            else hof(5, p[c("a", "b", "c", "b")], t) +
              hof(5, p[c("a", "b", "c", if (m == 7) "f" else "b")], t - p[["d"]])
      M <- fit$M[[sp]]
      expected <- if (family == "binomial") sum(dbinom(y[, sp], M, mu, log = TRUE))
                  else sum(dpois(y[, sp], M * mu, log = TRUE))
      expect_equal(fit$loglik[sp, as.character(m)], expected, tolerance = 1e-10)
    }
  }
})

test_that("the steepness limit is a number above 0, at most 1e6, or Inf", {
  x <- seq(0, 1, length.out = 10)
  y <- cbind(a = rep(0:1, 5))
  for (bad in list(0, -1, NA, "100", c(1, 2), 2e6)) {
    expect_error(fit_responses(y, x, min_occurrences = 1, lim = bad), "`lim` must be")
  }
})

test_that("the gaussian family is least squares with the variance estimated", {
  x <- seq(0, 10, length.out = 40)
  set.seed(8)
  y <- cbind(hump = 5 * hof_response(x, 4, c(-8, 1.6, 8, 1.6))$mu + rnorm(40, 0, 0.2) + 1,
             flat = rnorm(40, 3, 0.5))
  fit <- fit_responses(y, x, family = "gaussian", min_occurrences = 1, keep_table = TRUE)
  for (sp in colnames(y)) {
    M <- max(y[, sp])
    expect_identical(fit$M[[sp]], M)
    for (m in 1:5) {
      mean <- M * hof_response(x, m, coef(fit)[sp, m, ])$mu
      rss <- sum((y[, sp] - mean)^2)
      expect_equal(fit$loglik[sp, m], sum(dnorm(y[, sp], mean, sqrt(rss / 40), log = TRUE)),
                   tolerance = 1e-10)
      expect_equal(deviance(fit, species = sp, model = m)[[1]], rss, tolerance = 1e-10)
    }
  }
  # Model 1 is the mean; the variance counts as a parameter in AIC.
  expect_equal(fit$M[["flat"]] * hof_response(0, 1, coef(fit)["flat", 1, ])$mu, mean(y[, "flat"]),
               tolerance = 1e-10)
  expect_equal(fit$AIC["flat", "1"], -2 * fit$loglik["flat", "1"] + 2 * 2)
  expect_identical(fit$chosen[["hump"]] %in% 4:5, TRUE)
  # On a resample each site counts as often as it was drawn, in the sum of
  # squares and in the normal density's constant alike.
  set.seed(5)
  boot <- fit_responses(y, x, family = "gaussian", models = 1:2, bootstrap = 2)
  ns <- asNamespace("sedge")
  set.seed(5)
  draws <- lapply(ns$species_streams(2), ns$bootstrap_weights, nsite = 40, bootstrap = 2)
  for (j in 1:2) for (b in 1:2) {
    w <- draws[[j]][, b]
    mean <- boot$M[[j]] * hof_response(x, 2, boot$resamples$coefficients[j, "2", , b])$mu
    sd <- sqrt(sum(w * (y[, j] - mean)^2) / 40)
    expect_equal(boot$resamples$loglik[j, "2", b], sum(w * dnorm(y[, j], mean, sd, log = TRUE)),
                 tolerance = 1e-10)
  }
  expect_error(fit_responses(y - 2, x, family = "gaussian"), "`comm` must not contain negative")
})

test_that("a bootstrap larger than the memory free is refused before any work", {
  x <- seq(0, 1, length.out = 30)
  y <- cbind(a = rep(0:1, 15), b = rep(c(0, 0, 1), 10))
  expect_error(fit_responses(y, x, bootstrap = 1e8), "`bootstrap` of 100000000 resamples keeps about")
})

test_that("the plain build chooses the same models and curves, one form for one curve", {
  skip_if_not_installed("vegan")
  data(mite, mite.env, package = "vegan", envir = environment())
  y <- (mite > 0) * 1
  here <- fit_responses(y, mite.env$WatrCont)
  expect_true(here$build %in% c("plain", "avx2", "avx512"))
  # The same fits in a process whose engine runs the plain build.
  saved <- tempfile(fileext = ".rds")
  on.exit(unlink(saved))
  code <- sprintf(paste0('data(mite, mite.env, package = "vegan"); ',
                         'saveRDS(sedge::fit_responses((mite > 0) * 1, mite.env$WatrCont), "%s")'),
                  saved)
  status <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", "-e", shQuote(code)),
                    env = "SEDGE_FIT_BUILD=plain", stdout = FALSE, stderr = FALSE)
  expect_identical(status, 0L)
  plain <- readRDS(saved)
  expect_identical(plain$build, "plain")
  expect_identical(plain$chosen, here$chosen)
  expect_lt(max(abs(plain$loglik - here$loglik) / (1 + abs(here$loglik))), 1e-10)
  x <- mite.env$WatrCont
  for (m in 1:5) {
    for (sp in colnames(y)) {
      curve <- function(fit) hof_response(x, m, fit$coefficients[sp, m, 1:4])$mu
      expect_lt(max(abs(curve(plain) - curve(here)) / (1 + curve(here))), 1e-6)
    }
  }
  # Of the two factors of models 4 and 5, which may trade places, the form
  # with b + d >= 0, whichever step and build found the fit.
  for (fit in list(here, plain)) {
    co <- fit$coefficients
    expect_true(all(co[, c("4", "5"), "b"] + co[, c("4", "5"), "d"] >= 0))
  }
})

test_that("steps are told from curves held at the steepness limit, in the result, in print and in how the searches ended", {
  # A separated species is a step at any limit; a sigmoid of slope 6 on the
  # gradient scaled to [0, 1], successes at their expectation, is held only
  # by a limit below 6 (glm() finds the slope without one).
  x <- seq(0, 1, length.out = 30)
  gentle <- round(40 * stats::plogis(6 * (x - 0.5)))
  y <- cbind(step = 40 * (x > 0.7), gentle = gentle)
  slope <- unname(stats::coef(stats::glm(cbind(gentle, 40 - gentle) ~ x, family = stats::binomial))[2])
  wide <- fit_responses(y, x, M = 40, models = 1:2)
  expect_equal(-wide$coefficients["gentle", "2", "b"], slope, tolerance = 1e-6)
  expect_identical(wide$step[, "2"], c(step = TRUE, gentle = FALSE))
  expect_identical(wide$at_bound[, "2"], c(step = TRUE, gentle = FALSE))
  narrow <- fit_responses(y, x, M = 40, models = 1:2, lim = 5)
  expect_identical(narrow$step[, "2"], c(step = TRUE, gentle = FALSE))
  expect_identical(narrow$at_bound[, "2"], c(step = TRUE, gentle = TRUE))
  expect_identical(narrow$at_limit, narrow$step | narrow$at_bound)
  expect_equal(abs(narrow$coefficients["gentle", "2", "b"]), 5)
  printed <- gsub("\\s+", " ", paste(utils::capture.output(print(narrow)), collapse = " "))
  expect_match(printed, "is a step \\(the data are separated[^)]*\\): step( |$)")
  expect_match(printed, "held at the steepness limit lim = 5: gentle$")
  # Without a limit nothing is at a bound, and the step is still a step.
  free <- fit_responses(y, x, M = 40, models = 1:2, lim = Inf)
  expect_false(any(free$at_bound))
  expect_true(free$step["step", "2"])
  # Fits at the bound kept out of the choice: the flat curve is all that
  # is left.
  kept_out <- fit_responses(y, x, M = 40, models = 1:2, lim = 5, bound = "exclude")
  expect_identical(kept_out$chosen, c(step = 1L, gentle = 1L))
  expect_identical(kept_out$admissible, !narrow$at_bound)
  expect_identical(narrow$chosen, c(step = 2L, gentle = 2L))
  # The searches end at the bound where one holds the fit, on a step
  # without one, else on the tolerance after some steps; model 1 takes
  # none, fitted in closed form.
  ends <- list(list(wide, c(step = "at the bound", gentle = "converged")),
               list(narrow, c(step = "at the bound", gentle = "at the bound")),
               list(free, c(step = "step", gentle = "converged")))
  for (case in ends) {
    fit <- case[[1L]]
    expect_identical(fit$search_end[, "2"], case[[2L]])
    expect_identical(fit$search_end[, "1"], c(step = "converged", gentle = "converged"))
    expect_identical(fit$search_steps[, "1"], c(step = 0L, gentle = 0L))
    expect_true(all(fit$search_steps[, "2"] > 0L))
    expect_identical(dimnames(fit$search_steps), dimnames(fit$loglik))
  }
})
