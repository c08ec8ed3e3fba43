# Species drawn from known curves along x in [0, 10].
simulated_species <- function(x, par, models, M = 1, seed = 1) {
  set.seed(seed)
  y <- vapply(seq_along(models), function(k) {
    stats::rbinom(length(x), M, hof_response(x, models[k], par[k, ])$mu)
  }, numeric(length(x)))
  colnames(y) <- paste0("m", models)
  y
}

nesting_holds <- function(ll, tolerance = 1e-8) {
  at_least <- function(big, small) all(ll[, big] >= ll[, small] - tolerance * abs(ll[, small]))
  at_least("5", "3") && at_least("5", "4") && at_least("3", "2") && at_least("4", "2") &&
    at_least("2", "1")
}

truth <- rbind(c(0.5, 0, 0, 0), c(5, -1, 0, 0), c(-6, 1.2, 1, 0), c(-7, 1, 3, 1),
               c(-12, 1.6, 2, 0.6))
x_truth <- seq(0, 10, length.out = 200)
y_truth <- simulated_species(x_truth, truth, 1:5, M = 10, seed = 2)
fit_truth <- fit_responses(y_truth, x_truth, M = 10, criterion = "BIC", keep_table = TRUE)

test_that("known curves are recovered: the model and the optimum", {
  expect_identical(unname(fit_truth$chosen), 1:5)
  peak <- function(m) {
    stats::optimize(function(at) hof_response(at, m, truth[m, ])$mu, c(0, 10), maximum = TRUE)$maximum
  }
  # Model 3 falls from a plateau at the start of the gradient.
  true_optimum <- c(NA, 10, NA, peak(4), peak(5))
  expect_equal(summary(fit_truth)$optimum[-3], true_optimum[-3], tolerance = 0.05)
  expect_identical(summary(fit_truth)$optimum_from[3], 0)
  expect_true(is.na(summary(fit_truth)$lower1[1]))
  # Model 4's curve is symmetric: its limits lie evenly about the optimum.
  s <- summary(fit_truth)[4, ]
  expect_equal(s$optimum - s$lower1, s$upper1 - s$optimum, tolerance = 1e-6)
  expect_lt(s$lower2, s$lower1)
})

test_that("coef() reproduces the log-likelihood through the compiled curves", {
  ns <- asNamespace("sedge")
  co <- coef(fit_truth)
  for (sp in c("m3", "m5")) for (m in 1:5) {
    mu <- vapply(x_truth, function(at) native_hof(m, co[sp, m, ], at), 0)
    expect_equal(fit_truth$loglik[sp, m], sum(dbinom(y_truth[, sp], 10, mu, log = TRUE)),
                 tolerance = 1e-13)
  }
  expect_identical(co[, "4", "d"], co[, "4", "b"])
  expect_true(nesting_holds(fit_truth$loglik))
  expect_equal(unname(fit_truth$npar), c(1L, 2L, 3L, 3L, 4L))
})

test_that("the nesting holds on real tables, presence-absence and counts", {
  skip_if_not_installed("vegan")
  data("dune", "dune.env", package = "vegan", envir = environment())
  data("mite", "mite.env", package = "vegan", envir = environment())
  dune_fit <- fit_responses(dune > 0, as.numeric(dune.env$A1), min_occurrences = 3)
  expect_true(nesting_holds(dune_fit$loglik))
  expect_identical(rownames(dune_fit$loglik), names(dune_fit$chosen))
  counts <- mite[, 1:12]
  mite_fit <- fit_responses(counts, mite.env$WatrCont, family = "poisson")
  expect_true(nesting_holds(mite_fit$loglik))
  expect_identical(mite_fit$M, apply(as.matrix(counts) * 1, 2, max))
  expect_true(all(is.finite(mite_fit$loglik)))
})

test_that("steps, species everywhere and species at one site are fitted, and said so", {
  x <- seq(0, 1, length.out = 30)
  y <- cbind(step = as.numeric(x > 0.7), everywhere = 1, once = as.numeric(seq_along(x) == 12),
             spread = c(rep(0:1, 15)))
  fit <- fit_responses(y, x, min_occurrences = 1, lim = Inf)
  expect_true(all(is.finite(fit$loglik)))
  expect_true(nesting_holds(fit$loglik))
  expect_true(all(fit$at_limit["step", c("2", "3", "4", "5")]))
  expect_true(fit$at_limit["everywhere", "1"])
  # The step and the species present everywhere come as close to a
  # likelihood of 1 as the curves allow.
  expect_gt(fit$loglik["step", "2"], -1e-6)
  expect_identical(fit$loglik["everywhere", "1"], 0)
  expect_equal(summary(fit)["step", "optimum"], 1)
  expect_output(print(fit), "is a step \\(the data are separated")
  few <- fit_responses(y, x)
  expect_identical(names(few$not_fitted), "once")
})

