#' Weighted averages: species_scores(), community_totals() and site_statistics()
#'
#' `species_scores()` places every species on the gradient as the weighted
#' average of the site scores, weighted by its abundances, and gives its
#' tolerance, the weighted standard deviation of the site scores about it.
#' `community_totals()` sums the table by site, by species and in total.
#' `site_statistics()` looks at the gradient from each site: the weighted
#' mean tolerance of the species present there, and the weighted variance of
#' their expanded scores within the site.
#'
#' Species that occur nowhere (zero column total, after leaving out the
#' sites that `na.action` omits) carry no information and would make every
#' weighted average undefined: they are dropped, and their names are listed
#' in the attribute `"dropped_species"` of the result. A site without any
#' species is an error.
#'
#' @section Expansion:
#' Weighted averaging shrinks: species scores spread less along the
#' gradient than the site scores do. Let `vx` be the weighted variance of
#' the site scores (weighted by the site totals), `vw` that of the species
#' scores (weighted by the species totals) and `m` the weighted mean of the
#' species scores.
#'
#' - `expand = "equal"` (or `TRUE`) is the expansion that vegan users know
#'   from `vegan::wascores(expand = TRUE)`: deviations are multiplied by
#'   `sqrt(k)`, so that the species scores get the same weighted variance
#'   as the site scores; tolerances are multiplied by `sqrt(k)` as well. It
#'   is computed in R from the unexpanded scores with two-pass weighted
#'   variances, so unlike the other results it is exact to rounding rather
#'   than to the last bit.
#' - `expand = "ratio"` is the expansion that the rescaling (see
#'   [rescale_gradient()]) applies before it measures within-site variance:
#'   each score's deviation from `m` is multiplied by the variance ratio
#'   `k = vx / vw` itself, and each tolerance by `sqrt(k)`. The weighted
#'   variance of the species scores thus becomes `k^2 * vw = vx^2 / vw`,
#'   not `vx`: on vegan's dune meadows along the thickness of the A1 horizon
#'   it is 4.45 times the variance of the site scores.
#'
#' @section Tolerances:
#' The tolerance is the weighted standard deviation of the given site
#' scores about the species' weighted average, with the species'
#' abundances `w` as weights, from the one-pass sums `S0 = sum(w)`,
#' `S1 = sum(w * x)` and `S2 = sum(w * x * x)` as
#' `sqrt((S2 - S1 * S1 / S0) / S0)`. A species found at a single site has a
#' tolerance of 0, or a rounding residue of about `1e-8` times the length
#' of the gradient. `vegan::tolerance()` differs in two ways: it works on
#' the axes of a correspondence analysis, and by default it corrects the
#' variance for bias by dividing it by `1 - 1/N2`, where
#' `N2 = sum(w)^2 / sum(w^2)` is Hill's effective number of occurrences of
#' the species. The tolerance here is uncorrected, smaller by the factor
#' `sqrt(1 - 1/N2)`, and takes site scores from anywhere;
#' `tolerance = "corrected"` applies the correction (a species at one site,
#' `N2 = 1`, then gets 0, as in vegan). On the site scores that
#' `vegan::tolerance()` uses (`scaling = "species"`) the two agree.
#'
#' @section Accuracy:
#' Before the native routines run, site scores are shifted to start at 0
#' and multiplied by a power of two that brings their range to about 1, and
#' a table whose largest site or species total lies outside `2^-250` to
#' `2^250` is multiplied by the power of two that brings it to about 1;
#' both are undone on the results. Multiplying by powers of two is exact,
#' so the results do not change when the table is scaled, and move with the
#' site scores when these are shifted or scaled, to full precision over the
#' whole range of double precision numbers: scores such as `x + 1e8`, or
#' abundances of `1e-200`, lose nothing. A species' weighted average and
#' tolerance do not depend on the scale of its own column, so
#' `species_scores()` brings a species whose total lies far from the
#' others' to a scale of its own: they are exact however far apart the
#' species' magnitudes. The per-site statistics (`site_statistics()`, and
#' with them [segment_profile()] and [rescale_gradient()]) mix the species
#' and cannot be scaled so; site or species totals more than `2^480` (about
#' `1e144`) times smaller than the largest are an error there, as are
#' within-site variances below the normal range of double precision numbers
#' on the scale of `x`: never a number that has lost its precision.
#' Variances beyond the largest double are infinite, the double nearest to
#' them; the SD of [segment_profile()] stays finite.
#'
#' @param comm A community table: a numeric matrix or data frame of
#'   non-negative abundances with sites in rows and species in columns (a
#'   table of the Matrix package, sparse or not, is read as the matrix it
#'   stands for).
#'   Site names (row names) must be unique and not empty; species without
#'   names are named after their column (`sp1`, `sp2`, ...), and species
#'   names must be unique.
#' @param x Site scores along the gradient, one per row of `comm`: an
#'   ordination axis, an environmental variable, or any other position; a
#'   numeric vector or a one-column matrix. Named scores are matched to the
#'   sites (row names) of `comm` by name, and their names must then be the
#'   site names exactly; unnamed scores are taken in the order of the rows.
#'   A table without row names takes its site names from `x`.
#' @param expand How to expand the species scores: `"none"` (or `FALSE`),
#'   `"equal"` (or `TRUE`), the equal-variance expansion of
#'   `vegan::wascores(expand = TRUE)`, or `"ratio"`, the expansion of the
#'   rescaling; see the section Expansion.
#' @param na.action What to do with sites whose score is `NA`: `na.omit`
#'   and `na.exclude` leave them out (species scores are computed from the
#'   other sites, and per-site results are `NA` there), `na.fail` stops
#'   with an error. A function or its name. Scores that are `NaN` or
#'   infinite are always an error.
#' @param tolerance `"plain"` (the default), the weighted standard deviation
#'   of the site scores about the species score, or `"corrected"`, the same
#'   with the bias correction of `vegan::tolerance()`: its square divided by
#'   `1 - 1/N2`, where `N2` is Hill's effective number of occurrences of the
#'   species; see the section Tolerances.
#' @return `species_scores()`: a data frame with one row per species and
#'   columns `wa` (score), `tol` (tolerance) and `total` (column total over
#'   the kept sites).
#'
#'   `community_totals()`: a list with named vectors `sites` and `species`
#'   and the grand total `total` (the sum of the site totals).
#'
#'   `site_statistics()`: a data frame with one row per site (all sites of
#'   `comm`, `NA` at those omitted by `na.action`) and columns `meantol`,
#'   the weighted mean tolerance of the species at the site, and `sitevar`,
#'   the weighted variance of their scores, expanded by `"ratio"`, within
#'   the site (a rounding residue may leave it slightly below 0). These are
#'   the per-site statistics that [segment_profile()] smooths.
#' @seealso [rescale_gradient()], which rescales a gradient from these
#'   statistics; [segment_profile()] for their profile along it;
#'   `vegan::wascores()` and `vegan::tolerance()`.
#' @references
#' Hill, M. O. and Gauch, H. G. (1980) Detrended correspondence analysis:
#' an improved ordination technique. *Vegetatio* **42**, 47--58.
#' \doi{10.1007/BF00048870}
#'
#' ter Braak, C. J. F. and Looman, C. W. N. (1986) Weighted averaging,
#' logistic regression and the Gaussian response model. *Vegetatio*
#' **65**, 3--11.
#' @examples
#' if (requireNamespace("vegan", quietly = TRUE)) {
#'   data(dune, dune.env, package = "vegan")
#'   a1 <- dune.env$A1
#'   head(species_scores(dune, a1))
#'
#'   # The two expansions and the variances they give the species scores.
#'   ratio <- species_scores(dune, a1, expand = "ratio")
#'   equal <- species_scores(dune, a1, expand = "equal")
#'   totals <- community_totals(dune)
#'   wvar <- function(v, w) sum(w * (v - sum(w * v) / sum(w))^2) / sum(w)
#'   c(sites = wvar(a1, totals$sites), ratio = wvar(ratio$wa, ratio$total),
#'     equal = wvar(equal$wa, equal$total))
#'
#'   totals$total
#'   head(site_statistics(dune, a1))
#' }
#' @rdname weighted_averages
#' @export
species_scores <- function(comm, x, expand = c("none", "ratio", "equal"),
                           na.action = stats::na.omit, tolerance = c("plain", "corrected")) {
  expand <- check_expand(expand)
  tolerance <- match_choice(tolerance)
  g <- prepare_gradient(comm, x, na.action, totals_apart = "per_species")
  out <- native_species_scores(g$comm, g$x, expand = expand == "ratio", scale = g$scale,
                               species_totals = g$species_totals)
  if (expand == "equal") out <- equal_expansion(out, g$x)
  if (tolerance == "corrected") out$tol <- out$tol * n2_correction(g$comm)
  with_dropped(structure(list2DF(list(wa = out$wa, tol = out$tol, total = out$colsum)),
                         row.names = colnames(g$comm)), g$comm)
}

