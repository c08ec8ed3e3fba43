# Optimum, top and niche limits of the chosen curves, and the methods of
# "sedge_responses".

# For each species of a fit, its chosen model's optimum (where the slope
# changes sign, or the end of the sampled range where the curve is
# highest), top and the positions within the range where the curve falls to
# top * exp(-1/2) and top * exp(-2) on either side. Response curves are
# log-concave, so each of these is a single crossing found by bisection.
response_features <- function(object) {
  species <- names(object$chosen)
  nsp <- length(species)
  lo <- min(object$x)
  hi <- max(object$x)
  out <- data.frame(species = species, model = unname(object$chosen), optimum = NA_real_,
                    top = NA_real_, lower1 = NA_real_, upper1 = NA_real_, lower2 = NA_real_,
                    upper2 = NA_real_, row.names = species)
  for (m in unique(object$chosen)) {
    rows <- which(object$chosen == m)
    par <- chosen_par(object, rows, m)
    curve <- function(at) hof_curve(m, par, at)
    slope <- function(at) hof_slope(m, par, at, curve(at))
    n <- length(rows)
    if (m == 1L) {
      optimum <- rep(NA_real_, n)
      top <- curve(rep(lo, n))
    } else if (m <= 3L) {
      # Monotone: highest at the low end when b > 0, at the high end when b < 0.
      optimum <- ifelse(par[[2]] > 0, lo, ifelse(par[[2]] < 0, hi, NA))
      top <- curve(ifelse(is.na(optimum), lo, optimum))
    } else {
      # The highest of the sites and a fine grid brackets the maximum even
      # where the curve underflows away from it; the slope's change of sign
      # then pins it down.
      candidates <- sort(unique(c(object$x, seq(lo, hi, length.out = 257))))
      nc <- length(candidates)
      heights <- matrix(curve(rep(candidates, each = n)), n)
      best <- max.col(heights, ties.method = "first")
      optimum <- candidates[best]
      inside <- best > 1L & best < nc
      optimum[inside] <- bisect(candidates[pmax(best - 1L, 1L)], candidates[pmin(best + 1L, nc)],
                                function(at) slope(at) > 0)[inside]
      top <- curve(optimum)
    }
    if (m >= 2L) {
      for (level in 1:2) {
        target <- top * exp(-level^2 / 2)
        from <- ifelse(is.na(optimum), lo, optimum)
        lower <- bisect(rep(lo, n), from, function(at) curve(at) < target)
        upper <- bisect(from, rep(hi, n), function(at) curve(at) >= target)
        out[rows, paste0("lower", level)] <- ifelse(curve(rep(lo, n)) < target, lower, NA)
        out[rows, paste0("upper", level)] <- ifelse(curve(rep(hi, n)) < target, upper, NA)
      }
    }
    out$optimum[rows] <- optimum
    out$top[rows] <- object$M[rows] * top
  }
  out$at_limit <- object$at_limit[cbind(seq_len(nsp), match(out$model, object$models))]
  if (!is.null(object$bootstrap)) {
    out$bootstrap <- object$bootstrap[cbind(seq_len(nsp), match(out$model, object$models))]
  }
  out
}

# Parameters of model m for the given species, as four vectors.
chosen_par <- function(object, rows, m) {
  k <- match(m, object$models)
  lapply(1:4, function(j) object$coefficients[rows, k, j])
}

# The point between lo and hi where below(at) turns from TRUE to FALSE.
bisect <- function(lo, hi, below) {
  for (i in seq_len(64)) {
    mid <- lo + (hi - lo) / 2
    go_up <- below(mid)
    lo <- ifelse(go_up, mid, lo)
    hi <- ifelse(go_up, hi, mid)
  }
  lo + (hi - lo) / 2
}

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
  if (length(x$not_fitted)) {
    cat(sprintf("Not fitted (too few occurrences): %s\n", name_list(names(x$not_fitted))))
  }
  cat(sprintf("\nModels chosen by %s:\n", x$criterion))
  counts <- table(factor(x$chosen, levels = x$models))
  names(dimnames(counts)) <- NULL
  print(counts)
  limit <- x$species$species[x$species$at_limit]
  if (length(limit)) {
    cat(sprintf(paste("\nChosen curves at the limit of their parameters (steps: the likelihood",
                      "is highest at infinite parameters): %s\n"), name_list(limit)))
  }
  invisible(x)
}

#' @rdname sedge_responses
#' @export
summary.sedge_responses <- function(object, ...) object$species

#' @rdname sedge_responses
#' @export
coef.sedge_responses <- function(object, ...) object$coefficients

#' @rdname sedge_responses
#' @export
logLik.sedge_responses <- function(object, model = NULL, ...) {
  k <- model_columns(object, model)
  rows <- seq_along(object$chosen)
  out <- stats::setNames(object$loglik[cbind(rows, k)], names(object$chosen))
  structure(out, df = unname(object$npar[k]), nobs = object$nobs, class = "logLik")
}

#' @rdname sedge_responses
#' @export
predict.sedge_responses <- function(object, newx, type = c("response", "slope"),
                                    species = NULL, model = NULL, ...) {
  type <- match_choice(type)
  if (!is.numeric(newx) || length(newx) == 0L) stop_arg("newx", "must be numeric positions")
  check_finite(newx, "newx")
  rows <- species_rows(object, species)
  k <- model_columns(object, model)[rows]
  out <- matrix(NA_real_, length(newx), length(rows),
                dimnames = list(names(newx), names(object$chosen)[rows]))
  for (j in seq_along(rows)) {
    m <- object$models[k[j]]
    par <- object$coefficients[rows[j], k[j], ]
    mu <- hof_curve(m, par, as.double(newx))
    value <- if (type == "response") mu else hof_slope(m, par, as.double(newx), mu)
    out[, j] <- object$M[[rows[j]]] * value
  }
  out
}

#' @rdname sedge_responses
#' @param main,xlab,ylab Panel titles (the species names by default) and
#'   axis labels.
#' @param col,pch Colour and symbol of the data points.
#' @param curve_col,lwd Colour and width of the fitted curve.
#' @export
plot.sedge_responses <- function(x, species = NULL, main = NULL, xlab = "Gradient position",
                                 ylab = "Response", col = "grey30", pch = 1, curve_col = "red",
                                 lwd = 2, ...) {
  rows <- species_rows(x, species %||% utils::head(seq_along(x$chosen), 6L))
  names <- names(x$chosen)[rows]
  main <- rep_len(main %||% sprintf("%s (model %d)", names, x$chosen[rows]), length(rows))
  grid <- grDevices::n2mfrow(length(rows))
  old <- graphics::par(mfrow = grid)
  on.exit(graphics::par(old))
  along <- seq(min(x$x), max(x$x), length.out = 201)
  fitted <- stats::predict(x, along, species = rows)
  for (j in seq_along(rows)) {
    graphics::plot(x$x, x$y[, rows[j]], main = main[j], xlab = xlab, ylab = ylab, col = col,
                   pch = pch, ...)
    graphics::lines(along, fitted[, j], col = curve_col, lwd = lwd)
  }
  invisible(x)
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
    stop_arg("model", "must be one of the fitted models: ", paste(object$models, collapse = ", "))
  }
  rep(match(model, object$models), length(object$chosen))
}
