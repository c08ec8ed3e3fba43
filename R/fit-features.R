# What the fitted curves say about each species: optimum (two of a bimodal
# curve), top, pessimum, expectancy, steepest slope and niche limits over
# the sampled range. The fitting library finds them
# (src/fit/curve_features.cpp), from the curves' values on a grid of 1024
# intervals and at the sites, refined by bisection (crossings, peaks and
# the dip between two) and golden-section search (the steepest slope); a
# plateau is where the curve is within 5% of its top.

# The curve of one model at positions x, and its slope: the one place where
# the methods and the plots evaluate a model. `par` is a list of the
# parameters a, b, c, d and f, each one number or one per position;
# `range`, the sampled range, on which the bimodal models 6 and 7 are
# defined (see bimodal_response()).
response_curve <- function(model, par, x, range) {
  if (model < 6L) return(hof_curve(model, par, x))
  bimodal_curve(model, par, unit_position(x, range))
}

response_slope <- function(model, par, x, range) {
  if (model < 6L) return(hof_slope(model, par, x, hof_curve(model, par, x)))
  bimodal_slope(model, par, unit_position(x, range)) / (range[2] - range[1])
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

# What summary() adds to the fitting library's features, from the curves'
# slopes: the inflection points of each hump, where the curve rises and
# falls most steeply on either side of its peak (`NA` where that is at an
# end of the range: the steepest place lies beyond it), and for a curve
# with two peaks the expectancy on either side of the pessimum. For the
# curves of one model, one row of parameters (`par`) and of the library's
# features (`f`) each, all curves at once.
hump_feature_names <- c("expectancy_lower", "expectancy_upper", "inflection_rise",
                        "inflection_fall", "inflection2_rise", "inflection2_fall")

hump_features <- function(model, par, lo, hi, f) {
  par <- matrix(par, ncol = length(response_parameters))
  f <- matrix(f, ncol = length(feature_names), dimnames = list(NULL, feature_names))
  n <- nrow(par)
  out <- matrix(NA_real_, n, length(hump_feature_names), dimnames = list(NULL, hump_feature_names))
  if (model == 1L) return(out)
  found <- !is.na(f[, "top"])
  two <- found & !is.na(f[, "optimum2"])
  one <- found & !two
  side <- function(rows, from, to, sign) {
    steepest(model, par[rows, , drop = FALSE], from, to, sign, lo, hi)
  }
  # One hump: a plateau's ends bound its sides; a monotone curve has one.
  out[one, "inflection_rise"] <- side(one, rep(lo, sum(one)), f[one, "optimum_from"], 1)
  out[one, "inflection_fall"] <- side(one, f[one, "optimum_to"], rep(hi, sum(one)), -1)
  # Two humps, on either side of the pessimum.
  dip <- f[two, "pessimum_at"]
  for (h in 1:2) {
    peak <- f[two, c("optimum", "optimum2")[h]]
    left <- peak < dip
    names <- if (h == 1L) c("inflection_rise", "inflection_fall") else
      c("inflection2_rise", "inflection2_fall")
    out[two, names[1]] <- side(two, ifelse(left, lo, dip), peak, 1)
    out[two, names[2]] <- side(two, peak, ifelse(left, dip, hi), -1)
  }
  if (any(two)) {
    curves <- par[two, , drop = FALSE]
    out[two, "expectancy_lower"] <- mean_positions(model, curves, lo, dip, c(lo, hi))
    out[two, "expectancy_upper"] <- mean_positions(model, curves, dip, hi, c(lo, hi))
  }
  out
}

# The parameters of `par`'s curves, each repeated over `times` positions
# per curve (positions run curve by curve fastest, as a matrix of one row
# per curve lays them out).
repeated_parameters <- function(par, times) {
  lapply(seq_len(ncol(par)), function(i) rep(par[, i], times))
}

# Where each curve's slope times `sign` is largest over [from, to] (on a
# grid of 256 intervals, refined on finer grids across the intervals beside
# the best point, four times 64, to about 1e-8 of the side), if it is
# positive there and the place is not an end of the range [lo, hi]. Each
# grid is one call of the curves' code for all the curves.
steepest <- function(model, par, from, to, sign, lo, hi) {
  out <- rep(NA_real_, length(from))
  live <- which(!is.na(from) & !is.na(to) & to > from)
  if (!length(live)) return(out)
  par <- par[live, , drop = FALSE]
  from <- from[live]
  to <- to[live]
  rows <- seq_along(live)
  slopes <- function(at) {
    matrix(sign * response_slope(model, repeated_parameters(par, ncol(at)), as.vector(at),
                                 c(lo, hi)), nrow(at))
  }
  at <- from + outer(to - from, (0:256) / 256)
  values <- slopes(at)
  best <- max.col(values, ties.method = "first")
  keep <- values[cbind(rows, best)] > 0 & !(best == 1L & from == lo) & !(best == 257L & to == hi)
  for (round in 1:4) {
    left <- at[cbind(rows, pmax(1L, best - 1L))]
    right <- at[cbind(rows, pmin(ncol(at), best + 1L))]
    at <- left + outer(right - left, (0:64) / 64)
    best <- max.col(slopes(at), ties.method = "first")
  }
  out[live[keep]] <- at[cbind(rows, best)][keep]
  out
}

# Each curve's mean position over [from, to] (one end per curve), by
# Simpson's rule on 1024 intervals; `range` is the sampled range.
mean_positions <- function(model, par, from, to, range) {
  at <- from + outer(to - from, (0:1024) / 1024)
  mu <- matrix(response_curve(model, repeated_parameters(par, ncol(at)), as.vector(at), range),
               nrow(at))
  w <- c(1, rep(c(4, 2), length.out = 1023L), 1)
  drop((at * mu) %*% w) / drop(mu %*% w)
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
  models <- object$models[k]
  out <- data.frame(species = species, model = models, name = model_names[models], features,
                    raw_mean = unname(object$raw_mean), abundance = unname(object$abundance),
                    at_limit = object$at_limit[cbind(seq_len(nsp), k)],
                    weight = object$weights[cbind(seq_len(nsp), k)],
                    flags = object$flags[cbind(seq_len(nsp), k)],
                    dispersion = unname(object$dispersion), row.names = species)
  named <- c(feature_names, hump_feature_names)
  order <- c("species", "model", "name", named[seq_len(match("expectancy", named))],
             "expectancy_lower", "expectancy_upper", "raw_mean", "abundance",
             named[(match("expectancy", named) + 1L):match("max_slope_at", named)],
             "inflection_rise", "inflection_fall", "inflection2_rise", "inflection2_fall",
             named[(match("max_slope_at", named) + 1L):length(feature_names)], "at_limit", "weight",
             "flags", "dispersion")
  out <- out[order]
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
  humps <- matrix(NA_real_, length(k), length(hump_feature_names),
                  dimnames = list(NULL, hump_feature_names))
  for (col in unique(k)) {
    rows <- which(k == col)
    par <- matrix(object$coefficients[rows, col, ], length(rows))
    features[rows, ] <- curve_feature_values(object$models[col], par, lo, hi, object$x)
    humps[rows, ] <- hump_features(object$models[col], par, lo, hi, features[rows, , drop = FALSE])
  }
  features <- cbind(features, humps)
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
