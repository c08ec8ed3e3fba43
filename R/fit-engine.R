# Maximum-likelihood fits of the five response curves for many species at
# once. Every species (and every starting point of it) is one column of the
# working matrices, so each damped Fisher-scoring step of all of them is a
# few passes of matrix arithmetic. Fits run on the gradient mapped to
# [0, 1], where the curves are
#   mu = 1/(1 + exp(a + b t)) * 1/(1 + exp(c - d t)),
# model 4 with d = b, model 3 with the second factor constant (d = 0) and
# model 2 without it. The logistic factors are evaluated in log space, so
# steep curves neither overflow nor lose their log-likelihood.

response_npar <- c(`1` = 1L, `2` = 2L, `3` = 3L, `4` = 3L, `5` = 4L)

# An exponent this far below 0 makes 1 + exp() exactly 1: a second factor
# with it is exactly 1 at every site, in the fit and in the compiled curves.
response_vanish <- 40

# Limits of the scaled parameters (a, b, c, d): slopes within `bound`,
# intercepts within twice that, so a step placed anywhere on the gradient
# fits inside.
parameter_limits <- function(model, bound) {
  all <- c(2 * bound, bound, 2 * bound + response_vanish, bound)
  all[seq_len(response_npar[[model]])]
}

# The logistic factor 1/(1 + exp(eta)) from one exp() and one log1p():
# the factor p, its complement q = 1 - p, and log(p). exp(-|eta|) never
# overflows, and multiplying by a 0/1 indicator picks a branch exactly.
logistic_parts <- function(eta) {
  e <- exp(-abs(eta))
  inv <- 1 / (1 + e)
  small <- e * inv
  up <- eta > 0
  down <- !up
  list(p = small * up + inv * down, q = inv * up + small * down,
       lp = -(eta * up + log1p(e)))
}

# Log-likelihood, up to a constant, of one model for the columns of `theta`
# (npar x K) against data columns `y` (sites x K); with `derivs`, also the
# score and the expected information (npar^2 x K, column-major).
response_eval <- function(model, theta, data, y, M, w, derivs = TRUE) {
  n <- length(data$t)
  tt <- data$tt
  f1 <- logistic_parts(tt[, 1:2] %*% theta[1:2, , drop = FALSE])
  q1 <- f1$q
  p1 <- f1$p
  if (model == 2L) {
    logmu <- f1$lp
    mu <- p1
  } else if (model == 3L) {
    f2 <- logistic_parts(theta[3, ])
    q2 <- f2$q
    p2 <- f2$p
    logmu <- f1$lp + rep(f2$lp, each = n)
    mu <- p1 * rep(p2, each = n)
  } else {
    slope2 <- if (model == 4L) theta[2, ] else theta[4, ]
    f2 <- logistic_parts(tt[, 1:2] %*% rbind(theta[3, ], -slope2))
    q2 <- f2$q
    p2 <- f2$p
    logmu <- f1$lp + f2$lp
    mu <- p1 * p2
  }
  fm <- M * mu
  if (data$binomial) {
    # 1 - mu as a sum of positive terms keeps its precision near mu = 1.
    one_minus <- if (model == 2L) q1 else if (model == 3L) q1 + p1 * rep(q2, each = n)
                 else q1 + p1 * q2
    one_minus <- pmax(one_minus, .Machine$double.xmin)
    terms <- y * logmu + (M - y) * log(one_minus)
  } else {
    terms <- y * logmu - fm
  }
  ll <- if (is.null(w)) colSums(terms) else colSums(w * terms)
  if (!derivs) return(list(ll = ll))

  # Score and observed information through the derivatives of the
  # log-likelihood by log(mu): r = d loglik / d log(mu), v = -d2 loglik /
  # d log(mu)^2, and the curvature of log(mu) in each linear predictor,
  # d2 log(mu) / d eta^2 = -q p.
  r <- y - fm
  v <- fm
  if (data$binomial) {
    r <- r / one_minus
    v <- (M - y) * mu / (one_minus * one_minus)
  }
  if (!is.null(w)) {
    r <- w * r
    v <- w * v
  }
  rq1 <- r * q1
  R1 <- crossprod(tt[, 1:2], rq1)
  C1 <- crossprod(tt, rq1 * p1)
  vq1 <- v * q1
  S11 <- crossprod(tt, vq1 * q1) + C1
  if (model == 2L) {
    score <- -R1
    info <- rbind(S11[1, ], S11[2, ], S11[2, ], S11[3, ])
  } else if (model == 3L) {
    SB <- crossprod(tt[, 1:2], vq1)
    sr <- colSums(r)
    score <- rbind(-R1, -q2 * sr)
    ac <- q2 * SB[1, ]
    bc <- q2 * SB[2, ]
    cc <- q2 * q2 * colSums(v) + q2 * p2 * sr
    info <- rbind(S11[1, ], S11[2, ], ac, S11[2, ], S11[3, ], bc, ac, bc, cc)
  } else {
    rq2 <- r * q2
    R2 <- crossprod(tt[, 1:2], rq2)
    S12 <- crossprod(tt, vq1 * q2)
    S22 <- crossprod(tt, v * q2 * q2) + crossprod(tt, rq2 * p2)
    if (model == 4L) {
      score <- rbind(-R1[1, ], R2[2, ] - R1[2, ], -R2[1, ])
      ab <- S11[2, ] - S12[2, ]
      bb <- S11[3, ] - 2 * S12[3, ] + S22[3, ]
      bc <- S12[2, ] - S22[2, ]
      info <- rbind(S11[1, ], ab, S12[1, ], ab, bb, bc, S12[1, ], bc, S22[1, ])
    } else {
      score <- rbind(-R1, -R2[1, ], R2[2, ])
      info <- rbind(S11[1, ], S11[2, ], S12[1, ], -S12[2, ],
                    S11[2, ], S11[3, ], S12[2, ], -S12[3, ],
                    S12[1, ], S12[2, ], S22[1, ], -S22[2, ],
                    -S12[2, ], -S12[3, ], -S22[2, ], S22[3, ])
    }
  }
  dimnames(score) <- dimnames(info) <- NULL
  list(ll = ll, score = score, info = info)
}

