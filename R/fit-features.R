# What the fitted curves say about each species: optimum (two of a bimodal
# curve), top, pessimum, expectancy, steepest slope and niche limits over
# the sampled range. The fitting library finds them
# (src/fit/curve_features.cpp), from the curves' values on a grid of 1024
# intervals and at the sites, refined by bisection (crossings, peaks and
# the dip between two) and golden-section search (the steepest slope); a
# plateau is where the curve is within 5% of its top.

# The curve of one model at positions x, and its slope: the one place where
# the methods and the plots evaluate a model. `par` is a list of the
# parameters a, b, c, d and f, each one number or one per position.
# The bimodal models 6 and 7 are sums of two humps of model 5's form, the
# second at x - d, with the fitting library's arithmetic.
response_curve <- function(model, par, x) {
  if (model < 6L) return(hof_curve(model, par, x))
  humps <- bimodal_humps(model, par)
  hof_curve(5L, humps$first, x) + hof_curve(5L, humps$second, x - par[[4]])
}

response_slope <- function(model, par, x) {
  if (model < 6L) return(hof_slope(model, par, x, hof_curve(model, par, x)))
  humps <- bimodal_humps(model, par)
  at <- x - par[[4]]
  hof_slope(5L, humps$first, x, hof_curve(5L, humps$first, x)) +
    hof_slope(5L, humps$second, at, hof_curve(5L, humps$second, at))
}

# The two humps of model 6 or 7 as parameters a, b, c, d of model 5: both
# share a, b and c; the second rises with slope f in model 7, b in model 6.
bimodal_humps <- function(model, par) {
  a <- par[[1]]; b <- par[[2]]; c <- par[[3]]
  list(first = list(a, b, c, b), second = list(a, b, c, if (model == 7L) par[[5]] else b))
}

feature_names <- c("optimum", "optimum_from", "optimum_to", "optimum2", "optimum_at_end", "top",
                   "pessimum", "pessimum_at", "expectancy", "max_slope", "max_slope_at", "lower1",
                   "upper1", "lower2", "upper2")

# Features of the curves of one model with parameters `par` (one row of a,
# b, c, d[, f] per curve) over [lo, hi], on the scale of mu, as a matrix,
# one row per curve, NA where a curve has none; `sites` are extra positions
# where a narrow peak is looked for. Without `full`, only the optimum and
# the limits (for the resamples).
curve_feature_values <- function(model, par, lo, hi, sites = NULL, full = TRUE) {
  par <- matrix(as.double(par), nrow(par))
  values <- call_curve_features(as.integer(model), par, as.double(lo), as.double(hi),
                                as.double(sites), isTRUE(full))
  values <- matrix(values, nrow(par), length(feature_names), dimnames = list(NULL, feature_names))
  values[is.nan(values)] <- NA
  values
}

# The table of summary(): one row per species, the features of its chosen
# model (or of `model`), with the Akaike weight and, after a bootstrap, the
# share of resamples choosing that model and percentile intervals of the
# optimum and the limits over the resamples' fits of it. `computed` holds
# what species_features() gives for these models, where the fit's tasks
# have computed it already.
response_table <- function(object, model = NULL, level = 0.95, computed = NULL) {
  species <- names(object$chosen)
  nsp <- length(species)
  k <- model_columns(object, model)
  computed <- computed %||% species_features(object, k, level)
  features <- as.data.frame(computed$features)
  features$optimum_at_end <- as.logical(features$optimum_at_end)
  for (name in c("top", "pessimum", "max_slope")) features[[name]] <- object$M * features[[name]]
  out <- data.frame(species = species, model = object$models[k], features,
                    raw_mean = unname(object$raw_mean),
                    at_limit = object$at_limit[cbind(seq_len(nsp), k)],
                    weight = object$weights[cbind(seq_len(nsp), k)], row.names = species)
  before <- seq_len(match("expectancy", feature_names))
  out <- out[c("species", "model", feature_names[before], "raw_mean", feature_names[-before],
               "at_limit", "weight")]
  if (!is.null(object$resamples)) {
    out$bootstrap <- object$bootstrap[cbind(seq_len(nsp), k)]
    if (is.null(model)) out$switched <- species %in% object$switched
    out <- cbind(out, as.data.frame(computed$intervals))
  }
  out
}

# What response_table() computes species by species, for model column k of
# each species: the features of its curve (a matrix, one row per species),
# and after a bootstrap their percentile intervals over the resamples.
species_features <- function(object, k, level = 0.95) {
  lo <- min(object$x)
  hi <- max(object$x)
  features <- matrix(NA_real_, length(k), length(feature_names), dimnames = list(NULL, feature_names))
  for (col in unique(k)) {
    rows <- which(k == col)
    features[rows, ] <- curve_feature_values(object$models[col],
                                             matrix(object$coefficients[rows, col, ], length(rows)),
                                             lo, hi, object$x)
  }
  intervals <- if (!is.null(object$resamples)) resample_intervals(object, k, lo, hi, level)
  list(features = features, intervals = intervals)
}

# Percentile intervals (R's quantile(), type 7) of the optimum and the
# limits over the resamples' fits of model column k of each species, over
# the resamples where they are defined (NA where fewer than half are).
resample_intervals <- function(object, k, lo, hi, level) {
  what <- c("optimum", "lower1", "upper1", "lower2", "upper2")
  coefs <- object$resamples$coefficients
  nsp <- length(k)
  nboot <- dim(coefs)[4]
  probs <- c((1 - level) / 2, (1 + level) / 2)
  out <- matrix(NA_real_, nsp, 2L * length(what),
                dimnames = list(NULL, paste0(rep(what, each = 2), c("_lo", "_hi"))))
  for (col in unique(k)) {
    rows <- which(k == col)
    par <- matrix(aperm(coefs[rows, col, , , drop = FALSE], c(4, 1, 2, 3)), ncol = dim(coefs)[3])
    f <- curve_feature_values(object$models[col], par, lo, hi, object$x, full = FALSE)
    for (name in what) {
      values <- matrix(f[, name], nboot)
      enough <- colSums(!is.na(values)) >= nboot / 2
      q <- apply(values, 2, stats::quantile, probs = probs, na.rm = TRUE, names = FALSE)
      q[, !enough] <- NA
      out[rows, paste0(name, c("_lo", "_hi"))] <- t(q)
    }
  }
  out
}
