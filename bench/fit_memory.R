# Memory of fit_responses(): the most it holds at once and what its result
# keeps, in tables beyond the caller's, on a table with and without site
# names; and the bootstrap's guard against the peak of the bootstrap it
# guards. Every figure is measured in an R process of its own whose heap
# starts small and grows only as far as it must (R_VSIZE=4M,
# R_GC_MEM_GROW=0), so that gc()'s "max used" over the call is the most it
# held, namespaces it loads and all.
#
#   Rscript bench/fit_memory.R [resamples, default 50000; 0 for none]
#
# Run it against the package as installed (R CMD INSTALL), with R_LIBS
# pointing at the library it went into. The bootstrap of 50000 resamples
# with models 1 to 7 takes about a quarter of an hour.
#
# A run on a shared 15-core AMD EPYC machine (R 4.2.2), 4000 x 800
# presences and absences fitted with model 1, and mite's LRUG and Brachy
# (70 sites) with 50000 resamples:
#
#   table              keep_table   workers            peak   kept (tables)
#   named              FALSE        sequential         0.22   0.01
#   named              TRUE         sequential         0.22   0.01
#   without names      FALSE        sequential         1.19   0.01
#   without names      TRUE         sequential         1.19   1.01   (what every result kept before)
#   named              FALSE        2 (multisession)   1.08   0.01
#
#   models   peak MB   guard MB (guard / peak)   before MB (guard / peak)
#   1:5      154.9     196.6 (1.27)              53.4 (0.34)
#   1:7      179.9     230.9 (1.28)              64.1 (0.36)
#
# "Before" is the guard of the previous round, which counted the fits kept
# and the site counts alone, in the same run.
#
# The peak with site names is the tasks' share of the table, a sixteenth
# here (50 of 800 species), as each task takes it, with the shares of the
# tasks before it not yet collected; without them the fit names a copy of
# its own, which the result kept as its `y` before keep_table was added.
# Under a plan of several workers each worker's share is written into its
# future, so that all the shares, one table in all, are held until the
# futures are collected (run_tasks()).

args <- commandArgs(trailingOnly = TRUE)
resamples <- if (length(args)) as.integer(args[[1]]) else 50000L

# Runs `lines` in a fresh process; returns what it prints, as numbers.
fresh <- function(lines) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c("suppressPackageStartupMessages(library(sedge))", lines), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script), stdout = TRUE,
                 env = c("R_GC_MEM_GROW=0", "R_VSIZE=4M",
                         paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))))
  as.numeric(strsplit(out[length(out)], " ")[[1]])
}

cat("The table, 4000 sites x 800 species, fitted with model 1 (in tables beyond the caller's):\n")
cat(sprintf("  %-15s %-11s %-18s %6s %6s\n", "table", "keep_table", "workers", "peak", "kept"))
cases <- list(c(named = TRUE, keep = FALSE, workers = 1), c(TRUE, TRUE, 1), c(FALSE, FALSE, 1),
              c(FALSE, TRUE, 1), c(TRUE, FALSE, 2))
for (case in cases) {
  named <- as.logical(case[[1]])
  keep <- as.logical(case[[2]])
  workers <- case[[3]]
  figures <- fresh(c(
    "set.seed(1)",
    "nsite <- 4000",
    "x <- seq(0, 10, length.out = nsite)",
    sprintf("sites <- %s", if (named) "paste0('s', seq_len(nsite))" else "NULL"),
    "y <- matrix(0, nsite, 800, dimnames = list(sites, paste0('sp', 1:800)))",
    "for (j in 1:800) y[, j] <- stats::rbinom(nsite, 1, 0.3)",
    if (workers > 1) sprintf("future::plan(future::multisession, workers = %d)", workers),
    "invisible(fit_responses(y[, 1:8], x, models = 1))",
    "invisible(gc())",
    "start <- gc(reset = TRUE)[2, 1]",
    sprintf("fit <- fit_responses(y, x, models = 1, keep_table = %s)", keep),
    "end <- gc()",
    "cat((end[2, 5] - start) / length(y), (end[2, 1] - start) / length(y))"))
  cat(sprintf("  %-15s %-11s %-18s %6.2f %6.2f\n", if (named) "named" else "without names", keep,
              if (workers > 1) sprintf("%d (multisession)", workers) else "sequential",
              figures[1], figures[2]))
}
if (resamples == 0L) quit(save = "no")

cat(sprintf("\nThe bootstrap of %d resamples, mite's LRUG and Brachy (70 sites):\n", resamples))
cat(sprintf("  %-7s %9s %22s %24s\n", "models", "peak MB", "guard MB (guard/peak)",
            "before MB (guard/peak)"))
guard <- asNamespace("sedge")$bootstrap_memory
for (models in c(5L, 7L)) {
  peak <- fresh(c(
    "data(mite, mite.env, package = 'vegan')",
    "pa <- (mite[, c('LRUG', 'Brachy')] > 0) * 1",
    "start <- gc(reset = TRUE)",
    sprintf(paste("fit <- suppressWarnings(fit_responses(pa, mite.env$WatrCont, models = 1:%d,",
                  "bootstrap = %d))"), models, resamples),
    "cat((sum(gc()[, 6]) - sum(start[, 2])) * 2^20)"))
  now <- guard(resamples, 2, seq_len(models), 70)
  # The guard of the previous round: fits and site counts alone.
  before <- 8 * resamples * (7 * 2 * models + 70)
  cat(sprintf("  1:%-5d %9.1f %14.1f (%4.2f) %16.1f (%4.2f)\n", models, peak / 2^20, now / 2^20,
              now / peak, before / 2^20, before / peak))
}
