#' Simulate a community along a gradient
#'
#' Draws a community table of species with unimodal (Gaussian) responses
#' along a gradient. Sites lie at random from 0 to 10. Species widths (the
#' SD of the response curves) grow linearly along the gradient, so that
#' species turn over fast at its low end and slowly at its high end: a
#' rescaling that evens out turnover should give the low end more length
#' than the high end, and the true answer is known (`turnover`).
#' Abundances are Poisson counts around the response curves; a site left
#' without any species gets one individual of the species nearest to it.
#'
#' Species optima extend two widths beyond the sites at both ends, so that
#' the sites at the ends hold species from both sides, as sites inside a
#' longer gradient do. Even so, weighted averaging cannot place species
#' beyond the outermost sites, and a rescaling stretches the last width or
#' so at each end: over six seeds of the default table, the low fifth of
#' the gradient gets 0.24 to 0.39 of the rescaled length (0.30 is true) and
#' the high fifth 0.18 to 0.24 (0.13 is true). That edge effect grows with
#' the width relative to the range: with the widths of 0.3 to 2.3 that an
#' earlier version drew, it gave the wide end the most length, the opposite
#' of the truth. This is why the default widths are narrow, and why the
#' rescaled length (23 to 26 over those six seeds, with the default
#' `niter`) exceeds the true one, the range of `turnover` over the sites
#' (20 to 22).
#'
#' @param nsite,nsp Numbers of sites and species, whole numbers of at least
#'   2 whose product is below 2^31. A table that would need more than nine
#'   tenths of the free memory (drawing it holds about 4.5 tables of doubles
#'   at once) is refused before anything is drawn.
#' @param unevenness How much wider species are at the high end of the
#'   gradient than at the low end: the width at position u is
#'   `width * (1 + unevenness * u / 10)`. Zero gives even turnover.
#'   `width * (1 + unevenness)`, the widest species, is at most 1e100 (wider
#'   ones would give counts that are not numbers).
#' @param width Width of the species at the low end of the gradient: by
#'   default 0.2, or 10/`nsp` for fewer than 50 species, so that every site
#'   holds several species (with fewer, sites hold one or two and the
#'   rescaling can diverge). At least 1e-100.
#' @param max_abundance Expected abundance of a species at its optimum.
#' @param seed A whole number for reproducible tables (below 2^31 in
#'   absolute value), or `NULL` to use the current random state. With a
#'   seed, the caller's random state is left as it was.
#' @return A list with
#'   \describe{
#'     \item{`comm`}{a sites x species matrix of counts with names `site01`,
#'       ..., `sp01`, ... (of one width);}
#'     \item{`x`}{the true site positions, named by site;}
#'     \item{`turnover`}{the site positions on the scale of even turnover:
#'       distance from 0 in units of the local species width (the integral
#'       of 1/width), what a perfect rescaling would give up to its unit;}
#'     \item{`species`}{a data frame with each species' `optimum` and
#'       `width`.}
#'   }
#' @seealso [rescale_gradient()], to compare its result with `turnover`.
#' @examples
#' sim <- simulate_community(nsite = 20, nsp = 10, seed = 42)
#' sim$comm[1:5, 1:5]
#' sim$species
#'
#' sim <- simulate_community(seed = 1)
#' res <- rescale_gradient(sim$comm, sim$x)
#' plot(sim$turnover, res$scores, xlab = "True turnover", ylab = "Rescaled")
#' @export
simulate_community <- function(nsite = 60, nsp = 40, unevenness = 2, width = max(0.2, 10 / nsp),
                               max_abundance = 20, seed = NULL) {
  for (arg in c("nsite", "nsp")) {
    value <- get(arg)
    if (!is.numeric(value) || length(value) != 1L || !is.finite(value) ||
        value != round(value) || value < 2) {
      stop_arg(arg, "must be a single whole number of at least 2")
    }
  }
  if (nsite * nsp > .Machine$integer.max) {
    stop_arg("nsite", sprintf(paste("x `nsp` = %.0f cells, more than the 2^31 - 1 that the",
                                    "native routines index (and %.0f GB as doubles)"),
                              nsite * nsp, nsite * nsp * 8 / 2^30))
  }
  check_memory(simulation_bytes(nsite, nsp), "nsite",
               sprintf("x `nsp` = %.0f cells", nsite * nsp))
  for (arg in c("unevenness", "max_abundance")) {
    value <- get(arg)
    if (!is.numeric(value) || length(value) != 1L || !is.finite(value) || value < 0) {
      stop_arg(arg, "must be a single finite number of 0 or more")
    }
  }
  if (!is.numeric(width) || length(width) != 1L || !is.finite(width) || width < 1e-100) {
    stop_arg("width", "must be a single number of at least 1e-100")
  }
  # Squared distances over squared widths stay finite and free of 0/0.
  if (width * (1 + unevenness) > 1e100) {
    stop_arg(if (width > 1e100) "width" else "unevenness",
             "makes the widest species, `width` * (1 + `unevenness`), wider than 1e100")
  }
  if (!is.null(seed)) {
    if (!is.numeric(seed) || length(seed) != 1L || !is.finite(seed)) {
      stop_arg("seed", "must be a single number or NULL")
    }
    if (seed != round(seed) || abs(seed) > .Machine$integer.max) {
      stop_arg("seed", "must be a whole number from -(2^31 - 1) to 2^31 - 1, or NULL")
    }
    restore <- saved_random_state()
    on.exit(restore())
    set.seed(seed)
  }
  width_at <- function(u) width * (1 + unevenness * pmin(pmax(u, 0), 10) / 10)
  x <- sort(stats::runif(nsite, 0, 10))
  optimum <- sort(stats::runif(nsp, -2 * width_at(0), 10 + 2 * width_at(10)))
  sd <- width_at(optimum)
  expected <- max_abundance * exp(-0.5 * outer(x, optimum, "-")^2 / rep(sd^2, each = nsite))
  comm <- matrix(stats::rpois(length(expected), expected), nsite, nsp)
  for (i in which(rowSums(comm) == 0)) comm[i, which.min(abs(x[i] - optimum))] <- 1
  sites <- paste0("site", zero_padded(nsite))
  species <- paste0("sp", zero_padded(nsp))
  dimnames(comm) <- list(sites, species)
  turnover <- if (unevenness == 0) x / width else 10 / (width * unevenness) * log1p(unevenness * x / 10)
  list(comm = comm, x = stats::setNames(x, sites), turnover = stats::setNames(turnover, sites),
       species = data.frame(optimum = optimum, width = sd, row.names = species))
}

# The most a simulated table holds at once, as measured: the expected values
# and the intermediates of their expression (up to four tables of doubles
# at once when species are many), then the counts.
simulation_bytes <- function(nsite, nsp) 4.5 * 8 * nsite * nsp

# 1 to n with leading zeros to one width, also where n prints as 1e+05.
zero_padded <- function(n) formatC(seq_len(n), width = nchar(format(n, scientific = FALSE)), flag = "0")
