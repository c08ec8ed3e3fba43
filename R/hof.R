#' Logistic response curves: value and slope
#'
#' Five response curves of a species along a gradient, built from one or two
#' logistic factors, with parameters a, b, c and d:
#' \describe{
#'   \item{1}{flat: \eqn{\mu = 1/(1 + e^a)};}
#'   \item{2}{monotone sigmoid: \eqn{\mu = 1/(1 + e^{a + bx})}{mu = 1/(1 + e^(a + bx))};}
#'   \item{3}{sigmoid with a plateau below 1:
#'     \eqn{\mu = 1/(1 + e^{a + bx}) \cdot 1/(1 + e^c)}{mu = 1/(1 + e^(a + bx)) * 1/(1 + e^c)};}
#'   \item{4}{symmetric unimodal (meant for \eqn{d = b}):
#'     \eqn{\mu = 1/(1 + e^{a + bx}) \cdot 1/(1 + e^{c - dx})}{mu = 1/(1 + e^(a + bx)) * 1/(1 + e^(c - dx))};}
#'   \item{5}{skewed unimodal, the same formula with any \eqn{d}.}
#' }
#' A positive b makes the first factor fall along the gradient, so the
#' sigmoid curves of models 2 and 3 decrease with x when b is positive and
#' increase when it is negative; in models 4 and 5 the second factor rises
#' with x when d is positive, and the curve is unimodal when b and d are both
#' positive. Each model is a special or limiting case of the next: model 4
#' is model 5 with d = b, model 3 is model 5 with d = 0, model 2 is model 3
#' as c goes to minus infinity, and model 1 is model 2 with b = 0.
#'
#' Exponents are capped just below the logarithm of the largest double, so
#' the curves never overflow: far out they come to tiny positive values or
#' exactly 0 and 1. The slope is \eqn{d\mu/dx}{d mu / dx} at each position; for model
#' 4 it is exact only when \eqn{d = b}. Values and slopes are computed for
#' all positions at once with the operations of the package's compiled
#' routines `HOF` and `dHOF`, in the same order, and agree with them to the
#' last bit; a million positions take a fraction of a second.
#'
#' @param x Gradient positions: finite numbers; for `plot()`, the
#'   `"sedge_hof"` data frame of curves from `hof_response()`. Positions
#'   whose curves would need more than nine tenths of the free memory
#'   (about 5.5 doubles per position and model, and 3 per position) are
#'   refused before anything is computed.
#' @param model Model numbers, whole numbers from 1 to 5; each is evaluated
#'   at every position.
#' @param par The parameters, in the order a, b, c, d. Either one numeric
#'   vector shared by all models, or one set per model: a matrix with one row
#'   per model, or a list with one vector per model. A vector may be named
#'   (`c(a = -2, b = 1)`) or unnamed; unnamed, it holds all four or just
#'   those the model uses (two numbers for model 2, three for models 3 and
#'   4). Unused parameters count as 0 and a missing d of model 4 is b. An
#'   element named f (the fifth parameter of [fit_responses()]' bimodal
#'   model 7, `NA` in its `coef()` for these models) is ignored.
#' @return A data frame of class `"sedge_hof"` with columns `model`, `x`, `mu`
#'   (the response, between 0 and 1) and `slope`, one row per model and
#'   position (positions vary fastest). The parameters, one row per model,
#'   are in attribute `"par"`.
#' @references
#' Huisman, J., Olff, H. and Fresco, L.F.M. (1993) A hierarchical set of
#' models for species response analysis. *Journal of Vegetation Science*
#' **4**, 37--46. \doi{10.2307/3235732}
#' @seealso [fit_responses()] fits these curves to species data; [bimodal_response()]
#'   evaluates its bimodal models 6 and 7.
#' @examples
#' curves <- hof_response(seq(-5, 5, by = 0.1), model = 1:5, par = c(-2, 1, 1.5, 1))
#' head(curves)
#' plot(curves)
#' plot(curves, what = "slope")
#'
#' # One set of parameters per model: a rising sigmoid and a skewed curve.
#' par <- rbind(c(a = 2, b = -1, c = 0, d = 0), c(a = -3, b = 1, c = 2, d = 0.5))
#' plot(hof_response(seq(-5, 5, by = 0.1), model = c(2, 5), par = par))
#' @export
hof_response <- function(x, model = 2, par) {
  model <- check_models(model)
  par <- curve_parameters(par, model)
  if (!is.numeric(x) || length(x) == 0L) stop_arg("x", "must be a numeric vector of positions")
  check_memory(curve_bytes(length(x), length(model)), "x",
               sprintf("holds %.0f positions, which for %s", length(x), count_of(length(model), "model")))
  check_finite(x, "x")
  x <- as.double(x)
  n <- length(x)
  mu <- slope <- numeric(n * length(model))
  for (k in seq_along(model)) {
    rows <- (k - 1L) * n + seq_len(n)
    mu[rows] <- hof_curve(model[k], par[k, ], x)
    slope[rows] <- hof_slope(model[k], par[k, ], x, mu[rows])
  }
  out <- data.frame(model = rep(model, each = n), x = rep(x, length(model)), mu = mu,
                    slope = slope)
  attr(out, "par") <- par
  class(out) <- c("sedge_hof", "data.frame")
  out
}

