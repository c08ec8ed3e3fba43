# What the fitted curves say about each species: optimum, top, pessimum,
# expectancy, steepest slope and niche limits over the sampled range, from
# the curves' values on a fine grid and at the sites, refined by bisection
# (crossings and the peak) and golden-section search (the steepest slope).

# The curve of one model at positions x, and its slope: the one place where
# the features, the methods and the plots evaluate a model. `par` is a list
# of the parameters a, b, c, d and f, each one number or one per position.
# The bimodal models 6 and 7 are sums of two humps of model 5's form, the
# second at x - d, with the compiled engine's arithmetic.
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

# How each model's optimum is found: the flat curve has none, the sigmoid
# is highest at one end of the range, model 3 has a plateau, the unimodal
# curves a peak and the bimodal ones up to two.
optimum_rule <- c("none", "end", "plateau", "peak", "peak", "bimodal", "bimodal")

# A plateau is where the curve is within this share of its top.
plateau_share <- 0.05

# Intervals of the regular grid over the sampled range (Simpson's rule for
# the expectancy runs on it).
feature_intervals <- 1024L

# Curves are processed in blocks whose values at the grid and the sites fill
# at most this many doubles, to bound working memory.
feature_cells <- 2^18

feature_names <- c("optimum", "optimum_from", "optimum_to", "optimum2", "optimum_at_end", "top",
                   "pessimum", "pessimum_at", "expectancy", "max_slope", "max_slope_at", "lower1",
                   "upper1", "lower2", "upper2")

# Features of the curves of one model with parameters `par` (one row of a,
# b, c, d per curve) over [lo, hi], on the scale of mu; `sites` are extra
# positions where a narrow peak is looked for. Without `full`, only the
# optimum and the limits (for the resamples).
curve_features <- function(model, par, lo, hi, sites = NULL, full = TRUE) {
  points <- feature_intervals + 1 + length(sites)
  block <- max(1, floor(feature_cells / points))
  blocks <- split(seq_len(nrow(par)), ceiling(seq_len(nrow(par)) / block))
  parts <- lapply(blocks, function(rows) {
    block_features(model, par[rows, , drop = FALSE], lo, hi, sites, full)
  })
  do.call(rbind, parts)
}