test_that("a plateau that ends a few sites before the end of a long gradient is reached", {
  # Three empty sites out of 1000 make a step that sites pooled along the
  # gradient do not show; the supremum is the plateau at the share of the
  # sites before them.
  set.seed(4)
  x <- seq(0, 10, length.out = 1000)
  y <- cbind(high = c(stats::rbinom(997, 1, 0.55), 0, 0, 0))
  fit <- fit_responses(y, x, models = 1:3, lim = Inf)
  plateau <- sum(stats::dbinom(y[1:997], 1, mean(y[1:997]), log = TRUE))
  expect_equal(fit$loglik[, "3"], plateau, tolerance = 1e-10)
})

test_that("a weak plateau is found whichever way it runs on pooled sites", {
  # A noisy species of 1000 sites (728 presences): on sites pooled along the
  # gradient its best plateau falls, on all sites a rising one is higher;
  # Nelder-Mead from a flat start reaches -584.800517 there.
  set.seed(1)
  x <- sort(stats::runif(1000, 0, 10))
  presences <- paste0(
    "1100111110111001001111001101100111111110100111001100101111111111011110111111111011111011110101101101",
    "1010111111110011011000100110111110110101111111101010010111111101000011110010101101100010111111111111",
    "1101101011110111111110100011111111101111011101111010111110111011001111110000011010001111101111101001",
    "1111101111110111111111111101110111101000011101101011111110111100101101111011110101100011101111111110",
    "0111101111111111101101110110110111001111111011111111011111101111111101101011110011101110011111010111",
    "1111011101110110111110100010111111111111111111110011011110110001101101111011111111011111111110111110",
    "1111111111101111101111111101111101110011101111101011100111110111011011111011111010011111101100111111",
    "1111111011101100101110110111110111100110111110101110110101100101111110110001011011011101010111111110",
    "1101001010010111011110101001111110110111111110111110001111101111110011101111010101011110110110101001",
    "1111100111011101110101111111110100001110001111101101011011111001011011111111111110101001111001111101"
)
  y <- cbind(weak = as.numeric(strsplit(presences, "")[[1]]))
  fit <- fit_responses(y, x, models = 1:3)
  expect_gte(fit$loglik[, "3"], -584.800517)
  expect_lt(coef(fit)["weak", "3", "b"], 0)
})

test_that("the checks read every species of a table of many sites", {
  # On 400000 sites the table is read two species at a time between checks
  # for an interrupt: the last species is alone in its block of columns.
  nsite <- 400000
  x <- seq(0, 10, length.out = nsite)
  y <- matrix(0, nsite, 5, dimnames = list(NULL, paste0("s", 1:5)))
  y[seq(1, nsite, by = 7), c(1, 3, 5)] <- 1
  y[1:3, "s2"] <- 1
  y[c(10, 20, 30, 40), "s4"] <- 1
  fit <- fit_responses(y, x, models = 1)
  expect_identical(fit$not_fitted, c(s2 = 3, s4 = 4))
  expect_identical(names(fit$chosen), c("s1", "s3", "s5"))
  counts <- y * rep(1:5, each = nsite)
  counts[8, "s5"] <- 9
  expect_identical(fit_responses(counts, x, models = 1, family = "poisson")$M,
                   c(s1 = 1, s3 = 3, s5 = 9))
  expect_error(fit_responses(counts, x, models = 1, M = 5), "`comm` has entries above `M` \\(s5\\)")
  counts[8, "s5"] <- 8.5
  expect_error(fit_responses(counts, x, models = 1, family = "poisson"),
               "`comm` must hold whole numbers for the poisson family")
})