# The gain in log-likelihood that the quadratic model with score s and
# information H predicts for the step delta.
predicted_gain <- function(H, s, delta, p) {
  out <- colSums(delta * s)
  for (i in seq_len(p)) for (j in seq_len(p)) {
    out <- out - 0.5 * delta[i, ] * H[i + (j - 1L) * p, ] * delta[j, ]
  }
  out
}

# Solves (H + lambda * D) delta = s for every column by Cholesky
# factorisation, D the magnitudes of the diagonal of H kept away from 0;
# H is npar^2 x K (column-major), s npar x K.
solve_damped <- function(H, s, lambda, p) {
  at <- function(i, j) H[i + (j - 1L) * p, ]
  diag_h <- lapply(seq_len(p), function(j) at(j, j))
  scale <- pmax(Reduce(pmax, lapply(diag_h, abs)) * 1e-12, 1e-300)
  A <- matrix(list(), p, p)
  for (j in seq_len(p)) for (i in j:p) {
    A[[i, j]] <- if (i == j) diag_h[[j]] + lambda * pmax(abs(diag_h[[j]]), scale) else at(i, j)
  }
  L <- matrix(list(), p, p)
  for (j in seq_len(p)) {
    d <- A[[j, j]]
    for (m in seq_len(j - 1L)) d <- d - L[[j, m]] * L[[j, m]]
    # Not positive definite at this damping: no step (NA), so the caller
    # damps more.
    d[!(d > 0)] <- NA
    L[[j, j]] <- sqrt(d)
    for (i in seq_len(p - j) + j) {
      e <- A[[i, j]]
      for (m in seq_len(j - 1L)) e <- e - L[[i, m]] * L[[j, m]]
      L[[i, j]] <- e / L[[j, j]]
    }
  }
  z <- vector("list", p)
  for (i in seq_len(p)) {
    e <- s[i, ]
    for (m in seq_len(i - 1L)) e <- e - L[[i, m]] * z[[m]]
    z[[i]] <- e / L[[i, i]]
  }
  delta <- vector("list", p)
  for (i in rev(seq_len(p))) {
    e <- z[[i]]
    for (m in seq_len(p - i) + i) e <- e - L[[m, i]] * delta[[m]]
    delta[[i]] <- e / L[[i, i]]
  }
  do.call(rbind, delta)
}

