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