test_that("invalid data and settings are refused naming the argument", {
  x <- seq(0, 1, length.out = 10)
  y <- cbind(a = rep(0:1, 5), b = rep(c(0, 2), 5))
  expect_error(fit_responses(y + 0.5, x, family = "poisson"),
               "`comm` must hold whole numbers for the poisson family")
  expect_error(fit_responses(y, x, select = "bootstrap"), "`select` is \"bootstrap\", which needs")
  expect_error(fit_responses(y, x), "`comm` has entries above `M` \\(b\\)")
  expect_error(fit_responses(y, x, M = c(1, 0)), "`M` must be positive")
  expect_error(fit_responses(y, rep(1, 10), M = 2), "`x` must take at least two")
  expect_error(fit_responses(y, x[-1], M = 2), "`x` has 9 scores")
  expect_error(fit_responses(y, x * 1e-310, M = 2), "`x` must span from 2\\^-1000")
  expect_error(fit_responses(y, c(-1e308, x[-c(1, 10)], 1e308), M = 2), "`x` must span")
  expect_warning(fit_responses(y, x + 1e8, M = 2), "`x` lies 1e\\+08 times its range from 0")
  expect_error(fit_responses(y, x, M = 2, models = 8), "`models` must be whole numbers from 1 to 7")
  expect_error(fit_responses(y, x, M = 2, family = "normal"),
               "`family` must be one of \"binomial\", \"poisson\", \"gaussian\"")
  expect_error(fit_responses(y, x, M = 2, criterion = c("AIC", "BIC")), "`criterion` must be one of")
  expect_error(fit_responses(y, x, M = 2, min_occurrences = 0), "`min_occurrences` must be")
  expect_error(fit_responses(y, x, M = 2, bootstrap = -1), "`bootstrap` must be")
  expect_error(fit_responses(y, x, M = 2, min_occurrences = 6), "`comm` has no species")
  fit <- fit_responses(y, x, M = 2, min_occurrences = 1, models = c(2, 5))
  expect_identical(colnames(fit$loglik), c("2", "5"))
  expect_error(predict(fit, 1, species = "z"), "`species` must name or number fitted species")
  expect_error(predict(fit, 1, type = "value"), "`type` must be one of \"response\", \"slope\"")
  expect_identical(predict(fit, 1, type = "s"), predict(fit, 1, type = "slope"))
  expect_error(logLik(fit, model = 3), "`model` must be fitted models \\(2, 5\\)")
})

test_that("predict() and plot() follow the chosen curves", {
  p <- predict(fit_truth, c(2, 5, 8), species = c("m4", "m5"), model = 4)
  expect_identical(dim(p), c(3L, 2L))
  expect_equal(unname(p[, "m4"]), 10 * hof_response(c(2, 5, 8), 4, coef(fit_truth)["m4", "4", ])$mu)
  slope <- predict(fit_truth, c(2, 8), type = "slope", species = "m4", model = 4)
  step <- (predict(fit_truth, c(2, 8) + 1e-6, species = "m4", model = 4) -
             predict(fit_truth, c(2, 8) - 1e-6, species = "m4", model = 4)) / 2e-6
  expect_equal(slope, step, tolerance = 1e-6, ignore_attr = TRUE)
  expect_identical(unname(sign(slope[, 1])), c(1, -1))
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  on.exit({ grDevices::dev.off(); unlink(file) })
  expect_invisible(plot(fit_truth, species = 4:5, main = c("four", "five"), col = "blue",
                        pch = 16, xlab = "x", ylab = "y", lwd = 1, curve_col = "black"))
})

test_that("fits and bootstrap choices are the same under every future plan and chunking", {
  # Under valgrind the fits part in their last bits from those of the
  # workers, which run outside it (even with the plain build of the
  # likelihood in both: the C library's exp() and log() round otherwise
  # under valgrind's emulation).
  skip_if(Sys.getenv("SEDGE_TEST_VALGRIND") == "true", "the workers run outside valgrind")
  skip_if_not_installed("future")
  x <- x_truth[seq(1, 200, by = 5)]
  y <- y_truth[seq(1, 200, by = 5), ]
  fits <- lapply(c("sequential", "multisession"), function(strategy) {
    old <- if (strategy == "multisession") future::plan("multisession", workers = 2L)
           else future::plan("sequential")
    on.exit(future::plan(old))
    set.seed(3)
    list(fit = fit_responses(y, x, M = 10, bootstrap = 2, chunk_size = 2),
         chunks = c(sedge:::chunk_count(5, 2), sedge:::chunk_count(1, 2), sedge:::chunk_count(3, 50)))
  })
  # Under two workers the chunks come in pairs, as far as the species go.
  expect_identical(lapply(fits, `[[`, "chunks"), list(c(3, 1, 1), c(4, 1, 2)))
  fits <- lapply(fits, `[[`, "fit")
  expect_identical(fits[[1]], fits[[2]])
  # Chunks of two take species 1, 4; 2, 5; 3: the species come back in order.
  set.seed(3)
  expect_identical(fit_responses(y, x, M = 10, bootstrap = 2), fits[[1]])
  # Every model refitted on each resample, species by species.
  expect_identical(dim(fits[[1]]$resamples$coefficients), c(5L, 5L, 5L, 2L))
  expect_identical(dim(fits[[1]]$bootstrap), c(5L, 5L))
  expect_equal(unname(rowSums(fits[[1]]$bootstrap)), rep(1, 5))
})

