# The methods of "sedge_responses": print, summary, the model methods on
# R's conventions, and predictions.

#' Results of fitting response curves
#'
#' Methods for the result of [fit_responses()]. `summary()` tabulates what
#' each species' chosen (or a given) model says: optimum, top, pessimum,
#' expectancy, steepest slope and niche limits, with the share of resamples
#' choosing the model and percentile intervals after a bootstrap. `coef()`
#' gives the parameters of every model; `logLik()`, `AIC()`, `BIC()`,
#' `nobs()`, `fitted()`, `residuals()` and `deviance()` follow R's
#' conventions for model fits; `predict()` gives the fitted mean response
#' or its slope; `plot()` draws the curves over the data, or the stability
#' of the choice of model over the resamples.
#'
#' @details
#' **Features.** All are computed over the sampled range of the gradient
#' \[min(x), max(x)\] from the fitted curve of the model (on the scale of
#' the data, \eqn{M\mu}{M * mu}), evaluated on a regular grid of 1024
#' intervals and at the sites, and refined: the peak by bisection on the sign
#' of the slope, the crossings of a level by bisection (the curves of models
#' 1 to 5 are log-concave, so each side crosses a level at most once), the
#' steepest place by golden-section search (to about 1e-8 of the range).
#' For the bimodal models 6 and 7 the features use the curve's two optima
#' and the pessimum between them.
#' \describe{
#'   \item{`optimum`}{for the unimodal models 4 and 5, where the curve is
#'     highest; for the monotone model 2, the end of the range where it is
#'     highest; for model 3, the middle of its plateau, the stretch where the
#'     curve is within 5\% of its top (at least 0.95 times the top), whose
#'     ends are `optimum_from` and `optimum_to` (for the other models both
#'     are the optimum); for the bimodal models 6 and 7, the higher of the
#'     curve's peaks within the range; `NA` for the flat model and a sigmoid
#'     without slope.}
#'   \item{`optimum2`}{for models 6 and 7, the other peak (`NA` where the
#'     curve has one peak within the range, and for the other models).}
#'   \item{`optimum_at_end`}{`TRUE` where the curve is highest at an end of
#'     the sampled range (always for models 2 and 3; for models 4 and 5, a
#'     curve still rising at the end): the optimum may lie beyond it.}
#'   \item{`top`, `pessimum`, `pessimum_at`}{the highest and the lowest
#'     fitted mean response within the range, and where the lowest is; for a
#'     bimodal curve with two peaks, the pessimum is the lowest response
#'     between them.}
#'   \item{`expectancy`}{the mean position under the fitted curve,
#'     \eqn{\int x \mu(x) dx / \int \mu(x) dx}{integral of x mu(x) / integral of mu(x)}
#'     over the range, by Simpson's rule on the grid.}
#'   \item{`raw_mean`}{the mean position of the occurrences, weighted by
#'     abundance: \eqn{\sum x y / \sum y}{sum(x y) / sum(y)}.}
#'   \item{`max_slope`, `max_slope_at`}{the slope of the mean response of
#'     largest magnitude (with its sign) and where it is (`NA` for a flat
#'     curve).}
#'   \item{`lower1`, `upper1`, `lower2`, `upper2`}{the central limits, where
#'     the curve falls to \eqn{top \cdot e^{-1/2}}{top * exp(-1/2)}, and the
#'     outer ones, where it falls to \eqn{top \cdot e^{-2}}{top * exp(-2)}, on
#'     either side of the optimum (of the plateau; for a bimodal curve, the
#'     first rise to the level from the lower end of the range and the last
#'     fall below it towards the upper end, so a dip between the peaks below
#'     the level is inside); `NA` where the curve does not fall that far
#'     within the range. For a Gaussian curve they lie one
#'     and two standard deviations from the optimum.}
#'   \item{`at_limit`, `weight`}{whether the fit stopped at the limit of its
#'     parameters (the likelihood is highest at infinite parameters), and the
#'     model's Akaike weight.}
#'   \item{`bootstrap`, `switched`}{after a bootstrap: the share of resamples
#'     choosing the model, and (for the chosen models) whether the bootstrap
#'     changed the criterion's choice.}
#'   \item{`optimum_lo`, `optimum_hi`, `lower1_lo`, ..., `upper2_hi`}{after a
#'     bootstrap: percentile intervals (R's [stats::quantile()], type 7, at
#'     `level`) of the optimum and the limits over the resamples' fits of the
#'     model, each over the resamples where it is defined; `NA` where fewer
#'     than half are.}
#' }
#'
#' **Beyond the sampled range.** Fitted curves say nothing beyond the range
#' of the sites, and every method of the package follows one rule there (as
#' `predict()` of [rescale_gradient()] results does): positions outside it
#' get `NA`, or with `extrapolate = TRUE` the curves' values, and a warning
#' says how many were outside.
#'
#' **Residuals and deviance** follow [stats::glm()]'s definitions for the
#' family: response residuals \eqn{y - M\mu}{y - M mu}; Pearson residuals
#' divided by the square root of the variance, \eqn{M\mu(1 - \mu)}{M mu (1 - mu)}
#' (binomial), \eqn{M\mu}{M mu} (poisson) or the estimated variance, the
#' mean squared residual (gaussian); deviance residuals the signed square
#' roots of each site's deviance, twice the log-likelihood of the saturated
#' fit over that of the curve (for the gaussian family the squared
#' residual, so the deviance is the residual sum of squares). Models 1 and 2 are GLMs, and give
#' [stats::glm()]'s values.
#'
#' @param object,x A `"sedge_responses"` result of [fit_responses()].
#' @param newx Gradient positions at which to predict; without it, the
#'   sites' positions (`predict()` then gives the fitted values).
#' @param type For `predict()`, `"response"` for the fitted mean response
#'   \eqn{M\mu}{M * mu}, or `"slope"` for its slope along the gradient; for
#'   `residuals()`, `"deviance"`, `"pearson"` or `"response"`.
#' @param species Species to use, by name or number; `NULL` for all (or,
#'   for `plot()`, the first six).
#' @param model A model number for every species, or `NULL` for each
#'   species' chosen model; `logLik()`, `AIC()` and `BIC()` also take
#'   `"all"` for every fitted model; for `plot()`, the same as `models`.
#' @param level The coverage of the percentile intervals.
#' @param ... Further arguments: unused by `print()`, `summary()`,
#'   `coef()`, `logLik()`, the other model methods and `predict()` (`AIC()`
#'   and `BIC()` refuse other fits: they compare the models of one); in
#'   `plot()`, graphical parameters for [graphics::plot.default()] (or
#'   [graphics::barplot()] for the stability), which override the method's
#'   own choices.
#' @return `summary()`: a data frame with one row per fitted species and
#'   columns `species`, `model` and the features above. `coef()`: the
#'   species x model x parameter array (a, b, c, d and f, the last for
#'   model 7 alone, `NA` for the others). `logLik()`: for one species and one
#'   model an object of class `"logLik"` (with attributes `df` and `nobs`),
#'   otherwise a data frame with columns `species`, `model`, `logLik`, `df`
#'   and `nobs`, one row per species and model. `AIC()` and `BIC()`: one
#'   number, or a data frame with columns `species`, `model`, `df` and the
#'   criterion, as [stats::AIC()] gives for several fits. `nobs()`: the
#'   number of sites fitted. `fitted()`, `residuals()` and `predict()`: a
#'   matrix with one row per site (position) and one column per species,
#'   named by both. `deviance()`: a named vector, one value per species.
#'   `print()` and `plot()` return `x` invisibly.
#' @seealso [fit_responses()], [hof_response()].
#' @examples
#' if (requireNamespace("vegan", quietly = TRUE)) {
#'   data(dune, dune.env, package = "vegan")
#'   fit <- fit_responses(dune > 0, as.numeric(dune.env$A1), min_occurrences = 4,
#'                        bootstrap = 10)
#'   print(fit)
#'   print(summary(fit)[, c("model", "optimum", "optimum_from", "optimum_to", "top",
#'                          "lower1", "upper1", "bootstrap")])
#'   print(summary(fit, model = 3)["Poaprat", ])
#'   print(coef(fit)["Poatriv", , ])
#'   print(logLik(fit, species = "Poatriv", model = 2))
#'   print(AIC(fit, species = "Poatriv", model = "all"))
#'   print(head(residuals(fit, type = "pearson")[, 1:4]))
#'   print(predict(fit, newx = seq(3, 11, by = 2), species = c("Poatriv", "Agrostol")))
#'   plot(fit, species = c("Poaprat", "Agrostol", "Alopgeni", "Trifrepe"), models = "all",
#'        optimum = TRUE, limits = TRUE)
#'   plot(fit, what = "stability")
#' }
#' @importFrom stats AIC BIC deviance fitted nobs residuals
#' @name sedge_responses
NULL

