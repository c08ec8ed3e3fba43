# Speed of fit_responses() against a straightforward plain-R fit: one
# optim() call per species and model from a single sensible start, with the
# curves written out in R and dbinom() for the likelihood. Both run in this
# one session on the same species; the log-likelihoods are compared too.
#
#   Rscript bench/fit_responses.R [baseline species, default 100]
#   Rscript bench/fit_responses.R bimodal    (models 1:7 against 1:5 only)
#
# Run it against the package as installed (R CMD INSTALL), e.g. with
# R_LIBS pointing at the library it went into.
#
# Runs on a shared 15-core AMD EPYC machine with AVX-512 (R 4.2.2, as
# R CMD INSTALL builds it), species per second, the engine of each version
# against plain optim() in the same run, the ranges of several runs:
#
#                          plain optim()  fit_responses()             4 workers
#   simulated, 1000 x 479    16.5-27.7    725-1312 (33.9-54.9x)       2179-2854
#                            [20.2-31.0   870-1208 (32.2-43.2x)       2255-2871]
#                            [18.4-27.7   733-982 (33.6-38.5x)        1963-2218]
#                            [17.9-27.3   435-661 (22.0-24.9x)         787-843]
#                            [18.9-24.1   168-265 (8.8-13.2x)          367-434]
#   vegan's mite, 70 x 35    116-227      1728-2732 (9.4-14.1x)
#                            [136-217     1855-2508 (10.1-16.2x)]
#                            [114-210     1461-2198 (7.6-14.6x)]
#                            [110-173     908-1254 (6.1-8.3x)]
#                            [176-206     307-361 (1.5-1.7x)]
#
# In brackets the engines of the previous rounds, the first compiled one
# last; the first row is five runs of the same engine. Each approach runs
# a quarter of a second before it is timed: the first calls after the
# other approach run slower. One worker and four take turns, three rounds
# a run: on 4 workers the simulated table fits 1.9-3.2 times faster than
# on one, alike with options(socketOptions = "no-delay") set before
# plan(), where the bound, the slowest of four quarters of the table
# fitted at once on the workers (each worker timing itself, no futures),
# gives 2.2-4.9 times; the bootstrap of 100 on 20 simulated species 2.1-2.5
# times; that bootstrap takes 57 to 77 times one fit (one fit takes
# 0.02 s). Of the 500 and 175 fits compared, 2 and 3 are lower than plain
# optim()'s (which is not bounded: the default lim = 100 bounds the
# slopes) and 217 and 94 higher; bench/fit_quality.R compares the fits
# with a multi-start search within the same bounds.
#
# What bounds it: the engine takes about 0.7 ms per species on the
# simulated table and 0.27 ms on mite, four fifths of it evaluating the
# curves' log-likelihood, score and information (eight sites at a time in
# the AVX-512 build: two exponentials and a logarithm in the loop's own
# vector functions) in the searches, which the quality of the fits needs,
# and the final log-likelihoods with the curve routine's own arithmetic.
# On mite a fifth of the call is the curve features (compiled, about 2 ms)
# and the rest of R's share, the checks and the result's tables, about
# 1.5 ms. On 4 workers what does not divide is about 30 ms a call: the
# checks (5 ms), the main process's 5 ms to start each future, one after
# the other, most of it the future framework's own (so the fourth worker
# begins 20 ms after the first), and 5 ms to collect the last results and
# build the result. The workers' shares take 80-90 ms each on a quiet
# machine, but 100-150 ms, and unlike each other, when its cores are
# busy: the same share runs up to 40% slower on one worker than on another
# in the same call, and the time of one process moves as much from one
# round to the next.

suppressPackageStartupMessages({
  library(sedge)
  library(future)
})
args <- commandArgs(trailingOnly = TRUE)
nbase <- if (length(args) && !is.na(suppressWarnings(as.integer(args[[1]])))) as.integer(args[[1]]) else 100L

# The simulated table, from the file beside this script.
script <- sub("^--file=", "", grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE))
source(file.path(dirname(script), "simulated_table.R"))

