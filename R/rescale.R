#' Rescale a gradient to even within-site variance
#'
#' Rescales the gradient given by the site scores `x` so that the spread of
#' species scores within sites becomes even along it, and expresses it in
#' units of the mean within-site standard deviation. Each cycle measures the
#' within-site variance over 20 segments of the gradient, stretches the
#' segments where it is small and shrinks those where it is large (over 10
#' to 45 segments, more for longer gradients), and restates the result in
#' the new units. On the rescaled gradient equal distances mean roughly
#' equal species turnover, and its length says how many "within-site
#' standard deviations" the gradient spans.
#'
#' The site scores can come from anywhere: an ordination axis, an
#' environmental variable, a transect position. Species that occur nowhere
#' are dropped (see [species_scores()]); a site without species is an error.
#'
#' When all site scores are equal there is no gradient to rescale and the
#' results are `NaN`. On tables where most species occur at one or two
#' sites the rescaling can diverge, which also shows as `NaN` scores.
#'
#' @inheritParams species_scores
#' @param niter Number of rescaling cycles, a whole number of 0 or more. With
#'   0 the scores are only shifted so that the smallest is 0.
#' @return An object of class `"sedge_rescale"`, a list with
#'   \describe{
#'     \item{`scores`}{the rescaled site scores, named by site, smallest 0;}
#'     \item{`length`}{the gradient length in the new units;}
#'     \item{`original_length`}{the range of `x`;}
#'     \item{`ticks`}{a data frame pairing 21 equally spaced positions on the
#'       original scale (`original`) with where they lie on the new one
#'       (`rescaled`);}
#'     \item{`sites`}{a data frame with the original and rescaled score of
#'       every site and its mean tolerance and within-site variance from the
#'       last measurement (`NA` when `niter` is 0);}
#'     \item{`profile`}{the last 20-segment profile: smoothed sums
#'       (`tol_sum`, `var_sum`), smoothed site counts `n`, and their ratios
#'       `meantol` and `sitevar`, the means per site;}
#'     \item{`before`, `after`}{[segment_profile()]s of the original and the
#'       rescaled gradient;}
#'     \item{`niter`, `dropped_species`}{the cycles run and the names of the
#'       species dropped for never occurring.}
#'   }
#' @examples
#' sim <- simulate_community(seed = 1)
#' res <- rescale_gradient(sim$comm, sim$x)
#' res
#' summary(res)
#' plot(res)
#' head(res$scores)
#' @export
rescale_gradient <- function(comm, x, niter = 4) {
  niter <- check_niter(niter)
  g <- prepare_gradient(comm, x)
  out <- native_hillstrtch(g$comm, g$x, niter)
  sites <- rownames(g$comm)

  measured <- niter > 0L
  profile <- data.frame(segment = 1:20, tol_sum = out$segtol[1:20],
                        var_sum = out$segvar[1:20], n = out$segn[1:20])
  if (!measured) profile[, -1] <- NA_real_
  profile$meantol <- profile$tol_sum / profile$n
  profile$sitevar <- profile$var_sum / profile$n

  scores <- stats::setNames(out$x, sites)
  structure(list(
    scores = scores,
    length = max(scores),
    original_length = diff(range(g$x)),
    ticks = data.frame(original = min(g$x) + diff(range(g$x)) / 20 * 0:20,
                       rescaled = out$ticks),
    sites = data.frame(original = g$x, rescaled = out$x,
                       meantol = if (measured) out$meantol else NA_real_,
                       sitevar = if (measured) out$sitevar else NA_real_,
                       row.names = sites),
    profile = profile,
    before = profile_of(g$comm, g$x),
    after = profile_of(g$comm, out$x),
    niter = niter,
    dropped_species = attr(g$comm, "dropped_species"),
    nsp = ncol(g$comm)
  ), class = "sedge_rescale")
}