#' @rdname sedge_responses
#' @export
print.sedge_responses <- function(x, ...) {
  cat(sprintf("Response curves (%s family) of %d species along a gradient of %d sites\n",
              x$family, length(x$chosen), x$nobs))
  if (!is.null(x$positions)) cat(sprintf("Positions: %s\n", x$positions))
  if (length(x$na.action)) {
    cat(sprintf("Sites left out for NA positions: %d (%s)\n", length(x$na.action),
                name_list(names(x$na.action))))
  }
  if (length(x$not_fitted)) {
    cat(sprintf("Not fitted (too few occurrences): %s\n", name_list(names(x$not_fitted))))
  }
  if (isTRUE(x$quasi)) {
    cat("Entries are not all whole numbers: binomial quasi-likelihood, so the information\n",
        "  criteria are relative (they compare the models of one species)\n", sep = "")
  }
  nboot <- if (is.null(x$resamples)) 0L else dim(x$resamples$loglik)[3]
  cat(sprintf("\nModels chosen by %s%s:\n", x$criterion,
              if (x$select == "bootstrap") sprintf(", then by %d resamples", nboot) else ""))
  counts <- table(factor(x$chosen, levels = x$models))
  names(dimnames(counts)) <- NULL
  print(counts)
  if (length(x$switched)) {
    was <- x$chosen_by_criterion[x$switched]
    cat(sprintf("Chosen most often over the resamples, not by %s: %s\n", x$criterion,
                name_list(sprintf("%s (%d, not %d)", x$switched, x$chosen[x$switched], was))))
  }
  if (nboot > 0L) {
    share <- x$species$bootstrap
    unstable <- order(share)[share[order(share)] < 0.5]
    cat(sprintf("Share of %d resamples choosing each species' model: median %s, lowest %s\n",
                nboot, percent(stats::median(share)), percent(min(share))))
    if (length(unstable)) {
      cat(sprintf("Below half: %s\n", name_list(sprintf("%s %s", x$species$species[unstable],
                                                         percent(share[unstable])))))
    }
  }
  # The chosen fits' flags: a step where the data are separated, and the
  # steepness limit where it binds (a step can be both).
  chosen <- cbind(match(x$species$species, rownames(x$step)), match(x$species$model, x$models))
  step <- x$species$species[x$step[chosen]]
  held <- x$species$species[x$at_bound[chosen] & !x$step[chosen]]
  if (length(step)) {
    cat(sprintf(paste("\nChosen steps (the data are separated: the likelihood is highest at",
                      "infinite steepness): %s\n"), name_list(step)))
  }
  if (length(held)) {
    cat(sprintf("\nChosen curves at the steepness limit lim = %s: %s\n", format(x$lim),
                name_list(held)))
  }
  invisible(x)
}