test_that("a fit copies no table it can share, at most one it must name, and keeps none unasked", {
  skip_on_cran()
  # In an R process of its own, whose heap starts small and grows only as
  # far as it must (R_VSIZE, R_GC_MEM_GROW=0), gc()'s "max used" is the
  # most the fit held at once, and the garbage that R collects when the heap
  # is full adds little to it. The table is built column by column, so that
  # the heap holds about one table when the fit starts.
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(
    "library(sedge)",
    "set.seed(1)",
    "nsite <- 4000",
    "x <- seq(0, 10, length.out = nsite)",
    "sites <- if (commandArgs(TRUE)[1] == 'named') paste0('s', seq_len(nsite))",
    "y <- matrix(0, nsite, 800, dimnames = list(sites, paste0('sp', 1:800)))",
    "for (j in 1:800) y[, j] <- stats::rbinom(nsite, 1, 0.3)",
    "invisible(fit_responses(y[, 1:2], x, models = 1))",
    "invisible(gc())",
    "start <- gc(reset = TRUE)[2, 1]",
    "fit <- fit_responses(y, x, models = 1, keep_table = commandArgs(TRUE)[2] == 'keep')",
    "end <- gc()",
    "cat((end[2, 5] - start) / length(y), (end[2, 1] - start) / length(y))"), script)
  # The most the fit held at once and what its result holds, in tables
  # beyond the caller's.
  memory <- function(names, keep = "drop") {
    out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script, names, keep),
                   stdout = TRUE, env = c("R_GC_MEM_GROW=0", "R_VSIZE=4M",
                                          paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))))
    stats::setNames(as.numeric(strsplit(out, " ")[[1]]), c("peak", "kept"))
  }
  # With site names the fit's own table is the caller's, and its tasks
  # hold their chunk's columns (a sixteenth here) each in turn; without,
  # it needs names of its own, one copy. The result keeps that copy only
  # when asked.
  named <- memory("named")
  none <- memory("none")
  kept <- memory("none", "keep")
  expect_lt(named[["peak"]], 0.3)
  expect_lt(none[["peak"]], 1.3)
  expect_lt(none[["kept"]], 0.05)
  expect_gt(kept[["kept"]], 1)
})

test_that("the bootstrap's guard holds its measured peak, within 1.5 times", {
  skip_on_cran()
  skip_if_not_installed("vegan")
  # In a fresh process whose heap grows only as far as it must (see the
  # test above), the first call, namespaces it loads and all: gc()'s "max
  # used" over it, against the memory the guard asks for. (With fewer
  # resamples the peak moves in steps of the heap's growth, which the
  # guard's allowance for R's own memory covers.)
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(
    "library(sedge)",
    "data(mite, mite.env, package = 'vegan')",
    "args <- commandArgs(TRUE)",
    "models <- seq_len(as.integer(args[2]))",
    "pa <- (mite[, c('LRUG', 'Brachy')] > 0) * 1",
    "start <- gc(reset = TRUE)",
    "fit <- suppressWarnings(fit_responses(pa, mite.env$WatrCont, models = models,",
    "                                      bootstrap = as.integer(args[1])))",
    "cat((sum(gc()[, 6]) - sum(start[, 2])) * 2^20)"), script)
  peak <- function(bootstrap, models) {
    out <- system2(file.path(R.home("bin"), "Rscript"),
                   c("--vanilla", script, bootstrap, models), stdout = TRUE,
                   env = c("R_GC_MEM_GROW=0", "R_VSIZE=4M",
                           paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))))
    as.numeric(out)
  }
  for (case in list(c(bootstrap = 10000, models = 5), c(bootstrap = 2000, models = 7))) {
    used <- peak(case[["bootstrap"]], case[["models"]])
    guard <- asNamespace("sedge")$bootstrap_memory(case[["bootstrap"]], 2, seq_len(case[["models"]]),
                                                   70)
    expect_gte(guard / used, 1)
    expect_lte(guard / used, 1.5)
  }
})