# The most hof_response() holds at once, as measured: per position and
# model the four columns of the result and the curve's intermediates, per
# position the positions as doubles and their checks.
curve_bytes <- function(n, nmodel) 8 * (5.5 * n * nmodel + 3 * n)

# The parameter sets given, one per model: a list of them, the rows of a
# matrix or data frame, or one vector for every model.
parameter_sets <- function(par, model) {
  if (is.list(par) && !is.data.frame(par)) {
    if (length(par) != length(model)) {
      stop_arg("par", sprintf("has %d parameter sets for %d models", length(par), length(model)))
    }
    return(par)
  }
  if (is.matrix(par) || is.data.frame(par)) {
    if (nrow(par) != length(model)) {
      stop_arg("par", sprintf("has %d rows for %d models", nrow(par), length(model)))
    }
    par <- as.matrix(par)
    return(lapply(seq_len(nrow(par)), function(i) par[i, ]))
  }
  rep(list(par), length(model))
}

# Parameters as a matrix with one row (a, b, c, d) per model.
curve_parameters <- function(par, model) {
  rows <- parameter_sets(par, model)
  out <- t(vapply(seq_along(model), function(k) one_parameter_set(rows[[k]], model[k]), numeric(4)))
  dimnames(out) <- list(NULL, c("a", "b", "c", "d"))
  out
}

one_parameter_set <- function(p, model) {
  # f belongs to the bimodal model 7 of the fits: coef() of fit_responses()
  # gives it, NA for the other models, whose rows are taken as they are. A
  # model 7 row is two humps, which these curves are not.
  if (!is.null(names(p)) && !is.list(p) && "f" %in% names(p)) {
    if (!all(is.na(p[names(p) == "f"]))) {
      stop_arg("par", "has f, the second hump's slope of the bimodal model 7, whose curve is two ",
               "humps: predict() of the fit evaluates it (hof_response() takes models 1 to 5)")
    }
    p <- p[names(p) != "f"]
  }
  needed <- c(1L, 2L, 3L, 3L, 4L)[model]
  letters4 <- c("a", "b", "c", "d")
  given <- names(p)
  unnamed <- is.null(given) || all(given == "")
  if (!is.numeric(p) || !(length(p) %in% c(if (unnamed) needed else seq_len(4), 4L)) ||
      anyNA(p) || any(!is.finite(p))) {
    stop_arg("par", sprintf("must be four finite numbers (a, b, c, d), or the %d that model %d uses",
                            needed, model))
  }
  if (unnamed) {
    given <- letters4[seq_along(p)]
  } else if (!all(given %in% letters4) || anyDuplicated(given)) {
    stop_arg("par", "may only be named a, b, c and d")
  }
  missing <- setdiff(letters4[seq_len(needed)], given)
  if (length(missing)) {
    stop_arg("par", sprintf("lacks %s for model %d", paste(missing, collapse = ", "), model))
  }
  out <- c(a = 0, b = 0, c = 0, d = 0)
  out[given] <- as.double(p)
  if (model == 4L && !"d" %in% given) out[["d"]] <- out[["b"]]
  out
}

# The curves and slopes for many positions at once, with the operations of
# the compiled HOF and dHOF in the same order, so that they agree to the last
# bit. Parameters may be single numbers or vectors as long as x.

# The double just below log(.Machine$double.xmax): capped exponentials stay
# finite.
hof_expcap <- 709.782712893384

# which() skips NaN comparisons, so a NaN exponent passes through unchanged
# (pmin() would not keep its bits).
capped_exp <- function(v) {
  v[which(v > hof_expcap)] <- hof_expcap
  exp(v)
}