percent <- function(share) sprintf("%.0f%%", 100 * share)

#' @rdname sedge_responses
#' @export
summary.sedge_responses <- function(object, model = NULL, level = 0.95, ...) {
  if (!is.numeric(level) || length(level) != 1L || !is.finite(level) || level <= 0 ||
      level >= 1) {
    stop_arg("level", "must be a single number between 0 and 1")
  }
  if (is.null(model) && level == 0.95) return(object$species)
  response_table(object, model, level)
}

#' @rdname sedge_responses
#' @export
coef.sedge_responses <- function(object, ...) object$coefficients

#' @rdname sedge_responses
#' @export
logLik.sedge_responses <- function(object, species = NULL, model = NULL, ...) {
  picked <- picked_models(object, species, model)
  if (nrow(picked) == 1L) {
    return(structure(object$loglik[picked$row, picked$column], df = picked$df,
                     nobs = object$nobs, class = "logLik"))
  }
  model_table(object, picked, "logLik", object$loglik[cbind(picked$row, picked$column)])
}

#' @rdname sedge_responses
#' @param k The penalty per parameter (2 for AIC).
#' @export
AIC.sedge_responses <- function(object, ..., k = 2, species = NULL, model = NULL) {
  one_fit(...)
  picked <- picked_models(object, species, model)
  value <- -2 * object$loglik[cbind(picked$row, picked$column)] + k * picked$df
  if (nrow(picked) == 1L) return(value)
  model_table(object, picked, "AIC", value)
}