# The data of the given species, one column each: counts, trials per site
# (M times the sites a bin holds) and case weights. Trials the same for
# every species stay one number or one column, recycled.
data_columns <- function(data, species) {
  size <- data$size
  M <- data$M[species]
  if (is.matrix(size)) {
    size <- size[, species, drop = FALSE]
  } else if (all(M == M[1])) {
    M <- M[1]
  }
  list(y = data$y[, species, drop = FALSE],
       M = if (length(M) == 1L) M * size else rep(M, each = length(data$t)) * size,
       w = if (is.null(data$w)) NULL else data$w[, species, drop = FALSE])
}

# Damped Newton (Levenberg-Marquardt) from the starts in `theta`,
# column k for species `species[k]`, within the box `limits`. A step is
# taken only where it does not lower the log-likelihood, so every column
# ends at least as high as it started. A fit ends when its steps become
# small, or when three steps in a row gain less than 1e-10 relative while
# the parameters still move: then it is as close to a supremum at infinite
# parameters as the likelihood can tell, and is flagged as unbounded.
response_optimise <- function(model, theta, species, data, maxit = 100L, gain_tol = 1e-10,
                              step_tol = 1e-7) {
  p <- nrow(theta)
  limits <- parameter_limits(model, data$bound)
  theta <- pmin(pmax(theta, -limits), limits)
  cols <- function(k) data_columns(data, species[k])
  all <- seq_len(ncol(theta))
  d <- cols(all)
  cur <- response_eval(model, theta, data, d$y, d$M, d$w)
  lambda <- rep(1e-4, ncol(theta))
  growth <- rep(2, ncol(theta))
  stalled <- integer(ncol(theta))
  rising <- logical(ncol(theta))
  active <- all[is.finite(cur$ll)]
  for (it in seq_len(maxit)) {
    if (!length(active)) break
    th <- theta[, active, drop = FALSE]
    score <- cur$score[, active, drop = FALSE]
    info <- cur$info[, active, drop = FALSE]
    # Parameters held at a limit by a score pushing outwards stay there.
    held <- (th >= limits & score > 0) | (th <= -limits & score < 0)
    if (any(held)) {
      score[held] <- 0
      for (j in seq_len(p)) for (i in seq_len(p)) {
        hold <- held[i, ] | held[j, ]
        info[i + (j - 1L) * p, hold] <- if (i == j) 1 else 0
      }
    }
    step <- solve_damped(info, score, lambda[active], p)
    predicted <- predicted_gain(info, score, step, p)
    # A near-Newton step that promises next to nothing and barely moves:
    # the fit is at its maximum, and evaluating the step would only confirm it.
    settled <- is.finite(predicted) & predicted <= gain_tol * (1 + abs(cur$ll[active])) &
      lambda[active] <= 1e-3 & colSums(abs(step) > 1e-3) == 0
    if (any(settled)) {
      active <- active[!settled]
      if (!length(active)) break
      th <- th[, !settled, drop = FALSE]
      step <- step[, !settled, drop = FALSE]
      predicted <- predicted[!settled]
    }
    trial <- pmin(pmax(th + step, -limits), limits)
    d <- cols(active)
    ev <- response_eval(model, trial, data, d$y, d$M, d$w)
    gain <- ev$ll - cur$ll[active]
    ok <- is.finite(ev$ll) & gain >= 0
    took <- active[ok]
    moved <- abs(trial - th)[, ok, drop = FALSE]
    theta[, took] <- trial[, ok]
    cur$ll[took] <- ev$ll[ok]
    cur$score[, took] <- ev$score[, ok]
    cur$info[, took] <- ev$info[, ok]
    # Damping follows how well the quadratic model predicted the gain.
    rho <- gain[ok] / predicted[ok]
    rho[!is.finite(rho)] <- 1
    lambda[took] <- pmax(lambda[took] * pmax(1 / 3, 1 - (2 * rho - 1)^3), 1e-12)
    growth[took] <- 2
    refused <- active[!ok]
    lambda[refused] <- lambda[refused] * growth[refused]
    growth[refused] <- growth[refused] * 2
    small_step <- colSums(moved > step_tol * (1 + abs(theta[, took, drop = FALSE]))) == 0
    flat <- gain[ok] <= gain_tol * (1 + abs(ev$ll[ok]))
    # Only near-Newton steps tell that the likelihood has flattened out;
    # heavily damped ones are small anyway.
    stalled[took] <- ifelse(flat & lambda[took] <= 1e-3, stalled[took] + 1L, 0L)
    rising[took] <- !small_step
    done <- rep(FALSE, length(active))
    done[ok] <- (flat & small_step) | stalled[took] >= 3L
    done <- done | lambda[active] > 1e15
    active <- active[!done]
  }
  # Still moving, but no longer gaining: the supremum is at infinity.
  unbounded <- rising & stalled >= 3L
  unbounded[active] <- TRUE
  list(theta = theta, ll = cur$ll, unbounded = unbounded)
}

