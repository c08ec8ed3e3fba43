# The methods of "sedge_responses": print, summary, the model methods on
# R's conventions, and predictions.

#' Results of fitting response curves
#'
#' Methods for the result of [fit_responses()]. `summary()` tabulates each
#' species' chosen model, optimum, top and niche limits; `coef()` gives the
#' parameters of every model; `logLik()` and with it `AIC()` and `BIC()` the
#' likelihood of the chosen or a given model; `predict()` the fitted mean
#' response or its slope at new positions.
#'
#' The niche limits are where the fitted curve of the chosen model falls to
#' \eqn{top \cdot e^{-1/2}}{top * exp(-1/2)} (`lower1`, `upper1`) and
#' \eqn{top \cdot e^{-2}}{top * exp(-2)} (`lower2`, `upper2`) on either
#' side of the optimum, within the sampled
#' range of the gradient; they are `NA` where the curve does not fall that
#' far before the end of the range. For a Gaussian curve they lie one and
#' two standard deviations from the optimum. The optimum of a monotone curve
#' is the end of the range where it is highest; the flat curve has none.
#'
#' @param object,x A `"sedge_responses"` result of [fit_responses()].
#' @param newx Gradient positions at which to predict.
#' @param type `"response"` for the fitted mean response \eqn{M\mu}{M * mu}, or
#'   `"slope"` for its slope along the gradient.
#' @param species Species to use, by name or number; `NULL` for all (or,
#'   for `plot()`, the first six).
#' @param model A model number for every species, or `NULL` for each
#'   species' chosen model.
#' @param ... Further arguments: unused by `print()`, `summary()`,
#'   `coef()`, `logLik()` and `predict()`; graphical parameters for
#'   [graphics::plot.default()] in `plot()`.
#' @return `summary()`: a data frame with one row per fitted species and
#'   columns `species`, `model` (the chosen one), `optimum`, `top` (the
#'   highest fitted mean response), `lower1`, `upper1`, `lower2`, `upper2`,
#'   `at_limit` (whether the likelihood of the chosen model is highest at
#'   infinite parameters, so the fit stopped close to it) and,
#'   after a bootstrap, `bootstrap` (the share of samples that chose the
#'   same model). `coef()`: the species x model x parameter array.
#'   `logLik()`: an object of class `"logLik"`, one value per species, with
#'   attributes `df` and `nobs`. `predict()`: a matrix with one row per
#'   position and one column per species. `print()` and `plot()` return
#'   `x` invisibly.
#' @seealso [fit_responses()], [hof_response()].
#' @examples
#' if (requireNamespace("vegan", quietly = TRUE)) {
#'   data(dune, dune.env, package = "vegan")
#'   fit <- fit_responses(dune > 0, as.numeric(dune.env$A1), min_occurrences = 4)
#'   print(summary(fit))
#'   print(coef(fit)["Poatriv", , ])
#'   print(AIC(logLik(fit, model = 2)))
#'   print(predict(fit, newx = seq(3, 11, by = 2), species = c("Poatriv", "Agrostol")))
#'   plot(fit, species = c("Poatriv", "Agrostol", "Alopgeni", "Trifrepe"))
#' }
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
    cat("Entries are not all whole numbers: binomial quasi-likelihood, so the information",
        "criteria are relative (they compare models of one species)\n")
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
  limit <- x$species$species[x$species$at_limit]
  if (length(limit)) {
    cat(sprintf(paste("\nChosen curves at the limit of their parameters (steps: the likelihood",
                      "is highest at infinite parameters): %s\n"), name_list(limit)))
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
  picked <- picked_models(object, species, model)
  value <- -2 * object$loglik[cbind(picked$row, picked$column)] + k * picked$df
  if (nrow(picked) == 1L) return(value)
  model_table(object, picked, "AIC", value)
}

#' @rdname sedge_responses
#' @export
BIC.sedge_responses <- function(object, ..., species = NULL, model = NULL) {
  picked <- picked_models(object, species, model)
  value <- -2 * object$loglik[cbind(picked$row, picked$column)] + log(object$nobs) * picked$df
  if (nrow(picked) == 1L) return(value)
  model_table(object, picked, "BIC", value)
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
    variance <- if (object$family == "binomial") mean * (1 - mean / M) else mean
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
  d <- if (family == "binomial") {
    2 * (xlogx(y, mean) + xlogx(M - y, M - mean))
  } else {
    2 * (xlogx(y, mean) - (y - mean))
  }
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
