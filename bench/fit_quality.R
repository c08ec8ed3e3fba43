# How good are the fits of fit_responses()? Its log-likelihoods against
# those of a plain multi-start search with optim(): per species and model,
# L-BFGS-B with the analytic gradient, within the same bounds as the
# engine's (on the gradient scaled to [-1/2, 1/2], slopes at most `lim`
# and intercepts at most `lim` + 40; with lim = Inf, slopes at most 40 over
# the shortest distance between sites, as the engine follows a supremum),
# from a grid of sigmoids and humps over the gradient, from random starts,
# and from the engine's own fit. A fit of the engine's lower than the
# search's best by more than 1e-8 relative is counted and listed (relative
# to a log-likelihood of at least 1: near a perfect fit, whose
# log-likelihood tends to 0, differences of 1e-12 are not relative ones).
#
#   Rscript bench/fit_quality.R [workers, default 4]
#
# Run it against the package as installed (R CMD INSTALL), e.g. with
# R_LIBS pointing at the library it went into. It takes a few minutes on
# 8 workers.

suppressPackageStartupMessages({
  library(sedge)
  library(future)
})
`%||%` <- function(a, b) if (is.null(a)) b else a
args <- commandArgs(trailingOnly = TRUE)
workers <- if (length(args)) as.integer(args[[1]]) else 4L

# Model m's log-likelihood at theta on scaled positions s, and its
# gradient: presence-absence (successes y out of M = 1), or counts y of
# mean M mu (poisson).
loglik_and_gradient <- function(theta, m, s, y, M, family = "binomial") {
  a <- theta[1]
  b <- if (m >= 2) theta[2] else 0
  c <- if (m >= 3) theta[3] else -Inf
  d <- switch(m, 0, 0, 0, b, theta[4])
  eta1 <- a + b * s
  eta2 <- c - d * s
  log_mu <- stats::plogis(-eta1, log.p = TRUE) + stats::plogis(-eta2, log.p = TRUE)
  q1 <- stats::plogis(eta1)
  q2 <- stats::plogis(eta2)
  p1 <- 1 - q1
  one_minus <- q1 + p1 * q2
  if (family == "poisson") {
    ll <- sum(stats::dpois(y, M * exp(log_mu), log = TRUE))
    r <- y - M * exp(log_mu)
  } else {
    ll <- sum(y * log_mu + ifelse(M > y, (M - y) * log(one_minus), 0))
    r <- y - ifelse(M > y, (M - y) * exp(log_mu) / one_minus, 0)
  }
  g1 <- -r * q1
  g2 <- -r * q2
  grad <- switch(m,
    sum(g1),
    c(sum(g1), sum(g1 * s)),
    c(sum(g1), sum(g1 * s), sum(g2)),
    c(sum(g1), sum(g1 * s) - sum(g2 * s), sum(g2)),
    c(sum(g1), sum(g1 * s), sum(g2), -sum(g2 * s)))
  list(ll = ll, grad = grad)
}

# Starts for model m: sigmoids of several slopes centred along the gradient,
# humps of several widths, skewed humps, and `random` random ones.
plain_starts <- function(m, random, slope_bound) {
  if (m == 1L) return(list(0, -3, 3))
  centres <- c(-0.4, -0.2, 0, 0.2, 0.4)
  out <- list()
  if (m <= 3L) {
    for (u in centres) for (k in c(3, 10, 30)) for (sgn in c(-1, 1)) {
      sigmoid <- c(-sgn * k * u, sgn * k)
      out <- c(out, if (m == 2L) list(sigmoid) else list(c(sigmoid, -2), c(sigmoid, 2)))
    }
  } else {
    for (u in centres) for (k in c(5, 20)) for (w in c(0.05, 0.2)) {
      hump <- c(-k * (u + w), k, k * (u - w))
      out <- c(out, if (m == 4L) list(hump) else lapply(c(0.5, 2), function(f) c(hump, k * f)))
    }
  }
  npar <- c(1, 2, 3, 3, 4)[m]
  for (i in seq_len(random)) {
    th <- stats::runif(npar, -10, 10)
    if (npar >= 2) th[2] <- stats::runif(1, -min(50, slope_bound), min(50, slope_bound))
    if (npar == 4) th[4] <- stats::runif(1, -min(50, slope_bound), min(50, slope_bound))
    out <- c(out, list(th))
  }
  out
}