# Per-species summaries the starting values are built from: the proportion
# of the largest possible response, the weighted mean and spread of the
# positions, and the highest mean response in five stretches of the
# gradient.
response_moments <- function(data) {
  t <- data$t
  # Successes and trials per site, counting case weights and bins.
  wt <- if (is.null(data$w)) matrix(data$size, length(t), ncol(data$y)) else data$w
  wy <- if (is.null(data$w)) data$y else data$w * data$y
  total <- colSums(wy)
  phat <- total / (data$M * colSums(wt))
  centre <- colSums(wy * t) / pmax(total, 1e-300)
  spread <- sqrt(colSums(wy * outer(t, centre, "-")^2) / pmax(total, 1e-300))
  stretch <- pmin(floor(t * 5), 4)
  highest <- apply(rowsum(wy, stretch) / rowsum(wt, stretch), 2, max, na.rm = TRUE) / data$M
  list(phat = pmin(phat, 1), centre = centre, spread = pmax(spread, 0.02),
       high = pmin(pmax(highest, phat, 0.01), 0.99),
       mean_t = colSums(wt * t) / colSums(wt))
}

logit_down <- function(p) stats::qlogis(p, lower.tail = FALSE)

# Unimodal starts: a hump of the given half-width around each species'
# weighted mean position, as high as its highest stretch.
hump_start <- function(mom, halfwidth, steep) {
  k <- steep * halfwidth - stats::qlogis(sqrt(mom$high))
  rbind(-steep * (mom$centre + halfwidth) + k, steep, steep * (mom$centre - halfwidth) + k)
}

# The `few` starts of highest likelihood for each species, from starts
# stacked species-fastest in the columns of theta.
best_starts <- function(model, theta, nsp, few, data) {
  limits <- parameter_limits(model, data$bound)
  theta <- pmin(pmax(theta, -limits), limits)
  sp <- seq_len(nsp)
  d <- data_columns(data, rep(sp, ncol(theta) / nsp))
  ll <- matrix(response_eval(model, theta, data, d$y, d$M, d$w, derivs = FALSE)$ll, nsp)
  ll[is.na(ll)] <- -Inf
  rank <- matrix(t(apply(-ll, 1, order))[, seq_len(few)], nsp)
  theta[, as.vector((rank - 1L) * nsp + sp), drop = FALSE]
}

# Sigmoids falling (or rising) steeply at seven places along the gradient:
# starts that reach curves a start at the species' mean would not.
sigmoid_starts <- function(nsp, shift = 0) {
  places <- c(0.03, 0.1, 0.3, 0.5, 0.7, 0.9, 0.97)
  unlist(lapply(places, function(at) lapply(c(-10, 10), function(b) {
    rbind(rep(-b * at, nsp) + shift, b)
  })), recursive = FALSE)
}

