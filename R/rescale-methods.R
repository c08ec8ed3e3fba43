#' Scores, tables and new positions from a rescaled gradient
#'
#' `scores()` gives the rescaled site scores or the species scores on the
#' rescaled gradient as a matrix, the form vegan's functions read, so that
#' `vegan::ordiplot()` and `vegan::envfit()` work on the result.
#' `as.data.frame()` gives the per-site table. `predict()` places new
#' positions of the original scale on the rescaled one.
#'
#' `predict()` interpolates linearly through every point whose place is
#' known exactly: the sites and the 21 ticks. It returns those points
#' exactly. Between two known points the rescaling is increasing, so the
#' true position lies between theirs: the error is at most the gap between
#' the rescaled positions of the two nearest known points, and nothing where
#' the rescaling is linear between them. Beyond the range of the original
#' scores there is nothing to interpolate: such positions get `NA`, or with
#' `extrapolate = TRUE` the end pieces are extended; both say so in a
#' warning.
#'
#' @param x,object A `"sedge_rescale"` object.
#' @param display `"sites"` (the default), `"species"`, or both (`"both"`,
#'   `"all"` or the two names), which give a list of two matrices.
#' @param choices The axis, 1 (or its name); asking for an axis the result
#'   does not have is an error that names the axes it has.
#' @param centre If `TRUE`, the scores are shifted so that the mean of the
#'   site scores is 0 (the species by the same amount). The rescaled axes
#'   start at 0, so the arrows of `vegan::envfit()`, drawn from the origin,
#'   would start in a corner of the picture; `envfit()` passes `centre` on
#'   to `scores()`, and the plot of several axes takes it too, so that
#'   arrows and centroids start from the centre of the sites (see the
#'   examples).
#' @param newdata,newx Positions on the scale of the original site scores
#'   (a numeric vector or a one-column data frame; `newx` is another name
#'   for `newdata`); without them, the rescaled site scores.
#' @param extrapolate If `TRUE`, positions beyond the original range are
#'   placed by extending the first or last piece of the interpolation;
#'   otherwise they get `NA`.
#' @param row.names,optional As in [base::as.data.frame()]: row names to use
#'   instead of the site names (one per site, all distinct), and (ignored)
#'   whether to check names.
#' @param ... Ignored by `scores()` and `as.data.frame()`; `predict()`
#'   takes nothing more, and refuses anything given here.
#' @return `scores()`: a one-column matrix named by site or species (`NA` for
#'   sites left out), or a list of them. `as.data.frame()`: a data frame with
#'   a row per site and columns `original`, `rescaled`, `meantol` and
#'   `sitevar`. `predict()`: the rescaled positions, one per position of `newdata`.
#' @seealso [rescale_gradient()]; [species_scores()] for the species on any
#'   gradient.
#' @examples
#' if (requireNamespace("vegan", quietly = TRUE)) {
#'   data(dune, package = "vegan")
#'   data(dune.env, package = "vegan")
#'   res <- rescale_gradient(dune, dune.env$A1)
#'   print(head(vegan::scores(res, display = "species")))
#'   print(head(as.data.frame(res)))
#'   # where 4, 6 and 8 cm of A1 horizon lie on the rescaled gradient
#'   print(predict(res, c(4, 6, 8)))
#'   # fitting the environment onto two rescaled axes
#'   two <- rescale_gradient(dune, vegan::cca(dune), choices = 1:2)
#'   print(vegan::envfit(two, dune.env[, c("A1", "Moisture")], permutations = 99))
#'   # the arrow of A1 inside the picture: both centred on the sites
#'   plot(two, centre = TRUE)
#'   plot(vegan::envfit(two, dune.env["A1"], permutations = 0, centre = TRUE))
#' }
#' @name sedge_rescale_methods
NULL