best_plain_fit <- function(m, s, y, M, starts, slope_bound, family = "binomial") {
  npar <- c(1, 2, 3, 3, 4)[m]
  bound <- rep(slope_bound + 40, npar)
  if (npar >= 2) bound[2] <- slope_bound
  if (npar == 4) bound[4] <- slope_bound
  fn <- function(th) {
    v <- loglik_and_gradient(th, m, s, y, M, family)$ll
    if (is.finite(v)) -v else 1e300
  }
  gr <- function(th) {
    g <- -loglik_and_gradient(th, m, s, y, M, family)$grad
    ifelse(is.finite(g), g, 0)
  }
  best <- -Inf
  for (th in starts) {
    th <- pmin(pmax(th, -bound), bound)
    fit <- tryCatch(stats::optim(th, fn, gr, method = "L-BFGS-B", lower = -bound, upper = bound,
                                 control = list(maxit = 500, factr = 10, pgtol = 0)),
                    error = function(e) NULL)
    if (!is.null(fit) && -fit$value > best) best <- -fit$value
  }
  best
}

# The engine's coefficients on the scale of x as a start on the scaled
# gradient s = (x - mid) / range.
scaled_start <- function(coef, m, mid, range) {
  a <- coef[["a"]] + coef[["b"]] * mid
  b <- coef[["b"]] * range
  c <- coef[["c"]] - coef[["d"]] * mid
  d <- coef[["d"]] * range
  switch(m, a, c(a, b), c(a, b, c), c(a, b, c), c(a, b, c, d))
}

check_table <- function(label, y, x, lim, family = "binomial") {
  fit <- fit_responses(y, x, lim = lim, family = family)
  mid <- min(x) / 2 + max(x) / 2
  range <- max(x) - min(x)
  s <- (x - mid) / range
  ux <- sort(unique(s))
  slope_bound <- if (is.finite(lim)) lim else min(max(40 / min(diff(ux)), 100), 1e6)
  species <- rownames(fit$loglik)
  set.seed(1)
  seeds <- sample.int(.Machine$integer.max, length(species))
  plain <- future.apply::future_lapply(seq_along(species), function(j) {
    set.seed(seeds[j])
    yj <- y[, species[j]]
    vapply(1:5, function(m) {
      starts <- c(plain_starts(m, 10, slope_bound),
                  list(scaled_start(fit$coefficients[j, m, ], m, mid, range)))
      best_plain_fit(m, s, yj, fit$M[[j]], starts, slope_bound, family)
    }, 0)
  }, future.seed = NULL)
  plain <- do.call(rbind, plain)
  rel <- (fit$loglik - plain) / pmax(abs(plain), 1)
  lower <- which(rel < -1e-8, arr.ind = TRUE)
  cat(sprintf("%-34s lim %-4s %3d species: below the search by > 1e-8: %3d of %4d (worst %.2g); above it: %4d\n",
              label, format(lim), length(species), nrow(lower), length(rel), min(rel), sum(rel > 1e-8)))
  for (k in seq_len(nrow(lower))) {
    j <- lower[k, 1]
    m <- lower[k, 2]
    cat(sprintf("    %s model %d: engine %.10g, search %.10g\n", species[j], m, fit$loglik[j, m],
                plain[j, m]))
  }
}

# The simulated table, from the file beside this script.
script <- sub("^--file=", "", grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE))
source(file.path(dirname(script), "simulated_table.R"))

plan(multicore, workers = workers)
tables <- list()
data(dune, dune.env, mite, mite.env, package = "vegan", envir = environment())
tables$`vegan's dune along A1` <- list(y = (as.matrix(dune) > 0) * 1, x = dune.env$A1)
tables$`vegan's dune counts along A1` <- list(y = as.matrix(dune), x = dune.env$A1,
                                              family = "poisson")
tables$`vegan's mite along water content` <- list(y = (as.matrix(mite) > 0) * 1, x = mite.env$WatrCont)
if (requireNamespace("ade4", quietly = TRUE)) {
  data(doubs, package = "ade4", envir = environment())
  tables$`ade4's doubs fish along dfs` <- list(y = (as.matrix(doubs$fish[-8, ]) > 0) * 1,
                                              x = doubs$env$dfs[-8])
}
if (requireNamespace("labdsv", quietly = TRUE)) {
  data(bryceveg, brycesite, package = "labdsv", envir = environment())
  tables$`labdsv's bryceveg along elevation` <- list(y = (as.matrix(bryceveg) > 0) * 1,
                                                   x = brycesite$elev)
}
small <- simulate_community(nsite = 300, nsp = 25, seed = 5)
tables$`simulate_community(300, 25, seed 5)` <- list(y = (small$comm > 0) * 1, x = small$x)
tables$`simulated 1000 x 500` <- simulated_table(1000, 500)
for (label in names(tables)) {
  table <- tables[[label]]
  for (lim in c(100, Inf)) check_table(label, table$y, table$x, lim, table$family %||% "binomial")
}