# The factor 1 / sqrt(1 - 1 / N2) of every species' tolerance, N2 = (sum
# w)^2 / sum(w^2) being Hill's effective number of its occurrences; 0 for a
# species at one site (N2 = 1), whose tolerance is 0. Columns are divided by
# their largest entry first, so squares cannot overflow.
n2_correction <- function(comm) {
  vapply(seq_len(ncol(comm)), function(j) {
    w <- comm[, j]
    w <- w / max(w)
    n2 <- sum(w)^2 / sum(w * w)
    if (n2 > 1) 1 / sqrt(1 - 1 / n2) else 0
  }, 0)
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
site_statistics <- function(comm, x, na.action = stats::na.omit) {
  g <- prepare_gradient(comm, x, na.action, totals_apart = "error")
  # hill0 computes them as GetWA, Marginals, WAexpand and GetHill would,
  # in one call.
  out <- native_hill0(g$comm, g$x, g$scale)
  if (out$lost) stop_unrepresentable()
  with_dropped(structure(list2DF(list(meantol = pad_sites(out$meantol, g),
                                      sitevar = pad_sites(out$sitevar, g))), row.names = g$sites),
               g$comm)
}

# The documented values only: one of the three names, FALSE ("none"), TRUE
# ("equal", as in vegan::wascores()), or the default (all three).
check_expand <- function(expand, arg = "expand") {
  choices <- c("none", "ratio", "equal")
  if (identical(expand, TRUE)) return("equal")
  if (identical(expand, FALSE) || identical(expand, choices)) return("none")
  if (!is.character(expand) || length(expand) != 1L || !expand %in% choices) {
    stop_arg(arg, 'must be "none", "ratio" or "equal" (or FALSE or TRUE)')
  }
  expand
}

# Deviations from the species' weighted mean multiplied by sqrt(vx / vw),
# so that species and site scores get the same weighted variance. Positions
# are divided by a power of two near their largest magnitude first, so that
# squares cannot overflow.
equal_expansion <- function(scores, x) {
  largest <- max(abs(x), abs(scores$wa))
  exponent <- if (largest > 0) exponent_of(largest) else 0L
  xs <- times_pow2(x, -exponent)
  wa <- times_pow2(scores$wa, -exponent)
  weighted_variance <- function(v, w) {
    w <- w / max(w)
    centre <- sum(w * v) / sum(w)
    list(centre = centre, variance = sum(w * (v - centre)^2) / sum(w))
  }
  sites <- weighted_variance(xs, scores$rowsum)
  species <- weighted_variance(wa, scores$colsum)
  factor <- sqrt(sites$variance / species$variance)
  scores$wa <- times_pow2((wa - species$centre) * factor + species$centre, exponent)
  scores$tol <- scores$tol * factor
  scores
}