#' @rdname sedge_responses
#' @export
BIC.sedge_responses <- function(object, ..., species = NULL, model = NULL) {
  one_fit(...)
  picked <- picked_models(object, species, model)
  value <- -2 * object$loglik[cbind(picked$row, picked$column)] + log(object$nobs) * picked$df
  if (nrow(picked) == 1L) return(value)
  model_table(object, picked, "BIC", value)
}

# The criteria compare the models of each species within one fit; other
# objects in `...` would be silently ignored.
one_fit <- function(...) {
  if (...length()) {
    stop_arg("...", "must be empty: the criteria compare the models of each species of one ",
             "fit (choose them with `species` and `model`, or `model = \"all\"`)")
  }
}

#' @rdname sedge_responses
#' @export
nobs.sedge_responses <- function(object, ...) object$nobs

#' @rdname sedge_responses
#' @export
fitted.sedge_responses <- function(object, species = NULL, model = NULL, ...) {
  site_curves(object, species, model, response_curve)
}

#' @rdname sedge_responses
#' @export
residuals.sedge_responses <- function(object, type = c("deviance", "pearson", "response"),
                                      species = NULL, model = NULL, ...) {
  type <- match_choice(type)
  mean <- fitted(object, species, model)
  y <- object$y[, colnames(mean), drop = FALSE]
  if (type == "response") return(y - mean)
  M <- rep(object$M[colnames(mean)], each = nrow(y))
  if (type == "pearson") {
    variance <- switch(object$family, binomial = mean * (1 - mean / M), poisson = mean,
                       gaussian = rep(colMeans((y - mean)^2), each = nrow(y)))
    return((y - mean) / sqrt(variance))
  }
  sign(y - mean) * sqrt(unit_deviance(y, mean, M, object$family))
}

#' @rdname sedge_responses
#' @export
deviance.sedge_responses <- function(object, species = NULL, model = NULL, ...) {
  mean <- fitted(object, species, model)
  y <- object$y[, colnames(mean), drop = FALSE]
  M <- rep(object$M[colnames(mean)], each = nrow(y))
  colSums(unit_deviance(y, mean, M, object$family))
}

# Each site's contribution to the deviance: twice the log-likelihood of the
# saturated fit (mean y) over that of the curve; 0 log 0 is 0.
unit_deviance <- function(y, mean, M, family) {
  xlogx <- function(a, b) ifelse(a > 0, a * log(a / b), 0)
  d <- switch(family,
    binomial = 2 * (xlogx(y, mean) + xlogx(M - y, M - mean)),
    poisson = 2 * (xlogx(y, mean) - (y - mean)),
    gaussian = (y - mean)^2)
  pmax(d, 0)
}