# Seconds a run of `expr`, over as many runs as make a second (the clock
# ticks in milliseconds), after a quarter of a second of runs not counted:
# the first calls of either approach after the other run slower, for a
# tenth of a second or more. The value of the last run is kept in `value`.
timed <- function(expr, env = parent.frame()) {
  expr <- substitute(expr)
  for (period in c(0.25, 1)) {
    runs <- 0L
    start <- proc.time()[["elapsed"]]
    repeat {
      value <- eval(expr, env)
      runs <- runs + 1L
      spent <- proc.time()[["elapsed"]] - start
      if (spent >= period) break
    }
  }
  list(seconds = spent / runs, value = value)
}

# The straightforward approach, species by species and model by model.
plain_fit <- function(y, x, M = 1) {
  curve <- function(m, p) {
    first <- 1 / (1 + exp(p[1] + p[2] * x))
    switch(m,
      rep(1 / (1 + exp(p[1])), length(x)),
      first,
      first / (1 + exp(p[3])),
      first / (1 + exp(p[3] - p[2] * x)),
      first / (1 + exp(p[3] - p[4] * x)))
  }
  negll <- function(p, m) -sum(stats::dbinom(y, M, curve(m, p), log = TRUE))
  share <- min(max(mean(y) / M, 1e-3), 1 - 1e-3)
  level <- log((1 - share) / share)
  centre <- sum(y * x) / sum(y)
  steep <- 4 / diff(range(x))
  starts <- list(level, c(level, 0), c(level, 0, 0),
                 c(level - steep * (centre + 1), steep, steep * (centre - 1)),
                 c(level - steep * (centre + 1), steep, steep * (centre - 1), steep))
  vapply(1:5, function(m) {
    method <- if (m == 1L) "BFGS" else "Nelder-Mead"
    -stats::optim(starts[[m]], negll, m = m, method = method)$value
  }, 0)
}

compare <- function(label, y, x, workers_run = FALSE) {
  plan(sequential)
  base_species <- seq_len(min(nbase, ncol(y)))
  run <- timed(t(vapply(base_species, function(j) plain_fit(y[, j], x), numeric(5))))
  t_plain <- run$seconds
  plain <- run$value
  run <- timed(fit_responses(y[, base_species], x))
  t_same <- run$seconds
  same <- run$value
  run <- timed(fit_responses(y, x))
  t_all <- run$seconds
  all <- run$value
  # optim() can stop at a start whose likelihood is 0 (a non-finite value).
  lower <- (same$loglik - plain) / pmax(abs(plain), 1e-300)
  lower <- lower[is.finite(plain)]
  cat(sprintf("\n%s: %d sites x %d species\n", label, nrow(y), ncol(y)))
  cat(sprintf("  plain optim(), %d species:    %7.3f s  %8.1f species/s\n",
              length(base_species), t_plain, length(base_species) / t_plain))
  cat(sprintf("  fit_responses(), same species: %7.3f s  %8.1f species/s  speed-up %.1fx\n",
              t_same, length(base_species) / t_same, t_plain / t_same))
  cat(sprintf("  fit_responses(), all species:  %7.3f s  %8.1f species/s\n",
              t_all, ncol(y) / t_all))
  cat(sprintf("  log-likelihood below plain optim() by more than 1e-8 relative: %d of %d fits",
              sum(lower < -1e-8), length(lower)))
  cat(sprintf(" (plain optim() not finite: %d)", sum(!is.finite(plain))))
  cat(sprintf(" (worst %.2g); above it by more than 1e-8: %d\n", min(lower), sum(lower > 1e-8)))
  cat(sprintf("  fits at the limit of their parameters: %d of %d\n", sum(all$at_limit),
              length(all$at_limit)))
  if (workers_run) {
    # One worker against four, in turns, so that the shared machine's drift
    # from one phase to the next falls on both: workers started as plan()
    # starts them, and started after options(socketOptions = "no-delay"),
    # which makes the main process's sockets send small packets at once.
    for (round in 1:3) {
      for (no_delay in c(FALSE, TRUE)) {
        t_one <- timed(fit_responses(y, x))
        old <- options(socketOptions = if (no_delay) "no-delay")
        plan(multisession, workers = 4)
        options(old)
        invisible(fit_responses(y[, 1:8], x))  # every worker loads the package
        run <- timed(fit_responses(y, x))
        slowest <- max(quarter_seconds(y, x))
        plan(sequential)
        cat(sprintf(paste0("  4 workers%s: %.3f s (%.1f species/s), one %.3f s: speed-up %.2fx; ",
                           "identical: %s; bound %.2fx (the slowest of four quarters, fitted ",
                           "at once on the workers, %.3f s)\n"),
                    if (no_delay) " (no-delay)" else "", run$seconds, ncol(y) / run$seconds,
                    t_one$seconds, t_one$seconds / run$seconds,
                    identical(run$value, t_one$value), t_one$seconds / slowest, slowest))
      }
    }
  }
}

