# The response-fitting engine lives in the package's second compiled
# library, `sedgefit`, which registers four .Call entry points: the fits,
# the curves' features, the table's column summaries and the choice of the
# likelihood's build. They are looked up when the namespace loads, and
# call_fit_engine(), call_curve_features(), column_summaries() and
# call_fit_build() are bound then to functions that call them.

response_npar <- c(`1` = 1L, `2` = 2L, `3` = 3L, `4` = 3L, `5` = 4L, `6` = 4L, `7` = 5L)

# The parameters as the engine reports them, all of them per model: f, the
# second hump's own slope, belongs to model 7 alone.
response_parameters <- c("a", "b", "c", "d", "f")

call_fit_engine <- function(...) stop("the fitting library of sedge is not loaded")
call_curve_features <- call_fit_engine
call_fit_build <- call_fit_engine
# column_summaries(y, x): per column of the double matrix y, its
# occurrences, largest entry, total, total weighted by the positions x and
# whether it holds whole numbers only, in one pass over the table.
column_summaries <- call_fit_engine

bind_fit_engine <- function(ns) {
  bind <- function(name, symbol) {
    entry <- getNativeSymbolInfo(symbol, PACKAGE = "sedgefit")
    assign(name, function(...) .Call(entry, ...), envir = ns)
  }
  bind("call_fit_engine", "sedgefit_fit_table")
  bind("call_curve_features", "sedgefit_curve_features")
  bind("column_summaries", "sedgefit_column_summaries")
  bind("call_fit_build", "sedgefit_likelihood_build")
  use_fit_build(ns)
}

# The likelihood's loop over the sites is built plain and, on x86-64, for
# AVX2 and AVX-512 (with fused multiply-adds), the widest the processor runs
# taken. With the environment variable SEDGE_FIT_BUILD set to "plain" when
# the package loads, every fit runs the plain build, as on processors
# without the vector units. Returns the build's name.
use_fit_build <- function(ns) {
  wanted <- Sys.getenv("SEDGE_FIT_BUILD")
  if (!wanted %in% c("", "plain")) {
    warning(sprintf("SEDGE_FIT_BUILD is \"%s\", not \"plain\" or unset: it is ignored", wanted),
            call. = FALSE)
  }
  ns$call_fit_build(wanted == "plain")
}

# Fits of `models` to every species (column) of y at positions x, and with
# `weight` (sites x samples of site counts), to every sample of the sites:
# fit u is species ((u - 1) %% nsp) + 1 in sample ((u - 1) %/% nsp) + 1.
# `whole`: whether the table holds whole numbers only, as the checks found.
# Returns, per requested model, the coefficients on the scale of x (those
# of models 6 and 7 on the sampled range scaled to [0, 1]; fits x 5, f NA
# but for model 7), the log-likelihoods with the family's full density (its
# constant added here, see density_constant()), whether each fit is a step
# (the likelihood highest at infinite parameters: `step`), at the bound
# `lim` sets (`at_bound`) or either (`bound`), without `weight` how its
# search ended (the steps of its last climb, `search_steps`, and one of
# search_ends, `search_end`), and the name of the likelihood's build that
# ran.
engine_fits <- function(x, y, M, family, models, lim, whole, weight = NULL) {
  out <- call_fit_engine(as.double(x), y, as.double(M),
               match(family, c("binomial", "poisson", "gaussian")) - 1L, as.integer(models),
               as.double(lim), weight)
  units <- ncol(y) * (if (is.null(weight)) 1L else ncol(weight))
  nmodels <- length(response_npar)
  coef <- array(out$coef, c(units, nmodels, length(response_parameters)),
                list(NULL, NULL, response_parameters))
  coef[, -7L, "f"] <- NA
  loglik <- matrix(out$loglik, units, nmodels)
  per_model <- function(values) {
    all <- matrix(values, units, nmodels)
    lapply(models, function(m) all[, m])
  }
  flag <- function(name) per_model(out[[name]] == 1L)
  constant <- as.vector(density_constant(y, M, family, whole, weight))
  fits <- list(par = lapply(models, function(m) coef[, m, ]),
               ll = lapply(models, function(m) loglik[, m] + constant),
               bound = flag("at_limit"), step = flag("step"), at_bound = flag("at_bound"),
               build = out$build)
  # Resamples keep no record of their searches, which would only add to a
  # bootstrap's memory (see bootstrap_memory()).
  if (is.null(weight)) {
    fits$search_steps <- per_model(out$search_steps)
    fits$search_end <- per_model(search_ends[out$search_end])
  }
  fits
}

# How a fit's search ended, by the engine's code (1 to 4): its last climb
# settled on the tolerance; a parameter held at the bound `lim` sets; a
# step followed until the sites tell no more; or the limit on steps
# stopped the climb.
search_ends <- c("converged", "at the bound", "step", "step limit")

# What the family's density adds to the engine's log-likelihood, which
# keeps only the terms that depend on the curve: per species, or per
# species and sample of sites with `weight`. This is the one place where
# the constants come in. The binomial coefficient is written with the
# gamma function, which also takes successes that are not whole numbers
# (the quasi-likelihood of cover and frequencies); for whole numbers each
# value's term is looked up in a table of them. The engine's gaussian
# log-likelihood is -n/2 log of the estimated variance, for n sites (the
# sum of the weights): the normal density adds -n/2 (log(2 pi) + 1).
density_constant <- function(y, M, family, whole, weight) {
  zero <- if (is.null(weight)) numeric(ncol(y)) else matrix(0, ncol(y), ncol(weight))
  if (family == "gaussian") {
    n <- if (is.null(weight)) nrow(y) else rep(colSums(weight), each = ncol(y))
    return(zero - n / 2 * (log(2 * pi) + 1))
  }
  # Presences and absences: every coefficient of one trial is 1.
  if (whole && family == "binomial" && all(M == 1)) return(zero)
  # Species by species, so that no temporary is as large as the table.
  per_site <- function(j) {
    yj <- y[, j]
    if (whole && max(yj) <= length(yj)) {
      values <- 0:max(yj)
      log_factorial <- lgamma(values + 1)
      if (family == "poisson") return(yj * log(M[j]) - log_factorial[yj + 1])
      term <- lgamma(M[j] + 1) - log_factorial - lgamma(M[j] - values + 1)
      return(term[yj + 1])
    }
    if (family == "poisson") yj * log(M[j]) - lgamma(yj + 1)
    else lgamma(M[j] + 1) - lgamma(yj + 1) - lgamma(M[j] - yj + 1)
  }
  species <- seq_len(ncol(y))
  if (is.null(weight)) return(vapply(species, function(j) sum(per_site(j)), 0))
  t(vapply(species, function(j) drop(crossprod(per_site(j), weight)), numeric(ncol(weight))))
}
