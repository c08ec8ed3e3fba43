# The choice of each species' model: the information criteria (with the
# species' dispersion for QAIC and QAICc), which fits may be chosen at all,
# the criterion's choice among those, and the bootstrap's rules for
# replacing it. Every species is chosen on its own, so a chunk of a table
# is chosen as the whole table would be.

criterion_names <- c("AICc", "AIC", "BIC", "QAICc", "QAIC")

# QAICc where the data can show more variation than the family allows
# (counts, successes out of several trials), AICc where they cannot
# (presences and absences) or where the variance is estimated (gaussian).
default_criterion <- function(family, M) {
  if (family == "poisson" || (family == "binomial" && any(M > 1))) "QAICc" else "AICc"
}

# Species x model matrices of every criterion from the log-likelihoods
# `ll` (species x model) of n sites, the models' numbers of parameters and
# each species' dispersion c-hat (at least 1): QAIC is -2 ll / c-hat +
# 2(k + 1), one parameter more for c-hat itself; the small-sample
# corrections add 2k(k + 1) / (n - k - 1) for their k, infinite where
# n - k - 1 is not positive.
information_criteria <- function(ll, npar, n, dispersion = rep(1, nrow(ll))) {
  k <- matrix(npar, nrow(ll), length(npar), byrow = TRUE)
  correction <- function(k) ifelse(n - k - 1 > 0, 2 * k * (k + 1) / (n - k - 1), Inf)
  aic <- -2 * ll + 2 * k
  qaic <- -2 * ll / dispersion + 2 * (k + 1)
  out <- list(AIC = aic, AICc = aic + correction(k), BIC = -2 * ll + log(n) * k, QAIC = qaic,
              QAICc = qaic + correction(k + 1))
  lapply(out, function(ic) {
    dimnames(ic) <- dimnames(ll)
    ic
  })
}

# Each species' dispersion: the Pearson chi-squared of its most complex
# fitted model (the most parameters; of two as many, the higher
# likelihood) over its residual degrees of freedom. NA for presences and
# absences, whose variance follows from their mean, for the gaussian
# family, whose variance is estimated, and where no degrees of freedom are
# left.
species_dispersion <- function(coefficients, loglik, y, x, M, family, models, whole) {
  nsp <- ncol(y)
  out <- stats::setNames(rep(NA_real_, nsp), colnames(y))
  if (family == "gaussian") return(out)
  npar <- response_npar[as.character(models)]
  most <- which(npar == max(npar))
  df <- length(x) - max(npar)
  if (df <= 0) return(out)
  for (j in seq_len(nsp)) {
    # Presences and absences (whole numbers of one trial) have no
    # dispersion to estimate.
    if (family == "binomial" && M[j] == 1 && (whole || all(y[, j] %in% 0:1))) next
    yj <- y[, j]
    k <- most[which.max(loglik[j, most])]
    mean <- M[j] * response_curve(models[k], as.list(coefficients[j, k, ]), x, range(x))
    variance <- if (family == "poisson") mean else mean * (1 - mean / M[j])
    terms <- (yj - mean)^2 / variance
    terms[yj == mean] <- 0
    out[[j]] <- sum(terms) / df
  }
  out
}

# Where each curve's humps are evaluated: 1024 intervals over the sampled
# range and the sites, in increasing order, with the rank of every site.
hump_positions <- function(x) {
  grid <- min(x) + (max(x) - min(x)) * (0:1024) / 1024
  at <- c(grid, x)
  order <- order(at)
  list(at = at[order], site = match(length(grid) + seq_along(x), order))
}