hof_curve <- function(model, par, x) {
  a <- par[[1]]; b <- par[[2]]; c <- par[[3]]; d <- par[[4]]
  n <- max(length(x), length(a))
  switch(model,
    rep_len(1 / (capped_exp(a) + 1), n),
    1 / (capped_exp(x * b + a) + 1),
    (1 / (capped_exp(c) + 1)) / (capped_exp(x * b + a) + 1),
    (1 / (capped_exp((-d) * x + c) + 1)) / (capped_exp(x * b + a) + 1),
    (1 / (capped_exp((-d) * x + c) + 1)) / (capped_exp(x * b + a) + 1)
  )
}

# The flat curve's slope is +0 (the compiled routine leaves it as it was).
hof_slope <- function(model, par, x, mu) {
  a <- par[[1]]; b <- par[[2]]; c <- par[[3]]; d <- par[[4]]
  if (model == 1L) return(numeric(length(mu)))
  m <- mu * mu
  u <- capped_exp(x * b + a)
  f <- 0
  g <- 0
  if (model == 3L) {
    f <- capped_exp((a + c) + x * b) * ((-b) * m)
  } else if (model >= 4L) {
    f <- (d * m) * capped_exp(c - x * d)
    if (model == 5L) g <- ((d - b) * m) * capped_exp((a + c) + (b - d) * x)
  }
  u * ((-b) * m) + f + g
}

#' @rdname hof_response
#' @param what Which to draw: the response `"mu"` or its `"slope"`.
#' @param main,xlab,ylab Title and axis labels; the defaults describe the
#'   curves.
#' @param col,lty Colours and line types, one per model (recycled).
#' @param legend Where to put the legend of the models (a keyword of
#'   [graphics::legend()]), or `NULL` for none.
#' @param ... Further graphical parameters passed to [graphics::matplot()].
#' @return `plot()` draws the curves, one line per model, and returns `x`
#'   invisibly.
#' @export
plot.sedge_hof <- function(x, what = c("mu", "slope"), main = "Response curves",
                           xlab = "Gradient position",
                           ylab = if (what == "mu") "Response" else "Slope of the response",
                           col = seq_along(models), lty = seq_along(models),
                           legend = "topright", ...) {
  what <- match_choice(what)
  models <- unique(x$model)
  positions <- x$x[x$model == models[1]]
  values <- matrix(x[[what]], nrow = length(positions))
  col <- rep_len(col, length(models))
  lty <- rep_len(lty, length(models))
  graphics::matplot(positions, values, type = "l", lty = lty, col = col, xlab = xlab,
                    ylab = ylab, main = main, ...)
  if (!is.null(legend)) {
    graphics::legend(legend, paste("model", models), lty = lty, col = col, bty = "n")
  }
  invisible(x)
}