test_that("select = \"bootstrap\" replaces the criterion's choice by each rule", {
  # Weak humps on 40 sites: the resamples of some species prefer a simpler
  # model than the criterion's (s1: 3, most resamples 1), of others a more
  # complex one (s21: 4, most resamples 5).
  x <- seq(0, 10, length.out = 40)
  set.seed(11)
  y <- sapply(1:21, function(i) stats::rbinom(40, 1, hof_response(x, 4, c(-4, 0.8, 4, 0.8))$mu))
  colnames(y) <- paste0("s", 1:21)
  # The default rule is "simpler".
  fits <- lapply(list(NULL, "always", "weight"), function(rule) {
    set.seed(2)
    args <- list(y, x, bootstrap = 30, select = "bootstrap", min_occurrences = 3)
    do.call(fit_responses, c(args, if (!is.null(rule)) list(bootstrap_rule = rule)))
  })
  names(fits) <- c("simpler", "always", "weight")
  fit <- fits$simpler
  nsp <- length(fit$chosen)
  # Each resample chooses by AICc, -2 ll + 2k + 2k(k+1)/(n-k-1), among its
  # admissible fits; the weights are its Akaike weights among them.
  k <- c(1, 2, 3, 3, 4)
  aicc <- function(ll) -2 * ll + rep(2 * k + 2 * k * (k + 1) / (40 - k - 1), each = nrow(ll))
  counts <- weights <- matrix(0, nsp, 5)
  for (b in 1:30) {
    ic <- aicc(fit$resamples$loglik[, , b])
    ic[!fit$resamples$admissible[, , b]] <- Inf
    pick <- cbind(1:nsp, apply(ic, 1, which.min))
    counts[pick] <- counts[pick] + 1
    w <- exp(-(ic - apply(ic, 1, min)) / 2)
    weights <- weights + w / rowSums(w)
  }
  expect_equal(unname(fit$bootstrap), counts / 30)
  expect_equal(unname(fit$resample_weights), unname(weights) / 30, tolerance = 1e-12)
  ic <- aicc(fit$loglik)
  ic[!fit$admissible] <- Inf
  own <- unname(apply(ic, 1, which.min))
  expect_identical(unname(fit$chosen_by_criterion), own)
  # The best supported admissible model (the simplest of several) replaces
  # the criterion's where it is better supported, and but for "always" only
  # where it is simpler.
  for (rule in names(fits)) {
    support <- if (rule == "weight") weights else counts
    expected <- vapply(1:nsp, function(j) {
      s <- ifelse(fit$admissible[j, ], support[j, ], -Inf)
      best <- which.max(s)
      if (s[best] > s[own[j]] && (rule == "always" || best < own[j])) best else own[j]
    }, 1L)
    expect_identical(unname(fits[[rule]]$chosen), expected, info = rule)
    expect_identical(fits[[rule]]$switched, names(fit$chosen)[expected != own], info = rule)
  }
  expect_identical(c(fits$simpler$chosen[["s21"]], fits$always$chosen[["s21"]]), c(4L, 5L))
  expect_identical(c(fits$simpler$chosen[["s1"]], fits$always$chosen[["s1"]]), c(1L, 1L))
  s <- summary(fits$always)
  expect_identical(s$switched, names(fit$chosen) %in% fits$always$switched)
  expect_identical(s$bootstrap, counts[cbind(1:nsp, fits$always$chosen)] / 30)
  expect_output(print(fits$always), "Chosen most often over the resamples, not by AICc: .*s21 \\(5, not 4\\)")
  expect_output(print(fit), "and simpler, not by AICc: s1 \\(1, not 3\\)")
  # Each resample's fits give its log-likelihoods: the sites drawn from each
  # species' own stream, species by species from the caller's seed.
  ns <- asNamespace("sedge")
  set.seed(2)
  draws <- lapply(ns$species_streams(nsp), ns$bootstrap_weights, nsite = 40, bootstrap = 30)
  fitted_species <- names(fit$chosen)
  for (j in c(1, nsp)) for (b in c(1, 30)) for (m in c(2, 5)) {
    mu <- hof_response(x, m, fit$resamples$coefficients[j, m, , b])$mu
    ll <- sum(draws[[j]][, b] * stats::dbinom(y[, fitted_species[j]], 1, mu, log = TRUE))
    expect_equal(fit$resamples$loglik[j, m, b], ll, tolerance = 1e-12)
  }
  # Percentile intervals of the optimum and the limits over the resamples'
  # fits of each species' chosen model, by R's quantile(), over the
  # resamples where they are defined.
  s <- summary(fit)
  for (sp in fitted_species[1:4]) {
    m <- as.character(fit$chosen[[sp]])
    f <- curve_features(as.integer(m), t(fit$resamples$coefficients[sp, m, , ]), 0, 10, x)
    for (name in c("optimum", "lower1", "upper1", "lower2", "upper2")) {
      defined <- sum(!is.na(f[[name]]))
      expected <- if (defined >= 30 / 2) stats::quantile(f[[name]], c(0.025, 0.975), na.rm = TRUE)
                  else c(NA_real_, NA_real_)
      expect_equal(unlist(s[sp, paste0(name, c("_lo", "_hi"))]), expected, ignore_attr = TRUE,
                   tolerance = 1e-12, info = paste(sp, name))
    }
  }
})

