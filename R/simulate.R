#' Simulate a community along a gradient
#'
#' Draws a community table of species with unimodal (Gaussian) responses
#' along a gradient from 0 to 10. Species widths grow along the gradient, so
#' that species turn over fast at its low end and slowly at its high end:
#' such a gradient is uneven and [rescale_gradient()] has something to do.
#' Abundances are Poisson counts around the response curves; a site left
#' without any species gets one individual of the species nearest to it.
#'
#' @param nsite,nsp Numbers of sites and species.
#' @param unevenness How much species widths grow from the low to the high
#'   end of the gradient: width \eqn{0.3 + }`unevenness`\eqn{ \cdot (u/10)^2}
#'   for a species with optimum \eqn{u}. Zero gives even turnover.
#' @param max_abundance Expected abundance of a species at its optimum.
#' @param seed An integer seed for reproducible tables, or `NULL` to use the
#'   current random state. With a seed, the caller's random state is left as
#'   it was.
#' @return A list with `comm` (a sites x species matrix with names `site01`,
#'   ..., `sp01`, ...), `x` (the true site positions, named by site) and
#'   `species` (a data frame with each species' `optimum` and `width`).
#' @examples
#' sim <- simulate_community(nsite = 20, nsp = 10, seed = 42)
#' sim$comm[1:5, 1:5]
#' sim$species
#' @export
simulate_community <- function(nsite = 60, nsp = 40, unevenness = 2, max_abundance = 20,
                               seed = NULL) {
  for (arg in c("nsite", "nsp")) {
    value <- get(arg)
    if (!is.numeric(value) || length(value) != 1L || is.na(value) ||
        value != round(value) || value < 2) {
      stop_arg(arg, "must be a single whole number of at least 2")
    }
  }
  for (arg in c("unevenness", "max_abundance")) {
    value <- get(arg)
    if (!is.numeric(value) || length(value) != 1L || !is.finite(value) || value < 0) {
      stop_arg(arg, "must be a single finite number of 0 or more")
    }
  }
  if (!is.null(seed)) {
    if (!is.numeric(seed) || length(seed) != 1L || !is.finite(seed)) {
      stop_arg("seed", "must be a single number or NULL")
    }
    had_seed <- exists(".Random.seed", envir = globalenv(), inherits = FALSE)
    if (had_seed) old_seed <- get(".Random.seed", envir = globalenv(), inherits = FALSE)
    on.exit(if (had_seed) assign(".Random.seed", old_seed, envir = globalenv())
            else rm(".Random.seed", envir = globalenv()))
    set.seed(seed)
  }
  x <- sort(stats::runif(nsite, 0, 10))
  optimum <- sort(stats::runif(nsp, -0.5, 10.5))
  width <- 0.3 + unevenness * (pmax(optimum, 0) / 10)^2
  expected <- max_abundance * exp(-0.5 * outer(x, optimum, "-")^2 / rep(width^2, each = nsite))
  comm <- matrix(stats::rpois(length(expected), expected), nsite, nsp)
  for (i in which(rowSums(comm) == 0)) comm[i, which.min(abs(x[i] - optimum))] <- 1
  sites <- sprintf("site%0*d", nchar(nsite), seq_len(nsite))
  species <- sprintf("sp%0*d", nchar(nsp), seq_len(nsp))
  dimnames(comm) <- list(sites, species)
  list(comm = comm, x = stats::setNames(x, sites),
       species = data.frame(optimum = optimum, width = width, row.names = species))
}
