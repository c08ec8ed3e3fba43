# How good are the bimodal fits (models 6 and 7) of fit_responses()? Their
# log-likelihoods against a thorough multi-start search outside the package
# under the same bounds (on the gradient scaled to [-1/2, 1/2]: slopes b and
# f at most lim = 100, intercepts at most lim + 40, the shift |d| at most 1,
# and a binomial curve at most 1 on a grid of 1001 points of the range and
# at the sites): many random pairs of humps and the engine's own fit, each
# climbed to its top by L-BFGS-B. Also the fits on x -> 3x + 500 (both
# models) and x -> -x (model 6), which must give the same log-likelihoods.
# With a second library (the package as main builds it), its fits too.
#
#   Rscript bench/fit_quality_bimodal.R [workers, default 4] [old library]
#
# Run it against the package as installed (R CMD INSTALL).

suppressPackageStartupMessages(library(sedge))
`%||%` <- function(a, b) if (is.null(a)) b else a
args <- commandArgs(trailingOnly = TRUE)
workers <- if (length(args)) as.integer(args[[1]]) else 4L
old_lib <- if (length(args) > 1) args[[2]] else NULL
script <- sub("^--file=", "", grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE))
source(file.path(dirname(script), "simulated_table.R"))

# Model m's curve at scaled positions s: two humps, the second at s - d; in
# model 7 it rises with its own slope f from c at its own origin on the
# unit scale t = s + 1/2.
bimodal_mu <- function(th, m, s) {
  a <- th[1]; b <- th[2]; c <- th[3]; d <- th[4]
  f <- if (m == 7) th[5] else b
  c2 <- if (m == 7) c + (b - f) / 2 else c
  u <- s - d
  stats::plogis(-(a + b * s)) * stats::plogis(-(c - b * s)) +
    stats::plogis(-(a + b * u)) * stats::plogis(-(c2 - f * u))
}

grid <- seq(-0.5, 0.5, length.out = 1001)

negll <- function(th, m, s, y) {
  mu <- bimodal_mu(th, m, s)
  if (any(bimodal_mu(th, m, grid) > 1) || any(mu > 1)) return(1e300)
  v <- -sum(stats::dbinom(y, 1, mu, log = TRUE))
  if (is.finite(v)) v else 1e300
}

# Random pairs of humps over the gradient.
random_start <- function(m) {
  centres <- sort(stats::runif(2, -0.5, 0.5))
  w <- stats::runif(1, 0.02, 0.3)
  k <- stats::runif(1, 5, 80)
  th <- c(-k * (centres[1] + w), k, k * (centres[1] - w), centres[2] - centres[1])
  if (m == 7) th <- c(th, k * exp(stats::runif(1, -1.5, 1.5)))
  th
}

# The engine's coefficients on the unit scale as parameters on s = t - 1/2.
engine_start <- function(coef, m) {
  th <- c(coef[["a"]] + coef[["b"]] / 2, coef[["b"]], coef[["c"]] - coef[["b"]] / 2, coef[["d"]])
  if (m == 7) th <- c(th, coef[["f"]])
  th
}

multistart <- function(m, s, y, starts, lim) {
  npar <- if (m == 7) 5 else 4
  bound <- c(lim + 40, lim, lim + 40, 1, lim)[seq_len(npar)]
  best <- -Inf
  for (th in starts) {
    th <- pmin(pmax(th, -bound), bound)
    if (negll(th, m, s, y) >= 1e300) next
    fit <- tryCatch(stats::optim(th, negll, m = m, s = s, y = y, method = "L-BFGS-B",
                                 lower = -bound, upper = bound,
                                 control = list(maxit = 1000, factr = 10)),
                    error = function(e) NULL)
    if (!is.null(fit) && -fit$value > best) best <- -fit$value
  }
  best
}

rel <- function(u, v) (u - v) / pmax(abs(v), 1)

check_table <- function(label, y, x, nstarts, species = seq_len(ncol(y)), lim = 100) {
  y <- y[, species, drop = FALSE]
  fit <- fit_responses(y, x, models = 1:7)
  # The species fitted (those with enough occurrences).
  y <- y[, rownames(fit$loglik), drop = FALSE]
  ll <- fit$loglik[, c("6", "7")]
  shifted <- fit_responses(y, 3 * x + 500, models = 1:7)$loglik[, c("6", "7")]
  mirrored <- fit_responses(y, -x, models = 1:7)$loglik[, "6"]
  s <- (x - (min(x) / 2 + max(x) / 2)) / (max(x) - min(x))
  set.seed(1)
  seeds <- sample.int(.Machine$integer.max, ncol(y))
  best <- do.call(rbind, parallel::mclapply(seq_len(ncol(y)), function(j) {
    set.seed(seeds[j])
    vapply(6:7, function(m) {
      starts <- c(lapply(seq_len(nstarts), function(i) random_start(m)),
                  list(engine_start(fit$coefficients[j, as.character(m), ], m)))
      # Constants of the binomial density are 0 for presence-absence.
      multistart(m, s, y[, j], starts, lim)
    }, 0)
  }, mc.cores = workers))
  short <- rel(ll, best)
  cat(sprintf("%-10s %3d species: engine below the multi-start by > 1e-8: model 6 %d, 7 %d; largest shortfall %.3g (%s)\n",
              label, ncol(y), sum(short[, 1] < -1e-8), sum(short[, 2] < -1e-8), -min(short),
              rownames(ll)[which.min(apply(short, 1, min))]))
  cat(sprintf("%-10s invariance: 3x + 500 model 6 %.2g, model 7 %.2g; -x model 6 %.2g\n", "",
              max(abs(rel(shifted[, 1], ll[, 1]))), max(abs(rel(shifted[, 2], ll[, 2]))),
              max(abs(rel(mirrored, ll[, 1])))))
  list(ll = ll, best = best)
}

tables <- list()
data(dune, dune.env, mite, mite.env, package = "vegan", envir = environment())
tables$dune <- list(y = (as.matrix(dune) > 0) * 1, x = dune.env$A1)
tables$mite <- list(y = (as.matrix(mite) > 0) * 1, x = mite.env$WatrCont)
data(doubs, package = "ade4", envir = environment())
tables$doubs <- list(y = (as.matrix(doubs$fish[-8, ]) > 0) * 1, x = doubs$env$dfs[-8])
data(bryceveg, brycesite, package = "labdsv", envir = environment())
tables$bryceveg <- list(y = (as.matrix(bryceveg) > 0) * 1, x = brycesite$elev)
sim <- simulated_table(1000, 500)
tables$simulated <- list(y = sim$y, x = sim$x, species = 1:40, nstarts = 10)
results <- list()
for (label in names(tables)) {
  t <- tables[[label]]
  results[[label]] <- check_table(label, t$y, t$x, t$nstarts %||% 30,
                                  t$species %||% seq_len(ncol(t$y)))
}
saveRDS(results, "fit_quality_bimodal.rds")
