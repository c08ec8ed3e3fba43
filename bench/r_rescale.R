# rescale_gradient() against its bare .C calls, side by side in one run, on
# vegan's dune, mite and BCI (along their first correspondence-analysis
# axis) and on a simulated 20000 x 2000 table (along its true positions), with the
# peak memory of the R call. Runs against the installed package:
#
#   Rscript bench/r_rescale.R            # all tables
#   Rscript bench/r_rescale.R --quick    # the vegan tables only
#
# "its .C calls" are the calls rescale_gradient() makes, on a table already
# converted: niter - 1 single cycles (the trace), one call with all cycles
# (scores and ticks), hill0 for the profile before and GetWA for the species
# on the rescaled gradient. "one call" is the least native work that gives
# scores, ticks and the profile before (hillstrtch and hill0, no trace),
# for the price of the trace; "trace = FALSE" is rescale_gradient() making
# that one call.
suppressPackageStartupMessages({
  library(sedge)
  library(vegan)
})

niter <- 4L
`%||%` <- function(a, b) if (is.null(a)) b else a
quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)

hillstrtch <- function(comm, x, niter) {
  .C("hillstrtch", comm, x = x, ncol(comm), nrow(comm), as.integer(niter),
     meantol = double(nrow(comm)), sitevar = double(nrow(comm)), ticks = double(21),
     segtol = double(45), segvar = double(45), segn = double(45), PACKAGE = "sedge")
}
hill0 <- function(comm, x) {
  .C("hill0", comm, x, ncol(comm), nrow(comm), meantol = double(nrow(comm)),
     sitevar = double(nrow(comm)), segtol = double(20), segvar = double(20), PACKAGE = "sedge")
}
getwa <- function(comm, x) {
  .C("GetWA", comm, x, ncol(comm), nrow(comm), wa = double(ncol(comm)), tol = double(ncol(comm)),
     PACKAGE = "sedge")
}
# What rescale_gradient() calls, on positions shifted to start at 0.
its_calls <- function(comm, x) {
  y <- x
  for (cycle in seq_len(niter - 1L)) y <- hillstrtch(comm, y, 1L)$x
  out <- hillstrtch(comm, x, niter)
  hill0(comm, x)
  getwa(comm, out$x)
  invisible(out)
}
one_call <- function(comm, x) {
  hill0(comm, x)
  invisible(hillstrtch(comm, x, niter))
}

# Best of `rounds` rounds, each timing enough runs of a task for about 0.1 s
# (at least `reps`), so that the clock's resolution and a busy machine count
# for little; the tasks take turns.
race <- function(tasks, reps, rounds = 5L) {
  runs <- vapply(tasks, function(task) {
    time <- system.time(for (r in seq_len(reps)) task(), gcFirst = FALSE)[["elapsed"]]
    max(reps, as.integer(ceiling(reps * 0.1 / max(time, 1e-3))))
  }, 1L)
  best <- rep(Inf, length(tasks))
  for (round in seq_len(rounds)) {
    for (i in seq_along(tasks)) {
      time <- system.time(for (r in seq_len(runs[i])) tasks[[i]](), gcFirst = FALSE)[["elapsed"]]
      best[i] <- min(best[i], time / runs[i])
    }
  }
  stats::setNames(best, names(tasks))
}

peak_mb <- function(expr) {
  gc(reset = TRUE)
  before <- sum(gc()[, 2])
  force(expr)
  sum(gc()[, 6]) - before
}

# R's peak memory in MB beyond what `setup` made, in a fresh process whose
# heap starts small and grows only as far as it must (so that "max used"
# is the most held at once): gc(reset = TRUE), the call, the "max used"
# columns. `calls` runs the call that many times, and the last is measured.
fresh_mb <- function(setup, call, calls = 1L) {
  code <- c("suppressPackageStartupMessages(library(sedge))", "set.seed(1)", setup[nzchar(setup)],
            rep(sprintf("invisible(suppressWarnings(%s))", call), calls - 1L),
            "invisible(gc()); before <- sum(gc(reset = TRUE)[, 2])",
            sprintf("res <- suppressWarnings(%s)", call), "cat(sum(gc()[, 6]) - before)")
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", "-e", shQuote(paste(code, collapse = "; "))),
                 stdout = TRUE, env = c("R_GC_MEM_GROW=0", "R_VSIZE=4M",
                                        paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))))
  as.numeric(utils::tail(out, 1L))
}

# The rescaling's peak beyond the input, in tables: the simulated table
# (named), or the same counts without names, on a first or a later call.
simulated <- "sim <- simulate_community(nsite = %d, nsp = %d, seed = 1); comm <- sim$comm; storage.mode(comm) <- 'double'; x <- unname(sim$x); rm(sim)"
fresh_peak <- function(nsite, nsp, trace, names = TRUE, calls = 1L) {
  setup <- c(sprintf(simulated, nsite, nsp), if (!names) "dimnames(comm) <- NULL")
  call <- sprintf("rescale_gradient(comm, x, niter = %d, trace = %s)", niter, trace)
  fresh_mb(setup, call, calls) / (8 * nsite * nsp / 2^20)
}

quiet <- function(expr) suppressWarnings(expr, classes = "sedge_rescale_warning")

tables <- list()
data(dune, mite, BCI, package = "vegan")
for (name in c("dune", "mite", "BCI")) {
  comm <- as.matrix(get(name))
  storage.mode(comm) <- "double"
  x <- unname(scores(cca(comm), display = "sites", choices = 1)[, 1])
  tables[[name]] <- list(comm = comm, x = x - min(x), reps = 50L)
}
if (!quick) {
  sim <- simulate_community(nsite = 20000, nsp = 2000, seed = 1)
  comm <- sim$comm
  storage.mode(comm) <- "double"
  tables[["20000 x 2000"]] <- list(comm = comm, x = unname(sim$x) - min(sim$x), reps = 1L,
                                   rounds = 3L)
  rm(sim, comm)
}