test_that("decimal cover is fitted by the binomial quasi-likelihood", {
  skip_if_not_installed("vegan")
  data("varespec", "varechem", package = "vegan", envir = environment())
  expect_warning(fit <- fit_responses(varespec, varechem$N, M = 100, models = 1:4),
                 class = "sedge_fit_quasi")
  expect_identical(length(fit$chosen) + length(fit$not_fitted), ncol(varespec))
  expect_true(fit$quasi)
  printed <- gsub("\\s+", " ", paste(utils::capture.output(print(fit)), collapse = " "))
  expect_match(printed, "quasi-likelihood, so the log-likelihoods and information criteria are relative",
               fixed = TRUE)
  help <- utils::capture.output(tools::Rd2txt(tools::Rd_db("sedge")[["fit_responses.Rd"]]))
  help <- gsub("\\s+", " ", paste(help, collapse = " "))
  expect_match(help, "fitted by the binomial quasi-likelihood")
  expect_match(help, "information criteria built on it are relative")
  # The log-likelihood: y log mu + (M - y) log(1 - mu) with the binomial
  # coefficient through the gamma function.
  sp <- "Cladrang"
  y <- varespec[, sp]
  for (m in 1:4) {
    mu <- hof_response(varechem$N, m, coef(fit)[sp, m, ])$mu
    quasi <- sum(lgamma(101) - lgamma(y + 1) - lgamma(101 - y) + y * log(mu) +
                   (100 - y) * log1p(-mu))
    expect_equal(fit$loglik[sp, m], quasi, tolerance = 1e-12)
  }
  # Model 2 is the quasi-binomial GLM of the proportions.
  g <- suppressWarnings(stats::glm(y / 100 ~ varechem$N, family = stats::quasibinomial,
                                   weights = rep(100, 24), control = list(epsilon = 1e-14)))
  expect_equal(-unname(coef(fit)[sp, "2", 1:2]), unname(coef(g)), tolerance = 1e-5)
  # Resamples are fitted by the same quasi-likelihood, weighted by the
  # times each site was drawn.
  two <- varespec[, c("Cladrang", "Pleuschr")]
  set.seed(6)
  boot <- fit_responses(two, varechem$N, M = 100, models = 1:2, bootstrap = 2)
  ns <- asNamespace("sedge")
  set.seed(6)
  w <- ns$bootstrap_weights(ns$species_streams(2)[[1]], 24, 2)[, 2]
  mu <- hof_response(varechem$N, 2, boot$resamples$coefficients["Cladrang", "2", , 2])$mu
  y <- two$Cladrang
  quasi <- sum(w * (lgamma(101) - lgamma(y + 1) - lgamma(101 - y) + y * log(mu) +
                      (100 - y) * log1p(-mu)))
  expect_equal(boot$resamples$loglik["Cladrang", "2", 2], quasi, tolerance = 1e-12)
  # Whole numbers give the same likelihood either way.
  whole <- round(varespec[, c("Cladrang", "Pleuschr")])
  a <- fit_responses(whole, varechem$N, M = 100, models = 1:2)
  ll <- vapply(1:2, function(m) {
    sum(stats::dbinom(whole$Cladrang, 100, hof_response(varechem$N, m, coef(a)["Cladrang", m, ])$mu,
                      log = TRUE))
  }, 0)
  expect_equal(unname(a$loglik["Cladrang", ]), ll, tolerance = 1e-12)
  expect_false(a$quasi)
})