#' @rdname rescale_gradient
#' @param object,x A `"sedge_rescale"` object.
#' @param ... Ignored by `print()` and `summary()`; further graphical
#'   parameters for `plot()`.
#' @export
print.sedge_rescale <- function(x, ...) {
  cat(sprintf("Gradient rescaled in %d cycle%s: %d sites, %d species\n",
              x$niter, if (x$niter == 1L) "" else "s", length(x$scores), x$nsp))
  cat(sprintf("  length %s within-site SD (was %s in original units)\n",
              format(x$length, digits = 4), format(x$original_length, digits = 4)))
  cat(sprintf("  unevenness of within-site SD along the gradient (CV): %s before, %s after\n",
              format(sd_unevenness(x$before), digits = 3),
              format(sd_unevenness(x$after), digits = 3)))
  if (!all(is.finite(x$scores))) {
    cat("  the rescaling gave non-finite scores: all site scores equal, or a table on",
        "which it diverges (most species at one or two sites)\n")
  }
  if (length(x$dropped_species)) {
    cat(sprintf("  %d species with no occurrences dropped: %s\n",
                length(x$dropped_species), name_list(x$dropped_species)))
  }
  invisible(x)
}

# Coefficient of variation of the within-site SD over the segments.
sd_unevenness <- function(profile) {
  stats::sd(profile$sd, na.rm = TRUE) / mean(profile$sd, na.rm = TRUE)
}

#' @rdname rescale_gradient
#' @export
summary.sedge_rescale <- function(object, ...) {
  structure(list(
    niter = object$niter,
    length = object$length,
    original_length = object$original_length,
    scores = summary(object$scores),
    ticks = object$ticks,
    segments = data.frame(segment = 1:20,
                          sd_before = object$before$sd,
                          sd_after = object$after$sd),
    unevenness = c(before = sd_unevenness(object$before),
                   after = sd_unevenness(object$after))
  ), class = "summary.sedge_rescale")
}

#' @export
print.summary.sedge_rescale <- function(x, ...) {
  cat(sprintf("Rescaled gradient after %d cycles: length %s (original %s)\n\n",
              x$niter, format(x$length, digits = 4), format(x$original_length, digits = 4)))
  cat("Rescaled site scores:\n")
  print(x$scores)
  cat("\nOriginal positions on the rescaled gradient:\n")
  print(x$ticks, digits = 4, row.names = FALSE)
  cat("\nWithin-site SD per segment, before and after:\n")
  print(x$segments, digits = 3, row.names = FALSE)
  cat(sprintf("\nCoefficient of variation of the SD: %s before, %s after\n",
              format(x$unevenness[["before"]], digits = 3),
              format(x$unevenness[["after"]], digits = 3)))
  invisible(x)
}

#' @rdname rescale_gradient
#' @export
plot.sedge_rescale <- function(x, ...) {
  if (!any(is.finite(x$ticks$rescaled))) {
    stop("nothing to plot: the rescaling gave no finite positions (all site scores equal, ",
         "or a table on which it diverges)", call. = FALSE)
  }
  old <- graphics::par(mfrow = c(1, 2))
  on.exit(graphics::par(old))
  graphics::plot(x$ticks$original, x$ticks$rescaled, type = "b", pch = 3,
                 xlab = "Original scale", ylab = "Rescaled (within-site SD units)",
                 main = "Gradient mapping", ...)
  graphics::points(x$sites$original, x$sites$rescaled, pch = 19, cex = 0.6)
  graphics::legend("topleft", c("ticks", "sites"), pch = c(3, 19), bty = "n")

  before <- x$before$sd / mean(x$before$sd, na.rm = TRUE)
  after <- x$after$sd / mean(x$after$sd, na.rm = TRUE)
  graphics::plot(1:20, before, type = "b", lty = 2, pch = 1,
                 ylim = range(0, before, after, finite = TRUE),
                 xlab = "Segment of the gradient", ylab = "Within-site SD / its mean",
                 main = "Within-site SD along the gradient", ...)
  graphics::lines(1:20, after, type = "b", pch = 19)
  graphics::abline(h = 1, col = "grey")
  graphics::legend("topleft", c("before", "after"), lty = c(2, 1), pch = c(1, 19), bty = "n")
  invisible(x)
}