# Why each fit may not be chosen: curves x models, "" where it may. `coef`
# is curves x models x parameters (a curve: a species, or a species in one
# resample), `occupied` sites x curves (where the curve's data have the
# species). This is the one place where the rules of admissibility meet,
# for the fits and for the resamples alike; model 1 is always admissible
# (but for `held`, the curves x models held at the steepness limit).
fit_flags <- function(coef, occupied, models, rules, held = NULL) {
  flags <- matrix("", dim(coef)[1], length(models), dimnames = dimnames(coef)[1:2])
  for (k in which(models >= 4L)) {
    flags[, k] <- hump_flags(models[k], matrix(coef[, k, ], dim(coef)[1]), occupied, rules)
  }
  # With bound = "exclude", fits held at the steepness limit are passed over.
  if (identical(rules$bound, "exclude")) flags[held & flags == ""] <- "at the bound"
  flags
}

# The humps of models 4 to 7 (one row of `par` per curve) on the fine grid
# and the sites, through the curves that predict() and fitted() evaluate.
# A hump needs at least `min_support` occupied sites where the curve is at
# least exp(-1/2) of the hump's top; a bimodal curve needs two peaks inside
# the range (the curve rises to each and falls from it), with a dip between
# them below `max_dip` times the lower one. Each of the two humps is the
# curve on its side of the dip. Returns "" or the reasons, per curve.
hump_flags <- function(model, par, occupied, rules) {
  where <- rules$positions
  n <- length(where$at)
  # Curves in blocks of about 65000 values, whatever the sites, so that the
  # temporaries stay small beside the fits (a bootstrap flags every refit).
  blocks <- split(seq_len(nrow(par)), (seq_len(nrow(par)) - 1L) %/% max(1L, 2^16 %/% n))
  unlist(lapply(blocks, function(rows) {
    columns <- lapply(seq_len(ncol(par)), function(i) rep(par[rows, i], each = n))
    values <- matrix(response_curve(model, columns, rep(where$at, length(rows)), range(where$at)),
                     n)
    block_flags(model, values, where$site, occupied[, rows, drop = FALSE], rules)
  }), use.names = FALSE)
}

# The flags of curves evaluated at the positions (positions x curves), the
# sites at rows `site`.
block_flags <- function(model, values, site, occupied, rules) {
  central <- exp(-1 / 2)
  if (model < 6L) {
    level <- rep(central * apply(values, 2, max), each = length(site))
    support <- colSums(occupied & values[site, , drop = FALSE] >= level)
    return(ifelse(support < rules$min_support, "few occurrences", ""))
  }
  vapply(seq_len(ncol(values)), function(j) {
    bimodal_flag(values[, j], site, occupied[, j], central, rules)
  }, "")
}

bimodal_flag <- function(v, site, occupied, central, rules) {
  change <- diff(v)
  moves <- which(change != 0)
  rising <- change[moves] > 0
  turns <- which(rising[-length(rising)] & !rising[-1L])
  peaks <- moves[turns] + 1L
  if (length(peaks) < 2L) return("one peak")
  best <- NULL
  for (i in seq_len(length(peaks) - 1L)) for (j in (i + 1L):length(peaks)) {
    lower <- min(v[peaks[i]], v[peaks[j]])
    between <- peaks[i]:peaks[j]
    dip <- between[which.min(v[between])]
    if (v[dip] < rules$max_dip * lower && (is.null(best) || lower > best$lower)) {
      best <- list(lower = lower, left = peaks[i], right = peaks[j], dip = dip)
    }
  }
  if (is.null(best)) return("shallow dip")
  at_site <- v[site]
  left <- sum(occupied & site < best$dip & at_site >= central * v[best$left])
  right <- sum(occupied & site > best$dip & at_site >= central * v[best$right])
  if (min(left, right) < rules$min_support) "few occurrences" else ""
}

# The column of each species' lowest criterion among its admissible
# models; where none is admissible (only where model 1 is not fitted), the
# simplest model's.
lowest_admissible <- function(ic, admissible) {
  ic[!admissible] <- Inf
  max.col(-ic, ties.method = "first")
}

