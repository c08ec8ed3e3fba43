# Times each R wrapper of the installed package against the bare .C calls
# that compute the same results, on vegan's dune, mite and BCI and on a
# simulated 20000 x 2000 table, and measures the peak memory of both beyond
# the caller's table. Run with the package installed:
#
#   Rscript bench/r_wrappers.R            # all tables
#   Rscript bench/r_wrappers.R --quick    # the small tables only
#
# Wrapper and bare calls take turns, several rounds each, and each keeps its
# best round (the machine may be shared). Peak memory is the most vector
# heap R held during one call beyond what it held before, in units of the
# table as a double matrix; for tables as small as dune it is dominated by
# the results and R's own bookkeeping.

suppressPackageStartupMessages({
  library(sedge)
  library(vegan)
})
quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)

# The site scores: the first correspondence-analysis axis of the table.
first_axis <- function(comm) unname(vegan::scores(vegan::cca(comm), choices = 1, display = "sites")[, 1])

simulated <- function(nsite, nsp) {
  set.seed(1)
  x <- sort(stats::runif(nsite, 0, 10))
  optimum <- stats::runif(nsp, -0.5, 10.5)
  comm <- matrix(0, nsite, nsp, dimnames = list(sprintf("site%05d", seq_len(nsite)),
                                                 sprintf("sp%04d", seq_len(nsp))))
  for (j in seq_len(nsp)) {
    comm[, j] <- floor(8 * exp(-0.5 * ((x - optimum[j]) / (0.3 + 0.1 * j / nsp))^2) +
                         stats::runif(nsite) * 0.2)
  }
  empty <- which(rowSums(comm) == 0)
  comm[cbind(empty, max.col(-abs(outer(x[empty], optimum, "-"))))] <- 1
  list(comm = comm, x = stats::setNames(x, rownames(comm)))
}

tables <- list()
for (name in c("dune", "mite", "BCI")) {
  data(list = name, package = "vegan", envir = environment())
  comm <- get(name)
  tables[[name]] <- list(comm = comm, x = first_axis(comm))
}
if (!quick) tables[["simulated 20000x2000"]] <- simulated(20000, 2000)

# The bare calls: the fewest native calls that give each wrapper's results,
# on a double matrix made beforehand.
bare_calls <- function(comm, x) {
  ns <- ncol(comm)
  nr <- nrow(comm)
  marginals <- function() {
    .C("Marginals", comm, ns, nr, rowsum = double(nr), colsum = double(ns), tot = double(1),
       NAOK = TRUE, PACKAGE = "sedge")
  }
  getwa <- function() {
    .C("GetWA", comm, x, ns, nr, wa = double(ns), tol = double(ns), NAOK = TRUE, PACKAGE = "sedge")
  }
  hill0 <- function(x) {
    .C("hill0", comm, x, ns, nr, meantol = double(nr), sitevar = double(nr),
       segtol = double(20), segvar = double(20), NAOK = TRUE, PACKAGE = "sedge")
  }
  list(
    community_totals = function() marginals(),
    species_scores = function() list(marginals(), getwa()),
    `species_scores(expand)` = function() {
      m <- marginals()
      w <- getwa()
      .C("WAexpand", x, wa = w$wa, tol = w$tol, m$rowsum, m$colsum, m$tot, ns, nr,
         NAOK = TRUE, PACKAGE = "sedge")
    },
    site_statistics = function() hill0(x),
    segment_profile = function() hill0(x),
    rescale_gradient = function() {
      s <- .C("hillstrtch", comm, x = x, ns, nr, 4L, meantol = double(nr),
              sitevar = double(nr), ticks = double(21), segtol = double(45),
              segvar = double(45), segn = double(45), NAOK = TRUE, PACKAGE = "sedge")
      list(s, hill0(x))
    }
  )
}

wrapper_calls <- function(comm, x) {
  list(
    community_totals = function() community_totals(comm),
    species_scores = function() species_scores(comm, x),
    `species_scores(expand)` = function() species_scores(comm, x, expand = TRUE),
    site_statistics = function() site_statistics(comm, x),
    segment_profile = function() segment_profile(comm, x),
    rescale_gradient = function() rescale_gradient(comm, x, niter = 4)
  )
}

# Seconds per call, over `reps` calls after one to warm up.
best_round <- function(f, reps) {
  f()
  system.time(for (i in seq_len(reps)) f())[["elapsed"]] / reps
}

# Bytes of vector heap above what was in use before the call, at its peak
# (the counts are of 8-byte cells).
peak_bytes <- function(f) {
  gc(full = TRUE, reset = TRUE)
  before <- gc(full = TRUE)[2, 1]
  result <- f()
  peak <- gc()[2, 5] - before
  rm(result)
  8 * peak
}

rows <- list()
for (name in names(tables)) {
  comm <- tables[[name]]$comm
  x <- tables[[name]]$x
  plain <- as.matrix(comm)
  storage.mode(plain) <- "double"
  table_bytes <- 8 * length(plain)
  wrapped <- wrapper_calls(comm, x)
  bare <- bare_calls(plain, as.double(x))
  big <- length(plain) > 1e6
  rounds <- if (big) 2L else 7L
  for (call in names(wrapped)) {
    # Enough calls per round for a round to take about 0.05 s.
    reps <- function(f) {
      n <- 1L
      while ((t <- best_round(f, n) * n) < 0.01) n <- 2L * n
      max(1L, as.integer(n * 0.05 / t))
    }
    r_reps <- reps(wrapped[[call]])
    native_reps <- reps(bare[[call]])
    r_time <- native_time <- Inf
    for (round in seq_len(rounds)) {
      r_time <- min(r_time, best_round(wrapped[[call]], r_reps))
      native_time <- min(native_time, best_round(bare[[call]], native_reps))
    }
    rows[[length(rows) + 1L]] <- data.frame(
      table = name, call = call,
      R_ms = 1000 * r_time, native_ms = 1000 * native_time, ratio = r_time / native_time,
      R_peak = peak_bytes(wrapped[[call]]) / table_bytes,
      native_peak = peak_bytes(bare[[call]]) / table_bytes
    )
  }
}
result <- do.call(rbind, rows)
cat(sprintf("sedge %s, R %s; peak memory in tables (%s)\n\n",
            utils::packageVersion("sedge"), getRversion(),
            paste(sprintf("%s: %.3g MB", names(tables),
                          vapply(tables, function(t) 8 * prod(dim(t$comm)) / 2^20, 1)),
                  collapse = ", ")))
print(result, digits = 3, row.names = FALSE)