# Every model for every species of `data` from many starts; nested models
# first, so each model starts from the best fits of the models nested in
# it, mapped to its parameters, and from starts spread over the shapes it
# can take. Keeps each species' best fit: scaled parameters (npar x species
# per model) and flags of fits whose supremum lies at infinite parameters.
multistart_fits <- function(models, data, ...) {
  nsp <- ncol(data$y)
  mom <- response_moments(data)
  sp <- seq_len(nsp)
  best <- list()
  unbounded <- list()
  other_direction <- NULL
  # The starts are scored first; each species is fitted from its best six.
  keep_best <- function(model, starts, few = 6L) {
    k <- length(starts)
    theta <- do.call(cbind, starts)
    if (k > few) {
      theta <- best_starts(model, theta, nsp, few, data)
      k <- few
    }
    fit <- response_optimise(model, theta, rep(sp, k), data, ...)
    ll <- matrix(fit$ll, nsp, k)
    ll[is.na(ll)] <- -Inf
    pick <- max.col(ll, ties.method = "first")
    column <- (pick - 1L) * nsp + sp
    unbounded[[model]] <<- fit$unbounded[column]
    if (model == 3L) other_direction <<- best_other_direction(fit$theta, ll, pick)
    fit$theta[, column, drop = FALSE]
  }
  # A species at every site (or none) is flat at exactly 1 (or 0): any
  # |a| beyond 40 gives that curve, bit for bit.
  a1 <- logit_down(mom$phat)
  best[[1]] <- rbind(pmin(pmax(a1, -response_vanish), response_vanish))
  unbounded[[1]] <- !is.finite(a1)
  if (any(models >= 2L)) {
    towards <- ifelse(mom$centre >= mom$mean_t, -4, 4)
    # The binomial log-likelihood of model 2 is concave in (a, b): it has
    # one maximum (or a supremum at infinity), whatever the start.
    best[[2]] <- keep_best(2L, c(list(rbind(best[[1]][1, ], 0),
                                      rbind(a1 - towards * mom$centre, towards)),
                                 if (!data$binomial) sigmoid_starts(nsp)))
  }
  th2 <- best[[2]]
  if (any(models == 3L | models == 5L)) {
    plateau <- logit_down(mom$high)
    best[[3]] <- keep_best(3L, c(list(rbind(th2, -response_vanish),
                                      rbind(th2[1, ] + log(mom$high), th2[2, ], plateau),
                                      rbind(best[[1]][1, ], 0, 0)),
                                 lapply(sigmoid_starts(nsp, log(mom$high)), rbind, plateau)))
  }
  if (any(models >= 4L)) {
    steep <- 2 / mom$spread
    humps <- lapply(c(0.1, 0.3, 0.5, 0.7, 0.9), function(at) {
      hump_start(list(centre = rep(at, nsp), high = mom$high), 0.1, 20)
    })
    best[[4]] <- keep_best(4L, c(list(rbind(th2, -response_vanish + pmin(0, th2[2, ])),
                                      hump_start(mom, mom$spread, steep),
                                      hump_start(mom, 2 * mom$spread, steep)), humps))
  }
  if (any(models == 5L)) {
    th3 <- best[[3]]
    th4 <- best[[4]]
    skew <- function(f) rbind(th4[1, ], th4[2, ] * f, th4[3, ], th4[2, ] / f)
    # The sigmoid of model 2 cut off by a steep second factor, at places
    # along the gradient and just outside the species' first and last sites.
    cut <- lapply(sigmoid_starts(nsp), function(step) rbind(th2, -step[1, ], step[2, ]))
    cut <- c(cut, edge_cuts(data, th2))
    best[[5]] <- keep_best(5L, c(list(rbind(th3, 0), rbind(th4, th4[2, ]), skew(1.5),
                                      skew(1 / 1.5), skew(3), skew(1 / 3)), cut))
  }
  list(theta = best, unbounded = unbounded, other_direction = other_direction)
}

# The best fit of each species among those whose curve runs the other way
# (slope b of the other sign) than its best fit, from fits stacked
# species-fastest in the columns of theta with log-likelihoods ll
# (species x starts); the best fit itself where there is none.
best_other_direction <- function(theta, ll, pick) {
  nsp <- nrow(ll)
  sp <- seq_len(nsp)
  direction <- matrix(sign(theta[2, ]), nsp)
  ll[direction == direction[cbind(sp, pick)]] <- -Inf
  other <- max.col(ll, ties.method = "first")
  none <- !is.finite(ll[cbind(sp, other)])
  other[none] <- pick[none]
  theta[, (other - 1L) * nsp + sp, drop = FALSE]
}

# Where each species' curve is cut off at the ends of its occupied range:
# just before its first site and just after its last, with a steepness.
# `sharp` cuts halfway to the neighbouring site at the limit of the
# slopes, so that the sites on either side are within exp(-20) of the
# curve's limits: a start at the supremum of such a step rather than many
# steps away from it.
edge_places <- function(data, sharp = FALSE) {
  occupied <- data$y > 0
  first <- apply(occupied, 2, function(o) min(data$t[o]))
  last <- apply(occupied, 2, function(o) max(data$t[o]))
  if (!sharp) return(list(low = first - 0.01, high = last + 0.01, steep_low = 50, steep_high = 50))
  before <- vapply(first, function(f) max(c(data$t[data$t < f], f - 0.02)), 0)
  after <- vapply(last, function(l) min(c(data$t[data$t > l], l + 0.02)), 0)
  list(low = (before + first) / 2, high = (last + after) / 2, steep_low = data$bound,
       steep_high = data$bound)
}