# Akaike weights, exp(-delta / 2) normalised over each species' admissible
# models (0 for the others), delta the difference to the lowest criterion.
akaike_weights <- function(ic, admissible) {
  ic[!admissible] <- Inf
  low <- apply(ic, 1, min)
  w <- exp(-(ic - low) / 2)
  none <- !is.finite(low)
  w[none, ] <- 0
  w[cbind(which(none), lowest_admissible(ic, admissible)[none])] <- 1
  w / rowSums(w)
}

# The resamples' votes: per species and model, the share of resamples
# choosing it (by the criterion, among the fits admissible in that
# resample) and its mean Akaike weight over them. The resamples have as
# many sites as the table, and take each species' dispersion from it.
resample_votes <- function(resamples, npar, n, dispersion, criterion) {
  ll <- resamples$loglik
  nboot <- dim(ll)[3]
  shares <- weights <- matrix(0, dim(ll)[1], dim(ll)[2], dimnames = dimnames(ll)[1:2])
  for (b in seq_len(nboot)) {
    ic <- information_criteria(matrix(ll[, , b], dim(ll)[1]), npar, n, dispersion)[[criterion]]
    admissible <- matrix(resamples$admissible[, , b], dim(ll)[1])
    pick <- cbind(seq_len(nrow(shares)), lowest_admissible(ic, admissible))
    shares[pick] <- shares[pick] + 1
    weights <- weights + akaike_weights(ic, admissible)
  }
  list(shares = shares / nboot, weights = weights / nboot)
}

# The bootstrap's replacement of the criterion's choice (columns `own`):
# the admissible model with the most `support` (the resamples' shares, or
# their mean weights for rule "weight"; of several as high, the simplest)
# replaces it where its support is higher, and for rules "simpler" and
# "weight" only where it is also simpler. Returns the chosen columns.
switch_choice <- function(own, support, admissible, rule) {
  support[!admissible] <- -Inf
  best <- max.col(support, ties.method = "first")
  rows <- seq_along(own)
  better <- support[cbind(rows, best)] > support[cbind(rows, own)]
  if (rule != "always") better <- better & best < own
  ifelse(better, best, own)
}

# The choice for the species of a table, or of a chunk of it: `fits` holds
# the species' log-likelihoods, coefficients and flags at the limit (and
# with a bootstrap the resamples' fits with their admissibility), `y` the
# species' columns and `settings` the fit's: family, models, criterion,
# select, rule and the rules of admissibility. Returns the criteria, the
# dispersion, the flags, the weights and with a bootstrap the resamples'
# votes, and the chosen models.
choose_models <- function(fits, y, x, M, settings) {
  models <- settings$models
  npar <- response_npar[as.character(models)] + (settings$family == "gaussian")
  dispersion <- species_dispersion(fits$coefficients, fits$loglik, y, x, M, settings$family, models,
                                   settings$whole)
  used <- pmax(1, dispersion)
  used[is.na(used)] <- 1
  out <- information_criteria(fits$loglik, npar, length(x), used)
  out$dispersion <- dispersion
  occupied <- if (any(models >= 4L)) y > 0
  out$flags <- fit_flags(fits$coefficients, occupied, models, settings$rules, fits$at_bound)
  out$admissible <- out$flags == ""
  ic <- out[[settings$criterion]]
  own <- lowest_admissible(ic, out$admissible)
  chosen <- own
  out$weights <- akaike_weights(ic, out$admissible)
  if (!is.null(fits$resamples)) {
    votes <- resample_votes(fits$resamples, npar, length(x), used, settings$criterion)
    out$bootstrap <- votes$shares
    out$resample_weights <- votes$weights
    if (settings$select == "bootstrap") {
      support <- if (settings$rule == "weight") votes$weights else votes$shares
      chosen <- switch_choice(own, support, out$admissible, settings$rule)
    }
  }
  species <- colnames(y)
  out$chosen <- stats::setNames(models[chosen], species)
  out$chosen_by_criterion <- stats::setNames(models[own], species)
  out
}