# What the workers' cores give, without the futures: each worker fits a
# quarter of the species with the sequential plan, all four at once, and
# times itself. The slowest quarter bounds the four workers' time.
quarter_seconds <- function(y, x) {
  quarters <- split(seq_len(ncol(y)), seq_len(ncol(y)) %% 4)
  futures <- lapply(quarters, function(q) {
    part <- y[, q, drop = FALSE]
    future({
      future::plan("sequential")
      timed(fit_responses(part, x))$seconds
    }, globals = list(part = part, x = x, timed = timed), packages = "sedge")
  })
  unlist(value(futures))
}

# The bootstrap refits every resample in one call of the engine per species:
# B resamples should cost no more than B fits. Its work is large enough for
# 4 workers to share it without the futures' fixed cost showing.
bootstrap_cost <- function(y, x, B = 100) {
  plan(sequential)
  t_fit <- timed(fit_responses(y, x))$seconds
  # The resamples are drawn from R's random numbers: the same seed for both.
  set.seed(1)
  t_boot <- system.time(one <- fit_responses(y, x, bootstrap = B, chunk_size = 5))[["elapsed"]]
  cat(sprintf("  bootstrap of %d on %d species: %.2f s, %.2f times one fit (%.2f s)\n", B, ncol(y),
              t_boot, t_boot / t_fit, t_fit))
  plan(multisession, workers = 4)
  invisible(fit_responses(y[, 1:8], x, chunk_size = 2))
  set.seed(1)
  t_four <- system.time(four <- fit_responses(y, x, bootstrap = B, chunk_size = 5))[["elapsed"]]
  plan(sequential)
  cat(sprintf("  the same on 4 workers: %.2f s, speed-up %.2fx; identical: %s\n", t_four,
              t_boot / t_four, identical(four, one)))
}

# The bimodal models' cost: models = 1:7 against 1:5, one after the other
# in turns (three rounds), on the same species.
bimodal_cost <- function(label, y, x) {
  plan(sequential)
  for (round in 1:3) {
    five <- timed(fit_responses(y, x, models = 1:5))$seconds
    seven <- timed(fit_responses(y, x, models = 1:7))$seconds
    cat(sprintf("  %s, models 1:7 against 1:5: %.4f s against %.4f s, %.2f times\n", label, seven,
                five, seven / five))
  }
}

core <- grep("^model name", readLines("/proc/cpuinfo", warn = FALSE), value = TRUE)[1]
cat(sprintf("core: %s; R %s\n", sub("^model name\\s*:\\s*", "", core), getRversion()))
sim <- simulated_table(1000, 500)
if ("bimodal" %in% args) {
  bimodal_cost("simulated 1000 x 479", sim$y, sim$x)
  data(mite, mite.env, package = "vegan", envir = environment())
  bimodal_cost("vegan's mite", (as.matrix(mite) > 0) * 1, mite.env$WatrCont)
  quit(save = "no")
}
compare("Simulated presence-absence", sim$y, sim$x, workers_run = TRUE)
bootstrap_cost(sim$y[, 1:20], sim$x)
if (requireNamespace("vegan", quietly = TRUE)) {
  data(mite, mite.env, package = "vegan", envir = environment())
  compare("vegan's mite, presence-absence along water content", (as.matrix(mite) > 0) * 1,
          mite.env$WatrCont)
}