#' @rdname sedge_responses
#' @param extrapolate What to do at positions outside the sampled range:
#'   `FALSE` gives `NA` there, `TRUE` evaluates the curves there; either
#'   way with a warning that says how many.
#' @export
predict.sedge_responses <- function(object, newx, type = c("response", "slope"),
                                    species = NULL, model = NULL, extrapolate = FALSE, ...) {
  type <- match_choice(type)
  curve <- if (type == "response") response_curve else response_slope
  if (missing(newx)) return(site_curves(object, species, model, curve))
  if (!is.numeric(newx) || length(newx) == 0L) stop_arg("newx", "must be numeric positions")
  check_finite(newx, "newx")
  if (!is.logical(extrapolate) || length(extrapolate) != 1L || is.na(extrapolate)) {
    stop_arg("extrapolate", "must be TRUE or FALSE")
  }
  out <- curve_values(object, species, model, curve, as.double(newx), names(newx))
  outside_range(out, newx, range(object$x), extrapolate)
}

# The rule for positions beyond the sampled range, [lo, hi]: NA there, or
# with `extrapolate` the curves' values; a warning either way.
outside_range <- function(values, newx, range, extrapolate) {
  outside <- newx < range[1] | newx > range[2]
  if (any(outside)) {
    what <- if (extrapolate) "extrapolated from the curves" else "got NA"
    warning(sprintf("%d of newx outside the sampled range [%s, %s] %s", sum(outside),
                    format(range[1], digits = 4), format(range[2], digits = 4), what), call. = FALSE)
    if (!extrapolate) values[outside, ] <- NA
  }
  values
}

# Curves (or slopes) of the picked species and models at the sites.
site_curves <- function(object, species, model, curve) {
  curve_values(object, species, model, curve, object$x, names(object$x))
}

# A position x species matrix of M times `curve` of each species' model.
curve_values <- function(object, species, model, curve, at, names) {
  rows <- species_rows(object, species)
  k <- model_columns(object, model)[rows]
  out <- matrix(NA_real_, length(at), length(rows),
                dimnames = list(names, names(object$chosen)[rows]))
  for (j in seq_along(rows)) {
    par <- as.list(object$coefficients[rows[j], k[j], ])
    out[, j] <- object$M[[rows[j]]] * curve(object$models[k[j]], par, at)
  }
  out
}

# Rows (species) and model columns picked by `species` and `model`
# (NULL: each species' chosen model; "all": every fitted model), with the
# models' numbers of parameters.
picked_models <- function(object, species, model) {
  rows <- species_rows(object, species)
  if (identical(model, "all")) {
    columns <- seq_along(object$models)
    grid <- expand.grid(column = columns, row = rows)
    rows <- grid$row
    columns <- grid$column
  } else {
    columns <- model_columns(object, model)[rows]
  }
  data.frame(row = rows, column = columns, df = unname(object$npar[columns]))
}

# A data frame of one value per species and model, as stats' AIC() gives
# for several fits: named by species, or by species and model.
model_table <- function(object, picked, what, value) {
  out <- data.frame(species = names(object$chosen)[picked$row],
                    model = object$models[picked$column], df = picked$df)
  out[[what]] <- value
  if (what == "logLik") out <- cbind(out[c("species", "model", "logLik", "df")], nobs = object$nobs)
  rownames(out) <- if (anyDuplicated(picked$row)) paste(out$species, out$model, sep = ":")
                   else out$species
  out
}

species_rows <- function(object, species) {
  all <- names(object$chosen)
  if (is.null(species)) return(seq_along(all))
  rows <- if (is.character(species)) match(species, all) else {
    if (!is.numeric(species) || any(species != round(species))) NA else species
  }
  if (anyNA(rows) || any(rows < 1 | rows > length(all))) {
    unknown <- if (is.character(species)) species[is.na(rows)] else species
    stop_arg("species", "must name or number fitted species; not fitted: ",
             name_list(as.character(unknown)))
  }
  as.integer(rows)
}

# The column of the model used for every species.
model_columns <- function(object, model) {
  if (is.null(model)) return(match(object$chosen, object$models))
  if (!is.numeric(model) || length(model) != 1L || !model %in% object$models) {
    stop_arg("model", "must be one of the fitted models (", paste(object$models, collapse = ", "),
             "), \"all\" where several may be given, or NULL for each species' chosen one")
  }
  rep(match(model, object$models), length(object$chosen))
}