block_features <- function(model, par, lo, hi, sites, full) {
  n <- nrow(par)
  cols <- lapply(seq_len(ncol(par)), function(j) par[, j])
  curve <- function(at) response_curve(model, cols, at)
  slope <- function(at) response_slope(model, cols, at)
  grid <- lo + (hi - lo) * (0:feature_intervals) / feature_intervals
  grid[length(grid)] <- hi
  points <- sort(unique(c(grid, sites[sites >= lo & sites <= hi])))
  on_points <- function(f) {
    matrix(f(model, lapply(cols, rep, times = length(points)), rep(points, each = n)), n)
  }
  heights <- on_points(response_curve)
  at_lo <- curve(rep(lo, n))
  at_hi <- curve(rep(hi, n))
  missing <- rep(NA_real_, n)
  optimum <- from <- to <- second <- missing
  lowest <- max.col(-heights, ties.method = "first")
  pessimum <- heights[cbind(seq_len(n), lowest)]
  pessimum_at <- points[lowest]
  at_end <- rep(NA, n)
  rule <- optimum_rule[[model]]
  if (rule == "bimodal") {
    peaks <- bimodal_peaks(heights, points, curve, slope)
    optimum <- from <- to <- peaks$optimum
    second <- peaks$second
    at_end <- peaks$at_end
    top <- peaks$top
    between <- !is.na(second)
    pessimum[between] <- peaks$low[between]
    pessimum_at[between] <- peaks$low_at[between]
  } else if (rule == "none") {
    top <- at_lo
  } else if (rule %in% c("end", "plateau")) {
    # Monotone: highest at the end where it is higher (none where flat).
    end <- ifelse(at_hi > at_lo, hi, ifelse(at_hi < at_lo, lo, NA))
    top <- pmax(at_lo, at_hi)
    at_end <- !is.na(end)
    if (rule == "end") {
      optimum <- from <- to <- end
    } else {
      target <- (1 - plateau_share) * top
      rising <- !is.na(end) & end == hi
      falling <- !is.na(end) & end == lo
      start <- bisect(rep(lo, n), rep(hi, n), function(at) curve(at) < target)
      stop <- bisect(rep(lo, n), rep(hi, n), function(at) curve(at) >= target)
      from[rising] <- ifelse(at_lo >= target, lo, start)[rising]
      to[rising] <- hi
      from[falling] <- lo
      to[falling] <- ifelse(at_hi >= target, hi, stop)[falling]
      optimum <- (from + to) / 2
    }
  } else {
    # The highest of the sites and the grid brackets the peak even where
    # the curve underflows away from it; the slope's change of sign then
    # pins it down.
    np <- length(points)
    best <- max.col(heights, ties.method = "first")
    optimum <- points[best]
    inside <- best > 1L & best < np
    peak <- bisect(points[pmax(best - 1L, 1L)], points[pmin(best + 1L, np)],
                   function(at) slope(at) > 0)
    optimum[inside] <- peak[inside]
    from <- to <- optimum
    at_end <- !inside
    top <- pmax(curve(optimum), heights[cbind(seq_len(n), best)])
  }
  out <- data.frame(optimum = optimum, optimum_from = from, optimum_to = to, optimum2 = second,
                    optimum_at_end = at_end, top = top, pessimum = pessimum,
                    pessimum_at = pessimum_at, expectancy = missing, max_slope = missing,
                    max_slope_at = missing, lower1 = missing, upper1 = missing, lower2 = missing,
                    upper2 = missing)
  if (rule == "bimodal") {
    for (level in 1:2) {
      limits <- outer_crossings(heights, points, top * exp(-level^2 / 2), curve)
      out[[paste0("lower", level)]] <- limits$lower
      out[[paste0("upper", level)]] <- limits$upper
    }
  } else if (rule != "none") {
    inner_lo <- ifelse(is.na(from), lo, from)
    inner_hi <- ifelse(is.na(to), hi, to)
    for (level in 1:2) {
      # Curves are log-concave: each side crosses a level at most once.
      target <- top * exp(-level^2 / 2)
      lower <- bisect(rep(lo, n), inner_lo, function(at) curve(at) < target)
      upper <- bisect(inner_hi, rep(hi, n), function(at) curve(at) >= target)
      out[[paste0("lower", level)]] <- ifelse(at_lo < target, lower, NA)
      out[[paste0("upper", level)]] <- ifelse(at_hi < target, upper, NA)
    }
  }
  if (full) {
    on_grid <- heights[, match(grid, points), drop = FALSE]
    simpson <- c(1, rep(c(4, 2), feature_intervals / 2 - 1), 4, 1)
    mass <- drop(on_grid %*% simpson)
    out$expectancy <- ifelse(mass > 0, drop(on_grid %*% (simpson * grid)) / mass, NA)
    slopes <- on_points(response_slope)
    steepest <- max.col(abs(slopes), ties.method = "first")
    np <- length(points)
    at <- golden_max(function(at) abs(slope(at)), points[pmax(steepest - 1L, 1L)],
                     points[pmin(steepest + 1L, np)])
    value <- slope(at)
    # The grid point itself where the search found no steeper place.
    grid_value <- slopes[cbind(seq_len(n), steepest)]
    keep_grid <- !(abs(value) >= abs(grid_value))
    at[keep_grid] <- points[steepest][keep_grid]
    value[keep_grid] <- grid_value[keep_grid]
    flat <- value == 0
    out$max_slope <- value
    out$max_slope_at <- ifelse(flat, NA, at)
  }
  out
}

# The peaks of bimodal curves (rows of `heights` at `points`): the highest
# (`optimum`, its height `top`) and the next highest (`second`, NA where the
# curve has one peak within the range), each refined by the change of sign
# of the slope, and the lowest point between them (`low`, at `low_at`).
bimodal_peaks <- function(heights, points, curve, slope) {
  n <- nrow(heights)
  np <- length(points)
  left <- cbind(-Inf, heights[, -np, drop = FALSE])
  right <- cbind(heights[, -1L, drop = FALSE], -Inf)
  peak <- heights > left & heights >= right
  ranked <- ifelse(peak, heights, -Inf)
  best <- max.col(ranked, ties.method = "first")
  ranked[cbind(seq_len(n), best)] <- -Inf
  next_best <- max.col(ranked, ties.method = "first")
  has_second <- is.finite(ranked[cbind(seq_len(n), next_best)])
  refine <- function(k) {
    at <- points[k]
    inside <- k > 1L & k < np
    peak_at <- bisect(points[pmax(k - 1L, 1L)], points[pmin(k + 1L, np)],
                      function(at) slope(at) > 0)
    at[inside] <- peak_at[inside]
    list(at = at, inside = inside)
  }
  main <- refine(best)
  other <- refine(next_best)
  top <- pmax(curve(main$at), heights[cbind(seq_len(n), best)])
  # The lowest grid point between the peaks brackets the dip.
  lo_k <- pmin(best, next_best)
  hi_k <- pmax(best, next_best)
  inner <- heights
  inner[col(inner) < lo_k | col(inner) > hi_k] <- Inf
  dip <- max.col(-inner, ties.method = "first")
  dip_at <- bisect(points[pmax(dip - 1L, 1L)], points[pmin(dip + 1L, np)],
                   function(at) slope(at) < 0)
  # The grid point itself where the refinement found nothing lower.
  on_grid <- heights[cbind(seq_len(n), dip)]
  refined <- curve(dip_at)
  lower <- dip > lo_k & dip < hi_k & refined <= on_grid
  low <- ifelse(lower, refined, on_grid)
  dip_at <- ifelse(lower, dip_at, points[dip])
  missing <- rep(NA_real_, n)
  list(optimum = main$at, second = ifelse(has_second, other$at, missing), top = top,
       at_end = !main$inside, low = ifelse(has_second, low, missing),
       low_at = ifelse(has_second, dip_at, missing))
}