# Model 2's fit cut off steeply at each end of each species' occupied
# range, as starts of model 5.
edge_cuts <- function(data, th2, sharp = FALSE) {
  at <- edge_places(data, sharp)
  list(rbind(th2, at$steep_low * at$low, at$steep_low),
       rbind(-at$steep_high * at$high, at$steep_high, th2[1, ], -th2[2, ]))
}

# Plateaus that begin steeply at the start of each species' occupied range,
# or end at its end, at the species' share of the sites within, as starts
# of model 3: a few empty sites at one end of the gradient make such a
# step, too narrow for pooled sites to show.
edge_steps <- function(data) {
  at <- edge_places(data, sharp = TRUE)
  plateau <- function(inside) {
    share <- colSums(data$y * inside) / (data$M * colSums(inside))
    logit_down(pmin(pmax(share, 0.01), 0.99))
  }
  list(rbind(at$steep_low * at$low, -at$steep_low, plateau(outer(data$t, at$low, ">="))),
       rbind(-at$steep_high * at$high, at$steep_high, plateau(outer(data$t, at$high, "<="))))
}

# The sites pooled into equal stretches of the gradient: successes and
# trials summed, at the mean position of each stretch. Fits on these are
# close to the fits on all sites at a fraction of the cost.
binned_data <- function(data, nbins) {
  bin <- pmin(floor(data$t * nbins), nbins - 1)
  sites <- as.vector(rowsum(rep(1, length(data$t)), bin))
  t <- as.vector(rowsum(data$t, bin)) / sites
  weights <- if (is.null(data$w)) rep(1, length(data$t)) else data$w
  wy <- if (is.null(data$w)) data$y else data$w * data$y
  size <- rowsum(weights, bin, reorder = TRUE)
  list(t = t, tt = cbind(1, t, t * t, deparse.level = 0), binomial = data$binomial, w = NULL,
       size = if (is.null(data$w)) as.vector(size) else unname(size), bound = data$bound,
       y = unname(rowsum(wy, bin)), M = data$M)
}

# Every model for every species of `data`. Tables of many sites are first
# fitted from many starts on sites pooled into stretches of the gradient,
# and each model is then fitted on all sites from that fit (model 5 also
# from the fits of models 3 and 4). Where a nested model's fit comes out
# higher, fit_species_models() puts it in, mapped exactly.
fit_nested_models <- function(models, data, nbins = 50L) {
  if (length(data$t) <= 2L * nbins) return(multistart_fits(models, data))
  # The pooled fits only guide those on all sites: near their maxima is enough.
  guided <- multistart_fits(models, binned_data(data, nbins), maxit = 30L, gain_tol = 1e-7,
                            step_tol = 1e-4)
  guide <- guided$theta
  nsp <- ncol(data$y)
  sp <- seq_len(nsp)
  best <- list(guide[[1]])
  unbounded <- list(abs(guide[[1]][1, ]) >= response_vanish)
  # Each group of starts gives its best few, by their log-likelihood on
  # all sites.
  polish <- function(model, ...) {
    groups <- list(...)
    theta <- do.call(cbind, lapply(groups, function(g) {
      theta <- do.call(cbind, g$starts)
      if (length(g$starts) > g$few) theta <- best_starts(model, theta, nsp, g$few, data)
      theta
    }))
    k <- ncol(theta) / nsp
    fit <- response_optimise(model, theta, rep(sp, k), data)
    ll <- matrix(fit$ll, nsp, k)
    ll[is.na(ll)] <- -Inf
    column <- (max.col(ll, ties.method = "first") - 1L) * nsp + sp
    unbounded[[model]] <<- fit$unbounded[column]
    fit$theta[, column, drop = FALSE]
  }
  from <- function(starts, few = 1L) list(starts = starts, few = few)
  if (any(models >= 2L)) best[[2]] <- polish(2L, from(list(guide[[2]])))
  if (any(models == 3L | models == 5L)) {
    # Rising and falling plateaus of weak species can be close on pooled
    # sites and apart on all of them: the best of each goes on.
    best[[3]] <- polish(3L, from(list(guide[[3]])), from(list(guided$other_direction)),
                        from(edge_steps(data)))
  }
  if (any(models >= 4L)) best[[4]] <- polish(4L, from(list(guide[[4]])))
  if (any(models == 5L)) {
    # The cut-off curves reach fits that start low and end high: one of them
    # always goes along with the best two of the other starts.
    best[[5]] <- polish(5L, from(list(guide[[5]], rbind(best[[3]], 0),
                                      rbind(best[[4]], best[[4]][2, ])), 2L),
                        from(edge_cuts(data, best[[2]], sharp = TRUE)))
  }
  list(theta = best, unbounded = unbounded)
}