#' @rdname sedge_rescale_methods
#' @exportS3Method vegan::scores
scores.sedge_rescale <- function(x, display = "sites", choices = 1, centre = FALSE, ...) {
  display <- score_displays(display)
  label <- x$axis %||% "RS1"
  check_choices(choices, 1L, label)
  check_flag(centre, "centre")
  shift <- if (centre) mean(x$scores, na.rm = TRUE) else 0
  one <- function(values, names) matrix(values - shift, ncol = 1L, dimnames = list(names, label))
  out <- list(sites = one(x$scores, names(x$scores)),
              species = one(x$species$wa, rownames(x$species)))[display]
  if (length(out) == 1L) out[[1L]] else out
}

# The displays asked of scores(), as vegan names them: "sites", "species",
# or both ("both", "all").
score_displays <- function(display) {
  display <- match_choice(display, c("sites", "species", "both", "all"), several.ok = TRUE)
  if (any(display %in% c("both", "all"))) c("sites", "species") else unique(display)
}

#' @rdname sedge_rescale_methods
#' @export
as.data.frame.sedge_rescale <- function(x, row.names = NULL, optional = FALSE, ...) {
  out <- x$sites
  if (!is.null(row.names)) {
    n <- length(x$scores)
    if (length(row.names) != n || anyNA(row.names) || anyDuplicated(row.names)) {
      stop_arg("row.names", sprintf("must be %d distinct names, one per site; it has %d%s", n,
                                    length(row.names),
                                    if (anyDuplicated(row.names)) ", some repeated" else ""))
    }
    attr(out, "row.names") <- as.character(row.names)
  }
  out
}

#' @rdname sedge_rescale_methods
#' @export
predict.sedge_rescale <- function(object, newdata = NULL, extrapolate = FALSE, ..., newx = NULL) {
  no_other_arguments(...)
  asked <- new_positions(newdata, newx)
  if (is.null(asked)) return(object$scores)
  newx <- asked$values
  check_flag(extrapolate, "extrapolate")
  known <- mapping_points(object)
  if (!length(known$x)) return(rep(NaN, length(newx)))
  lo <- known$x[[1L]]
  hi <- known$x[[length(known$x)]]
  outside <- !is.na(newx) & (newx < lo | newx > hi)
  if (length(known$x) == 1L) {
    out <- ifelse(newx == lo, known$y, NA_real_)
  } else {
    out <- stats::approx(known$x, known$y, xout = newx, ties = "ordered")$y
  }
  if (any(outside)) {
    if (extrapolate) {
      out[outside] <- ends_extended(known, newx[outside])
      warning(sprintf("%d of newx outside the original range [%s, %s], placed by extending the end pieces",
                      sum(outside), fmt(lo, 4), fmt(hi, 4)), call. = FALSE)
    } else {
      warning(sprintf("%d of newx outside the original range [%s, %s] got NA",
                      sum(outside), fmt(lo, 4), fmt(hi, 4)), call. = FALSE)
    }
  }
  if (!is.null(names(newx))) names(out) <- names(newx)
  out
}

# The points of the mapping known exactly, sites and ticks, sorted by
# original position with repeats dropped. Rounding may let a tick and a site
# a few units in the last place apart swap order; the running maximum keeps
# the points increasing.
mapping_points <- function(object) {
  x <- c(object$sites$original, object$ticks$original)
  y <- c(object$sites$rescaled, object$ticks$rescaled)
  keep <- is.finite(x) & is.finite(y)
  x <- x[keep]
  y <- y[keep]
  o <- order(x, y)
  x <- x[o]
  y <- cummax(y[o])
  first <- !duplicated(x)
  list(x = x[first], y = y[first])
}

ends_extended <- function(known, at) {
  n <- length(known$x)
  slope <- function(i, j) (known$y[[j]] - known$y[[i]]) / (known$x[[j]] - known$x[[i]])
  low <- at < known$x[[1L]]
  ifelse(low, known$y[[1L]] + (at - known$x[[1L]]) * slope(1L, 2L),
         known$y[[n]] + (at - known$x[[n]]) * slope(n - 1L, n))
}
