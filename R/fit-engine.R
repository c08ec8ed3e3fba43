# The response-fitting engine lives in the package's second compiled
# library, `sedgefit`, which registers one .Call entry point. It is looked
# up when the namespace loads, and call_fit_engine() is bound then to a
# function that calls it.

response_npar <- c(`1` = 1L, `2` = 2L, `3` = 3L, `4` = 3L, `5` = 4L, `6` = 4L, `7` = 5L)

# The parameters as the engine reports them, all of them per model: f, the
# second hump's own slope, belongs to model 7 alone.
response_parameters <- c("a", "b", "c", "d", "f")

call_fit_engine <- function(...) stop("the fitting library of sedge is not loaded")

bind_fit_engine <- function(ns) {
  entry <- getNativeSymbolInfo("sedgefit_fit_table", PACKAGE = "sedgefit")
  assign("call_fit_engine", function(...) .Call(entry, ...), envir = ns)
}

# Fits of `models` to every species (column) of y at positions x, and with
# `weight` (sites x samples of site counts), to every sample of the sites:
# fit u is species ((u - 1) %% nsp) + 1 in sample ((u - 1) %/% nsp) + 1.
# Returns, per requested model, the coefficients on the scale of x
# (fits x 5, f NA but for model 7), the log-likelihoods with the family's full density (its
# constant added here) and whether each fit lies at a bound.
engine_fits <- function(x, y, M, family, models, lim, weight = NULL) {
  out <- call_fit_engine(as.double(x), y, as.double(M),
               match(family, c("binomial", "poisson", "gaussian")) - 1L, as.integer(models),
               as.double(lim), weight)
  units <- ncol(y) * (if (is.null(weight)) 1L else ncol(weight))
  nmodels <- length(response_npar)
  coef <- array(out$coef, c(units, nmodels, length(response_parameters)),
                list(NULL, NULL, response_parameters))
  coef[, -7L, "f"] <- NA
  loglik <- matrix(out$loglik, units, nmodels)
  at_limit <- matrix(out$at_limit == 1L, units, nmodels)
  constant <- as.vector(density_constant(y, M, family, weight))
  list(par = lapply(models, function(m) coef[, m, ]),
       ll = lapply(models, function(m) loglik[, m] + constant),
       bound = lapply(models, function(m) at_limit[, m]))
}

# What the family's density adds to the engine's log-likelihood, which
# keeps only the terms that depend on the curve: per species, or per
# species and sample of sites with `weight`. The binomial coefficient is
# written with the gamma function, which also takes successes that are not
# whole numbers (the quasi-likelihood of cover and frequencies).
density_constant <- function(y, M, family, weight) {
  # The engine's gaussian log-likelihood is complete.
  if (family == "gaussian") {
    return(if (is.null(weight)) numeric(ncol(y)) else matrix(0, ncol(y), ncol(weight)))
  }
  # Species by species, so that no temporary is as large as the table.
  per_site <- function(j) {
    yj <- y[, j]
    if (family == "poisson") yj * log(M[j]) - lgamma(yj + 1)
    else lgamma(M[j] + 1) - lgamma(yj + 1) - lgamma(M[j] - yj + 1)
  }
  species <- seq_len(ncol(y))
  if (is.null(weight)) return(vapply(species, function(j) sum(per_site(j)), 0))
  t(vapply(species, function(j) drop(crossprod(per_site(j), weight)), numeric(ncol(weight))))
}
