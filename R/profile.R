#' Segment profile of an unrescaled gradient
#'
#' Cuts the range of the site scores into 20 equal segments and gives, for
#' each, the smoothed mean over its sites of the species' mean tolerance and
#' of the within-site variance of species scores. A gradient whose
#' within-site variance differs much from segment to segment turns over its
#' species at an uneven rate; [rescale_gradient()] evens it out.
#'
#' Species that occur nowhere are dropped (see [species_scores()]).
#'
#' @inheritParams species_scores
#' @return A data frame of class `"sedge_profile"` with one row per segment:
#'   `segment` (1 to 20), its ends `from` and `to` on the scale of `x`,
#'   `meantol` and `sitevar` (smoothed means per site) and `sd`, the root of
#'   `sitevar` (`NaN` where a rounding residue left it below 0). The per-site
#'   values are in the attribute `"sites"`.
#' @examples
#' sim <- simulate_community(seed = 1)
#' prof <- segment_profile(sim$comm, sim$x)
#' prof
#' plot(prof)
#' @export
segment_profile <- function(comm, x) {
  g <- prepare_gradient(comm, x)
  with_dropped(profile_of(g$comm, g$x), g$comm)
}

profile_of <- function(comm, x) {
  out <- native_hill0(comm, x)
  ends <- min(x) + diff(range(x)) / 20 * 0:20
  prof <- data.frame(segment = 1:20, from = ends[-21], to = ends[-1],
                     meantol = out$segtol, sitevar = out$segvar,
                     sd = suppressWarnings(sqrt(out$segvar)))
  attr(prof, "sites") <- data.frame(x = x, meantol = out$meantol, sitevar = out$sitevar,
                                    row.names = rownames(comm))
  class(prof) <- c("sedge_profile", "data.frame")
  prof
}

#' @rdname segment_profile
#' @param ... Further graphical parameters passed to [graphics::plot()].
#' @export
plot.sedge_profile <- function(x, ...) {
  mid <- (x$from + x$to) / 2
  ylim <- range(0, x$sd, x$meantol, finite = TRUE)
  graphics::plot(mid, x$sd, type = "b", pch = 19, ylim = ylim,
                 xlab = "Gradient position", ylab = "Per site, smoothed",
                 main = "Within-site spread along the gradient", ...)
  graphics::lines(mid, x$meantol, type = "b", pch = 1, lty = 2)
  graphics::rug(attr(x, "sites")$x)
  graphics::legend("topleft", c("within-site SD", "mean tolerance"),
                   pch = c(19, 1), lty = c(1, 2), bty = "n")
  invisible(x)
}