# Scaled parameters back on the scale of x, as the compiled curves take
# them: with t = (x - x0) / r, a + b t = (a - b x0 / r) + (b / r) x and
# c - d t = (c + d x0 / r) - (d / r) x. Unused parameters are 0; model 4
# has d = b.
unscale_parameters <- function(model, theta, x0, r) {
  nsp <- ncol(theta)
  out <- matrix(0, nsp, 4, dimnames = list(NULL, c("a", "b", "c", "d")))
  if (model == 1L) {
    out[, "a"] <- theta[1, ]
    return(out)
  }
  b <- theta[2, ] / r
  out[, "b"] <- b
  out[, "a"] <- theta[1, ] - b * x0
  if (model == 3L) out[, "c"] <- theta[3, ]
  if (model >= 4L) {
    d <- if (model == 4L) b else theta[4, ] / r
    out[, "d"] <- d
    out[, "c"] <- theta[3, ] + d * x0
  }
  out
}

# Log-likelihood of every species from the compiled curves' arithmetic on
# the original positions, with the family's full density.
curve_loglik <- function(model, par, data) {
  n <- length(data$x)
  mu <- hof_curve(model, lapply(1:4, function(j) rep(par[, j], each = n)), data$x)
  size <- rep(data$M, each = n)
  terms <- if (data$binomial) {
    stats::dbinom(data$y, size, mu, log = TRUE)
  } else {
    stats::dpois(data$y, size * mu, log = TRUE)
  }
  if (!is.null(data$w)) {
    terms[data$w == 0] <- 0
    terms <- data$w * terms
  }
  colSums(matrix(terms, n))
}

# A nested model's parameters as those of a larger model that gives the
# same curve at every site, bit for bit.
nest_parameters <- function(from, to, par, x) {
  if (from == 1L) par[, "b"] <- 0
  if (from <= 2L && to == 3L) par[, "c"] <- -response_vanish
  if (from <= 2L && to >= 4L) {
    # (-d) x + c stays at or below -40 at every site: the factor is 1.
    par[, "d"] <- par[, "b"]
    par[, "c"] <- -response_vanish + vapply(par[, "b"], function(b) min(b * x), 0)
  }
  if (from == 3L && to == 5L) par[, "d"] <- 0
  par
}

response_nesting <- list(`2` = 1L, `3` = 2L, `4` = 2L, `5` = c(3L, 4L))

# Fits of all models for the species (columns) of `data`: parameters on the
# scale of x, log-likelihoods, and whether a fit ended at the limit of its
# parameters.
fit_species_models <- function(models, data) {
  fit <- fit_nested_models(models, data)
  x0 <- min(data$x)
  r <- max(data$x) - x0
  fitted <- sort(unique(c(models, unlist(response_nesting[as.character(models)]), 1L)))
  fitted <- seq_len(max(fitted))
  par <- ll <- bound <- list()
  for (m in fitted) {
    par[[m]] <- unscale_parameters(m, fit$theta[[m]], x0, r)
    ll[[m]] <- curve_loglik(m, par[[m]], data)
    limits <- parameter_limits(m, data$bound)
    bound[[m]] <- apply(abs(fit$theta[[m]]) >= limits * (1 - 1e-9), 2, any) | fit$unbounded[[m]]
    # Rounding on the way back must not break the nesting: where a nested
    # model comes out higher, its curve stands in.
    for (from in response_nesting[[as.character(m)]]) {
      worse <- which(ll[[m]] < ll[[from]])
      if (length(worse)) {
        par[[m]][worse, ] <- nest_parameters(from, m, par[[from]][worse, , drop = FALSE], data$x)
        ll[[m]][worse] <- ll[[from]][worse]
        bound[[m]][worse] <- bound[[from]][worse]
      }
    }
  }
  list(par = par[models], ll = ll[models], bound = bound[models])
}
