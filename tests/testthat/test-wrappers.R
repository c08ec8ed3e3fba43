sim <- simulate_community(nsite = 30, nsp = 12, seed = 11)

test_that("site and species names flow from the input to the outputs", {
  res <- rescale_gradient(as.data.frame(sim$comm), sim$x)
  expect_identical(names(res$scores), rownames(sim$comm))
  expect_identical(rownames(res$sites), rownames(sim$comm))
  expect_identical(rownames(species_scores(sim$comm, sim$x)), colnames(sim$comm))
  expect_identical(rownames(attr(segment_profile(sim$comm, sim$x), "sites")), rownames(sim$comm))
  # Without row names, the names of the scores name the sites.
  bare <- unname(sim$comm)
  expect_identical(rownames(site_statistics(bare, sim$x)), names(sim$x))
  expect_identical(names(community_totals(bare)$species), paste0("sp", 1:12))
})

test_that("species that never occur are dropped with the names kept aligned", {
  comm <- sim$comm
  comm[, c("sp03", "sp09")] <- 0
  scores <- species_scores(comm, sim$x)
  expect_identical(rownames(scores), setdiff(colnames(comm), c("sp03", "sp09")))
  expect_identical(attr(scores, "dropped_species"), c("sp03", "sp09"))
  kept <- species_scores(sim$comm[, rownames(scores)], sim$x)
  expect_bits(scores$wa, kept$wa)
  expect_false(anyNA(scores$wa))
  res <- rescale_gradient(comm, sim$x)
  expect_identical(res$dropped_species, c("sp03", "sp09"))
  expect_output(print(res), "2 species with no occurrences dropped: sp03, sp09")
})

test_that("the two expansions give the species scores the variances they promise", {
  totals <- community_totals(sim$comm)
  wvar <- function(v, w) sum(w * (v - sum(w * v) / sum(w))^2) / sum(w)
  vx <- wvar(sim$x, totals$sites)
  vw <- wvar(species_scores(sim$comm, sim$x)$wa, totals$species)
  ratio <- species_scores(sim$comm, sim$x, expand = "ratio")
  equal <- species_scores(sim$comm, sim$x, expand = "equal")
  expect_identical(species_scores(sim$comm, sim$x, expand = TRUE), equal)
  expect_equal(wvar(ratio$wa, totals$species), vx^2 / vw, tolerance = 1e-12)
  expect_equal(wvar(equal$wa, totals$species), vx, tolerance = 1e-12)
  expect_equal(equal$tol, ratio$tol, tolerance = 1e-12)
  skip_if_not_installed("vegan")
  expect_equal(equal$wa, vegan::wascores(sim$x, sim$comm, expand = TRUE)[, 1],
               tolerance = 1e-12, ignore_attr = TRUE)
})

# R's peak beyond what a script set up, in MB, in an R process of its own
# whose heap starts small and grows only as far as it must, so that gc()'s
# "max used" is the most the call held at once.
fresh_peak <- function(setup, call) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c("suppressPackageStartupMessages(library(sedge))", "set.seed(1)", setup,
               "invisible(gc())", "before <- sum(gc(reset = TRUE)[, 2])",
               sprintf("result <- suppressWarnings(%s)", call),
               "cat(sum(gc()[, 6]) - before)"), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script), stdout = TRUE,
                 env = c("R_GC_MEM_GROW=0", "R_VSIZE=4M",
                         paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))))
  as.numeric(utils::tail(out, 1L))
}

test_that("each memory guard asks for at least what the call was measured to hold", {
  skip_on_cran()
  table <- "m <- matrix(as.double(rpois(4e6, 1)), 4000); x <- runif(4000)"
  cases <- list(
    list(call = "simulate_community(3000, 400, seed = 1)",
         guard = sedge:::simulation_bytes(3000, 400)),
    list(call = "simulate_community(400, 3000, seed = 1)",
         guard = sedge:::simulation_bytes(400, 3000)),
    list(call = "hof_response(seq_len(1e6), 2, c(0, 1))", guard = sedge:::curve_bytes(1e6, 1)),
    list(call = "hof_response(seq_len(2e5), 1:5, c(0, 1, 0.5, 1))",
         guard = sedge:::curve_bytes(2e5, 5)),
    list(setup = table, call = "rescale_gradient(m, x)",
         guard = sedge:::community_bytes(4000, 1000, TRUE)),
    # a species to drop, a site left out, integers, a data frame: one more table
    list(setup = paste(table, "; m[, 7] <- 0"), call = "rescale_gradient(m, x)",
         guard = sedge:::community_bytes(4000, 1000, FALSE)),
    list(setup = paste(table, "; x[3] <- NA"), call = "rescale_gradient(m, x)",
         guard = sedge:::community_bytes(4000, 1000, FALSE)),
    list(setup = paste(table, "; storage.mode(m) <- 'integer'"), call = "species_scores(m, x)",
         guard = sedge:::community_bytes(4000, 1000, FALSE)),
    list(setup = paste(table, "; m <- as.data.frame(m)"), call = "segment_profile(m, x)",
         guard = sedge:::community_bytes(4000, 1000, FALSE)))
  for (case in cases) {
    peak <- fresh_peak(case$setup %||% "", case$call)
    guard <- case$guard / 2^20
    # At least the peak, and not so much more that it refuses what would fit.
    expect_gte(guard, peak, label = case$call)
    expect_lte(guard, 1.6 * peak + 2, label = case$call)
  }
  # Asked for far more than any machine has, before anything is allocated.
  expect_error(hof_response(1:3e11, 2, c(0, 1)), "`x` holds 300000000000 positions, which for 1 model need about")
  expect_error(simulate_community(1e5, 2e4), "`nsite` x `nsp` = 2000000000 cells need about")
})

test_that("a table without names peaks within 1.3 tables beyond it, on the first call and later", {
  skip_on_cran()
  # No dimnames: naming the caller's table would copy it.
  table <- "m <- matrix(as.double(rpois(4e6, 1)), 4000); x <- runif(4000)"
  table_mb <- 8 * 4e6 / 2^20
  for (trace in c("TRUE", "FALSE")) {
    call <- sprintf("rescale_gradient(m, x, trace = %s)", trace)
    first <- fresh_peak(table, call)
    later <- fresh_peak(c(table, sprintf("invisible(suppressWarnings(%s))", call)), call)
    expect_lte(first, 1.3 * table_mb + 2, label = paste("first call,", call))
    expect_lte(later, 1.3 * table_mb + 2, label = paste("later call,", call))
  }
})
