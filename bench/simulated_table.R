# The simulated table of the fit benchmarks: nsite sites along [0, 10],
# nsp species each drawn from one of the five models with random
# parameters, presence-absence, those at fewer than 5 sites left out.
simulated_table <- function(nsite, nsp, seed = 1) {
  set.seed(seed)
  x <- sort(stats::runif(nsite, 0, 10))
  y <- matrix(0, nsite, nsp, dimnames = list(NULL, sprintf("sp%03d", seq_len(nsp))))
  for (j in seq_len(nsp)) {
    model <- sample(5, 1)
    optimum <- stats::runif(1, 1, 9)
    width <- stats::runif(1, 0.5, 2)
    par <- switch(model,
      c(stats::runif(1, -1, 2), 0, 0, 0),
      c(-2 * (optimum - 5), sample(c(-1, 1), 1) * stats::runif(1, 1, 4), 0, 0),
      c(-1.5 * optimum, 1.5, stats::runif(1, -1, 1), 0),
      c(-2 * (optimum + width), 2, 2 * (optimum - width), 2),
      c(-2 * (optimum + width), 2, optimum - width, 1))
    y[, j] <- stats::rbinom(nsite, 1, hof_response(x, model, par)$mu)
  }
  keep <- colSums(y) >= 5
  list(y = y[, keep], x = x)
}
