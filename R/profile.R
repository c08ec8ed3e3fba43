#' Segment profile of an unrescaled gradient
#'
#' Cuts the range of the site scores into 20 equal segments and gives, for
#' each, the smoothed mean over its sites of the species' mean tolerance and
#' of the within-site variance of species scores, the measurement on which
#' the rescaling of Hill and Gauch (1980) is built. A gradient whose
#' within-site variance differs much from segment to segment turns over its
#' species at an uneven rate; [rescale_gradient()] evens it out.
#'
#' Species that occur nowhere are dropped (see [species_scores()]).
#'
#' @inheritParams species_scores
#' @param x Site scores along the gradient, a numeric vector with one score
#'   per row of `comm` (matched by name when both have names): an ordination
#'   axis, an environmental variable, or any other position. For `plot()`, a
#'   `"sedge_profile"` object.
#' @return A data frame of class `"sedge_profile"` with one row per segment:
#'   `segment` (1 to 20), its ends `from` and `to` on the scale of `x`,
#'   `meantol` and `sitevar` (smoothed means per site) and `sd`, the root of
#'   `sitevar` (`NaN` where a rounding residue left it below 0). The per-site
#'   values are in the attribute `"sites"`, a data frame of all sites (`NA`
#'   at those that `na.action` leaves out).
#' @references Hill, M. O. and Gauch, H. G. (1980) Detrended correspondence
#'   analysis: an improved ordination technique. *Vegetatio* **42**, 47--58.
#' @seealso [rescale_gradient()], which evens the profile out;
#'   [site_statistics()] for the per-site values alone.
#' @examples
#' if (requireNamespace("vegan", quietly = TRUE)) {
#'   data(mite, package = "vegan")
#'   data(mite.env, package = "vegan")
#'   prof <- segment_profile(mite, mite.env$WatrCont)
#'   print(prof)
#'   plot(prof)
#' }
#' @export
segment_profile <- function(comm, x, na.action = stats::na.omit) {
  g <- prepare_gradient(comm, x, na.action, totals_apart = "error")
  prof <- profile_of(g$comm, unname(g$x), g$scale)
  if (length(g$omitted)) {
    attr(prof, "sites") <- structure(list2DF(lapply(attr(prof, "sites"), pad_sites, gradient = g)),
                                     row.names = g$sites)
  }
  with_dropped(prof, g$comm)
}

# `scale` as prepare_gradient() gives it. Variances that lose their digits
# on the scale of `x` are refused, unless `lost = "keep"`: the profile then
# has them as they are and says so in its attribute "lost".
profile_of <- function(comm, x, scale, lost = c("error", "keep"), sites = rownames(comm)) {
  out <- native_hill0(comm, x, scale)
  if (out$lost && match.arg(lost) == "error") stop_unrepresentable()
  prof <- new_profile(segment_ends(min(x), max(x)), out$segtol, out$segvar, out$segsd,
                      x, out$meantol, out$sitevar, sites)
  attr(prof, "sd_length") <- out$sd_length
  if (out$lost) attr(prof, "lost") <- TRUE
  prof
}

# A profile from its 21 segment ends, its per-segment means and SD and the
# per-site values it was measured on.
new_profile <- function(ends, meantol, sitevar, sd, x, site_meantol, site_sitevar, sites) {
  segment <- seq_len(segment_count)
  prof <- list(segment = segment, from = ends[segment], to = ends[segment + 1L],
               meantol = meantol, sitevar = sitevar, sd = sd)
  attr(prof, "row.names") <- c(NA_integer_, -segment_count)
  attr(prof, "sites") <- structure(list2DF(list(x = x, meantol = site_meantol,
                                                 sitevar = site_sitevar)), row.names = sites)
  class(prof) <- c("sedge_profile", "data.frame")
  prof
}

#' @rdname segment_profile
#' @param main,xlab,ylab Title and axis labels, replacing the defaults.
#' @param col,lty Colours and line types of the within-site SD and the mean
#'   tolerance, in that order.
#' @param ... Further graphical parameters passed to [graphics::plot()].
#' @return `plot()` returns `x` invisibly.
#' @export
plot.sedge_profile <- function(x, main = NULL, xlab = NULL, ylab = NULL,
                               col = "black", lty = c(1, 2), ...) {
  col <- rep_len(col, 2L)
  lty <- rep_len(lty, 2L)
  mid <- (x$from + x$to) / 2
  draw_panel(mid, x$sd,
             list(type = "b", pch = 19, col = col[[1]], lty = lty[[1]],
                  ylim = range(0, x$sd, x$meantol, finite = TRUE), main = "Within-site spread",
                  xlab = "Gradient position", ylab = "Per site, smoothed"),
             list(main = main, xlab = xlab, ylab = ylab, ...))
  graphics::lines(mid, x$meantol, type = "b", pch = 1, col = col[[2]], lty = lty[[2]])
  graphics::rug(attr(x, "sites")$x)
  a <- along(mid, x$sd)
  b <- along(mid, x$meantol)
  place_legend(c(a$x, b$x), c(a$y, b$y), legend = c("within-site SD", "mean tolerance"),
               pch = c(19, 1), col = col, lty = lty, bty = "n")
  invisible(x)
}
