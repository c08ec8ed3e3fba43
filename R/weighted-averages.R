#' Weighted-average species scores, totals and within-site statistics
#'
#' `species_scores()` places every species on the gradient as the weighted
#' average of the site scores, weighted by its abundances, and gives its
#' tolerance, the weighted standard deviation of the site scores.
#' `community_totals()` sums the table by site, by species and in total.
#' `site_statistics()` looks at the gradient from each site: the weighted
#' mean tolerance of the species present there, and the weighted variance of
#' their (expanded) scores within the site.
#'
#' Species that occur nowhere (zero column total) carry no information and
#' would make every weighted average undefined: they are dropped, and their
#' names are listed in the attribute `"dropped_species"` of the result. A
#' site without any species is an error.
#'
#' @param comm A community table: a numeric matrix or data frame of
#'   non-negative abundances with sites in rows and species in columns.
#' @param x Site scores along the gradient, one per row of `comm`: an
#'   ordination axis, an environmental variable, or any other position.
#' @param expand If `TRUE`, species scores are stretched about their mean by
#'   the ratio of the weighted variances of site and species scores, and
#'   tolerances by its square root, undoing the shrinking of weighted
#'   averaging.
#' @return `species_scores()`: a data frame with one row per species and
#'   columns `wa` (score), `tol` (tolerance) and `total` (column total).
#'   `community_totals()`: a list with named vectors `sites` and `species`
#'   and the grand total `total` (the sum of the site totals).
#'   `site_statistics()`: a data frame with one row per site and columns
#'   `meantol` and `sitevar`.
#' @examples
#' sim <- simulate_community(nsite = 30, nsp = 15, seed = 1)
#' head(species_scores(sim$comm, sim$x))
#' head(species_scores(sim$comm, sim$x, expand = TRUE))
#' community_totals(sim$comm)$total
#' head(site_statistics(sim$comm, sim$x))
#' @rdname weighted_averages
#' @export
species_scores <- function(comm, x, expand = FALSE) {
  if (!is.logical(expand) || length(expand) != 1L || is.na(expand)) {
    stop_arg("expand", "must be TRUE or FALSE")
  }
  g <- prepare_gradient(comm, x)
  totals <- native_marginals(g$comm)
  scores <- native_getwa(g$comm, g$x)
  if (expand) scores <- native_waexpand(g$x, scores$wa, scores$tol, totals)
  with_dropped(data.frame(wa = scores$wa, tol = scores$tol, total = totals$colsum,
                          row.names = colnames(g$comm)), g$comm)
}

#' @rdname weighted_averages
#' @export
community_totals <- function(comm) {
  comm <- as_community(comm)
  totals <- native_marginals(comm)
  with_dropped(list(sites = stats::setNames(totals$rowsum, rownames(comm)),
                    species = stats::setNames(totals$colsum, colnames(comm)),
                    total = totals$tot), comm)
}

#' @rdname weighted_averages
#' @export
site_statistics <- function(comm, x) {
  g <- prepare_gradient(comm, x)
  stats <- measure_sites(g$comm, g$x)
  with_dropped(data.frame(meantol = stats$meantol, sitevar = stats$sitevar,
                          row.names = rownames(g$comm)), g$comm)
}

# Per-site statistics from expanded species scores, as the segment
# profile computes them.
measure_sites <- function(comm, x) {
  scores <- native_getwa(comm, x)
  scores <- native_waexpand(x, scores$wa, scores$tol, native_marginals(comm))
  native_gethill(comm, scores$wa, scores$tol)
}

with_dropped <- function(result, comm) {
  attr(result, "dropped_species") <- attr(comm, "dropped_species")
  result
}