# Where curves (rows of `heights` at `points`) first rise to `target` from
# the lower end of the range and last fall below it towards the upper end,
# by bisection between grid points; NA where the curve is at the target at
# that end.
outer_crossings <- function(heights, points, target, curve) {
  np <- length(points)
  above <- heights >= target
  first <- max.col(above, ties.method = "first")
  last <- max.col(above, ties.method = "last")
  lower <- bisect(points[pmax(first - 1L, 1L)], points[first], function(at) curve(at) < target)
  upper <- bisect(points[last], points[pmin(last + 1L, np)], function(at) curve(at) >= target)
  list(lower = ifelse(first > 1L, lower, NA), upper = ifelse(last < np, upper, NA))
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

# Where f is highest between lo and hi, by golden-section search (f is
# taken to be unimodal there).
golden_max <- function(f, lo, hi, iterations = 90L) {
  ratio <- (sqrt(5) - 1) / 2
  for (i in seq_len(iterations)) {
    left <- hi - ratio * (hi - lo)
    right <- lo + ratio * (hi - lo)
    keep_left <- f(left) >= f(right)
    hi <- ifelse(keep_left, right, hi)
    lo <- ifelse(keep_left, lo, left)
  }
  lo + (hi - lo) / 2
}

# The table of summary(): one row per species, the features of its chosen
# model (or of `model`), with the Akaike weight and, after a bootstrap, the
# share of resamples choosing that model and percentile intervals of the
# optimum and the limits over the resamples' fits of it.
response_table <- function(object, model = NULL, level = 0.95) {
  species <- names(object$chosen)
  nsp <- length(species)
  k <- model_columns(object, model)
  lo <- min(object$x)
  hi <- max(object$x)
  features <- as.data.frame(matrix(NA_real_, nsp, length(feature_names),
                                   dimnames = list(NULL, feature_names)))
  features$optimum_at_end <- NA
  for (col in unique(k)) {
    rows <- which(k == col)
    m <- object$models[col]
    features[rows, ] <- curve_features(m, matrix(object$coefficients[rows, col, ], length(rows)),
                                       lo, hi, object$x)
  }
  for (name in c("top", "pessimum", "max_slope")) features[[name]] <- object$M * features[[name]]
  y <- object$y
  out <- data.frame(species = species, model = object$models[k], features,
                    raw_mean = drop(crossprod(y, object$x)) / colSums(y),
                    at_limit = object$at_limit[cbind(seq_len(nsp), k)],
                    weight = object$weights[cbind(seq_len(nsp), k)], row.names = species)
  before <- seq_len(match("expectancy", feature_names))
  out <- out[c("species", "model", feature_names[before], "raw_mean", feature_names[-before],
               "at_limit", "weight")]
  if (!is.null(object$resamples)) {
    out$bootstrap <- object$bootstrap[cbind(seq_len(nsp), k)]
    if (is.null(model)) out$switched <- species %in% object$switched
    out <- cbind(out, resample_intervals(object, k, lo, hi, level))
  }
  out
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
    f <- curve_features(object$models[col], par, lo, hi, object$x, full = FALSE)
    for (name in what) {
      values <- matrix(f[[name]], nboot)
      enough <- colSums(!is.na(values)) >= nboot / 2
      q <- apply(values, 2, stats::quantile, probs = probs, na.rm = TRUE, names = FALSE)
      q[, !enough] <- NA
      out[rows, paste0(name, c("_lo", "_hi"))] <- t(q)
    }
  }
  as.data.frame(out)
}