#' Bimodal response curves: value and slope
#'
#' The bimodal models 6 and 7 of [fit_responses()], two humps on the
#' sampled range scaled to \[0, 1\], \eqn{t = (x - lo)/(hi - lo)}{t = (x - lo) / (hi - lo)}
#' from the lowest site `lo` to the highest `hi`:
#' \deqn{\mu = \frac{1}{1 + e^{a + bt}} \frac{1}{1 + e^{c - bt}} +
#'   \frac{1}{1 + e^{a + b(t - d)}} \frac{1}{1 + e^{c - f(t - d)}},}{mu =
#'   1/(1 + exp(a + b t)) / (1 + exp(c - b t)) + 1/(1 + exp(a + b (t - d))) / (1 + exp(c - f (t - d))),}
#' with f = b for model 6 (two humps of one shape, the second shifted by
#' d) and f the second hump's own slope of rising for model 7. Both humps
#' rise from c at their own origin, 0 and d on the unit scale, which makes
#' the models independent of the origin and the unit of `x`. This is the
#' scale of the coefficients of models 6 and 7 that [fit_responses()]
#' reports (`coef()`), and `bimodal_response()` evaluates them on `x` with
#' the sampled range as `range`. Each hump is evaluated as model 5 of
#' [hof_response()], with the operations of the compiled curve routine.
#'
#' @param x Gradient positions: finite numbers.
#' @param model 6 or 7 (or both); each is evaluated at every position.
#' @param par The parameters a, b, c, d and f (model 7; ignored for model
#'   6), on the unit scale: a numeric vector shared by all models, named or
#'   in that order (four numbers suffice for model 6), or a matrix with one
#'   row per model, as `coef()` of a fit gives them.
#' @param range The lowest and highest site of the fit, between which the
#'   unit scale runs from 0 to 1 (`range(fit$x)`).
#' @return A data frame of class `"sedge_hof"` as from [hof_response()]:
#'   columns `model`, `x`, `mu` and `slope` (\eqn{d\mu/dx}{d mu / dx}, on the
#'   scale of `x`), the parameters in attribute `"par"`.
#' @references
#' Jansen, F. and Oksanen, J. (2013) How to model species responses along
#' ecological gradients -- Huisman-Olff-Fresco models revisited. *Journal of
#' Vegetation Science* **24**, 1108--1117. \doi{10.1111/jvs.12050}
#' @seealso [hof_response()] for models 1 to 5, [fit_responses()].
#' @examples
#' data(mite, mite.env, package = "vegan")
#' fit <- fit_responses((mite[, "Ceratoz1", drop = FALSE] > 0) * 1, mite.env$WatrCont,
#'                      models = 6:7)
#' curves <- bimodal_response(mite.env$WatrCont, 6:7, coef(fit)[1, , ], range(mite.env$WatrCont))
#' # The fitted values at the sites, from the reported coefficients.
#' all.equal(curves$mu[curves$model == 7], unname(fitted(fit, model = 7)[, 1]))
#' plot(bimodal_response(seq(100, 800, by = 5), 6:7, coef(fit)[1, , ], c(100, 800)))
#' @export
bimodal_response <- function(x, model = 6, par, range) {
  model <- check_models(model, highest = 7L)
  if (any(model < 6L)) stop_arg("model", "must be 6 or 7 (see hof_response() for 1 to 5)")
  if (!is.numeric(x) || length(x) == 0L) stop_arg("x", "must be a numeric vector of positions")
  check_finite(x, "x")
  if (!is.numeric(range) || length(range) != 2L || any(!is.finite(range)) ||
      !(range[1] < range[2])) {
    stop_arg("range", "must be two finite numbers, the lowest site and the highest")
  }
  par <- bimodal_parameters(par, model)
  x <- as.double(x)
  t <- unit_position(x, range)
  n <- length(x)
  mu <- slope <- numeric(n * length(model))
  for (k in seq_along(model)) {
    rows <- (k - 1L) * n + seq_len(n)
    mu[rows] <- bimodal_curve(model[k], par[k, ], t)
    slope[rows] <- bimodal_slope(model[k], par[k, ], t) / (range[2] - range[1])
  }
  out <- data.frame(model = rep(model, each = n), x = rep(x, length(model)), mu = mu,
                    slope = slope)
  attr(out, "par") <- par
  class(out) <- c("sedge_hof", "data.frame")
  out
}

# Parameters of the bimodal models as a matrix, one row (a, b, c, d, f) per
# model; f is b for model 6.
bimodal_parameters <- function(par, model) {
  letters5 <- c("a", "b", "c", "d", "f")
  rows <- parameter_sets(par, model)
  out <- t(vapply(seq_along(model), function(k) {
    p <- rows[[k]]
    if (!is.null(names(p))) p <- p[intersect(letters5, names(p))]
    if (!is.numeric(p) || length(p) < 4L + (model[k] == 7L) || length(p) > 5L) {
      stop_arg("par", sprintf("must be the numbers a, b, c, d%s of model %d",
                              if (model[k] == 7L) " and f" else "", model[k]))
    }
    p <- as.double(p)
    if (model[k] == 6L) p <- c(p[1:4], p[[2]])
    if (any(!is.finite(p))) stop_arg("par", sprintf("must be finite for model %d", model[k]))
    p
  }, numeric(5)))
  dimnames(out) <- list(NULL, letters5)
  out
}

# Positions x on the sampled range scaled to [0, 1].
unit_position <- function(x, range) (x - range[1]) / (range[2] - range[1])

# The two humps of model 6 or 7 at unit positions t, each as model 5 of
# the curve routine, the second at t - d; par is a, b, c, d, f (f = b in
# model 6).
bimodal_humps <- function(model, par) {
  a <- par[[1]]; b <- par[[2]]; c <- par[[3]]
  list(first = list(a, b, c, b), second = list(a, b, c, if (model == 7L) par[[5]] else b))
}

bimodal_curve <- function(model, par, t) {
  humps <- bimodal_humps(model, par)
  hof_curve(5L, humps$first, t) + hof_curve(5L, humps$second, t - par[[4]])
}

# d mu / dt.
bimodal_slope <- function(model, par, t) {
  humps <- bimodal_humps(model, par)
  at <- t - par[[4]]
  hof_slope(5L, humps$first, t, hof_curve(5L, humps$first, t)) +
    hof_slope(5L, humps$second, at, hof_curve(5L, humps$second, at))
}