cat(sprintf("niter = %d; best of rounds, ms per call\n\n", niter))
cat(sprintf("%-14s %12s %12s %12s %12s %10s %10s %14s\n", "table", "R function", "its .C calls",
            "trace = FALSE", "one call", "R / calls", "F / one", "peak / table"))
for (name in names(tables)) {
  comm <- tables[[name]]$comm
  x0 <- tables[[name]]$x
  stopifnot(identical(quiet(rescale_gradient(comm, x0, niter = niter))$scores |> unname(),
                      its_calls(comm, x0)$x))
  times <- race(list(R = function() quiet(rescale_gradient(comm, x0, niter = niter)),
                     calls = function() its_calls(comm, x0),
                     untraced = function() quiet(rescale_gradient(comm, x0, niter = niter, trace = FALSE)),
                     one = function() one_call(comm, x0)),
                tables[[name]]$reps, tables[[name]]$rounds %||% 9L)
  table_mb <- 8 * length(comm) / 2^20
  peak <- peak_mb(quiet(rescale_gradient(comm, x0, niter = niter)))
  cat(sprintf("%-14s %12.4g %12.4g %12.4g %12.4g %9.2fx %9.2fx %13.2fx\n", name,
              1e3 * times[["R"]], 1e3 * times[["calls"]], 1e3 * times[["untraced"]],
              1e3 * times[["one"]], times[["R"]] / times[["calls"]],
              times[["untraced"]] / times[["one"]], peak / table_mb))
}

# The targets of the R path on the large table: the trace at most 10% over
# trace = FALSE, trace = FALSE at most 1.3 times its bare hillstrtch and
# hill0 calls, R's peak at most 1.3 tables beyond the input in a fresh
# process. The trace needs the length after every cycle, which one
# multi-cycle call does not give, and single cycles cannot replace that
# call, whose ticks map the original grid (a single cycle lays its grid
# over the scores it is given): its least cost is niter - 1 single-cycle
# calls, timed here on their own as "trace's least".
if (!quick) {
  comm <- tables[["20000 x 2000"]]$comm
  x0 <- tables[["20000 x 2000"]]$x
  singles <- function() {
    y <- x0
    for (cycle in seq_len(niter - 1L)) y <- hillstrtch(comm, y, 1L)$x
  }
  times <- race(list(traced = function() quiet(rescale_gradient(comm, x0, niter = niter)),
                     untraced = function() quiet(rescale_gradient(comm, x0, niter = niter,
                                                                  trace = FALSE)),
                     bare = function() one_call(comm, x0), singles = singles), 1L, 5L)
  rm(comm)
  peaks <- c(traced = fresh_peak(20000, 2000, TRUE), untraced = fresh_peak(20000, 2000, FALSE))
  cat(sprintf(paste0("\n20000 x 2000, best of 5, s: trace = TRUE %.3g, trace = FALSE %.3g, ",
                     "bare hillstrtch + hill0 %.3g, %d single cycles %.3g\n"),
              times[["traced"]], times[["untraced"]], times[["bare"]], niter - 1L,
              times[["singles"]]))
  cat(sprintf("  trace over trace = FALSE:  %.2fx (target at most 1.10x; its least, the single cycles: %.2fx)\n",
              times[["traced"]] / times[["untraced"]],
              (times[["untraced"]] + times[["singles"]]) / times[["untraced"]]))
  cat(sprintf("  trace = FALSE over bare:   %.2fx (target at most 1.30x)\n",
              times[["untraced"]] / times[["bare"]]))
  cat(sprintf("  peak beyond the input, fresh process: %.2f tables with the trace, %.2f without (target at most 1.30)\n",
              peaks[["traced"]], peaks[["untraced"]]))
  unnamed <- c(first = fresh_peak(20000, 2000, FALSE, names = FALSE),
               later = fresh_peak(20000, 2000, FALSE, names = FALSE, calls = 2L))
  cat(sprintf("  the same counts without dimnames, trace = FALSE: %.2f tables on the first call, %.2f on a second (target at most 1.30)\n",
              unnamed[["first"]], unnamed[["later"]]))

  # The memory guards against the peaks they guard, measured the same way;
  # the guard's own figure where this version of the package has one.
  ns <- asNamespace("sedge")
  estimate <- function(fun, ...) if (exists(fun, ns)) get(fun, ns)(...) / 2^20 else NA
  guarded <- list(
    list("simulate_community(20000, 2000)", character(0), "simulate_community(20000, 2000, seed = 1)",
         estimate("simulation_bytes", 20000, 2000), 8 * 20000 * 2000 / 2^20),
    list("simulate_community(500, 80000)", character(0), "simulate_community(500, 80000, seed = 1)",
         estimate("simulation_bytes", 500, 80000), 8 * 500 * 80000 / 2^20),
    list("hof_response(1e7 positions, 1:5)", character(0), "hof_response(seq_len(1e7), 1:5, c(0, 1, 0.5, 1))",
         estimate("curve_bytes", 1e7, 5), 8 * 5e7 / 2^20))
  cat("\nmemory guards: peak measured in a fresh process, and the guard's figure (MB; tables or results of doubles)\n")
  for (g in guarded) {
    peak <- fresh_mb(g[[2]], g[[3]])
    cat(sprintf("  %-36s peak %8.1f (%.2f)  guard %8.1f (%.2f)\n", g[[1]], peak, peak / g[[5]],
                g[[4]], g[[4]] / g[[5]]))
  }
}