test_that("positions come from ordinations, data frames and rescale_gradient(); NA sites are left out", {
  skip_if_not_installed("vegan")
  data("dune", "dune.env", package = "vegan", envir = environment())
  pa <- (dune > 0) * 1
  ca <- vegan::cca(dune)
  axis2 <- vegan::scores(ca, display = "sites", choices = 2)[, 1]
  reference <- fit_responses(pa, axis2, models = 1:3)
  from_ordination <- fit_responses(pa, ca, choices = 2, models = 1:3)
  expect_identical(from_ordination$loglik, reference$loglik)
  expect_output(print(from_ordination), "Positions: axis CA2")
  # The positions' name labels the plots: the axis, or the expression.
  expect_identical(from_ordination$gradient_name, "CA2")
  expect_identical(reference$gradient_name, "axis2")
  # One species given as a vector is fitted, named after the argument.
  Poaprat <- pa[, "Poaprat"]
  alone <- fit_responses(Poaprat, axis2, models = 1:3)
  expect_identical(names(alone$chosen), "Poaprat")
  expect_identical(alone$loglik["Poaprat", ], reference$loglik["Poaprat", ])
  frame <- data.frame(A1 = dune.env$A1, row.names = rownames(dune))
  expect_identical(fit_responses(pa, frame, models = 1:2)$loglik,
                   fit_responses(pa, dune.env$A1, models = 1:2)$loglik)
  # (its diagnostics are tested with the rescaling)
  res <- suppressWarnings(rescale_gradient(dune, ca), classes = "sedge_rescale_warning")
  rescaled <- fit_responses(pa, res, models = 1:2)
  expect_identical(rescaled$x, res$scores)
  expect_output(print(rescaled), "Positions: rescaled site scores of rescale_gradient\\(\\)")
  a1 <- dune.env$A1
  a1[c(3, 7)] <- NA
  omitted <- fit_responses(pa, a1, models = 1:2)
  expect_identical(nobs(omitted), 18L)
  expect_identical(names(omitted$na.action), c("3", "7"))
  expect_output(print(omitted), "Sites left out for NA positions: 2 \\(3, 7\\)")
  expect_identical(omitted$loglik, fit_responses(pa[-c(3, 7), ], a1[-c(3, 7)], models = 1:2)$loglik)
  expect_error(fit_responses(pa, a1, na.action = na.fail), "`x` has missing scores")
  expect_error(fit_responses(pa, ca, choices = 1:2), "`choices` must pick one axis")
})

test_that("a species drawn from model 6 is chosen as 6 with its two optima", {
  # Two humps peaking at 3 and 7 (model 4's (c - a) / (2b) = 3, d = 4) on
  # 300 sites.
  set.seed(11)
  x <- seq(0, 10, length.out = 300)
  bimodal <- function(x) {
    h <- function(x) 1 / (1 + exp(-8 + 2 * x)) / (1 + exp(4 - 2 * x))
    h(x) + h(x - 4)
  }
  y <- cbind(two = stats::rbinom(300, 1, bimodal(x)))
  fit <- fit_responses(y, x, models = 1:7)
  expect_identical(fit$chosen[["two"]], 6L)
  f <- summary(fit)["two", ]
  optima <- sort(c(f$optimum, f$optimum2))
  expect_equal(optima, c(3, 7), tolerance = 0.05)
  expect_true(f$pessimum_at > optima[1] && f$pessimum_at < optima[2])
  expect_equal(f$pessimum, min(fitted(fit)[x > optima[1] & x < optima[2], 1]), tolerance = 1e-3)
  # The default fits models 1 to 5 alone; f is model 7's.
  expect_identical(fit_responses(y, x)$models, 1:5)
  expect_true(all(is.na(coef(fit)[, as.character(1:6), "f"])))
  expect_true(all(!is.na(coef(fit)[, "7", "f"])))
})
