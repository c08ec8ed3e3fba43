sim <- simulate_community(nsite = 30, nsp = 12, seed = 11)

test_that("the wrappers return what direct .C calls give, bit for bit", {
  comm <- sim$comm
  storage.mode(comm) <- "double"  # simulated counts are integers; .C needs doubles
  x <- unname(sim$x)
  ns <- ncol(comm)
  nr <- nrow(comm)
  m <- .C("Marginals", comm, ns, nr, rowsum = double(nr), colsum = double(ns), tot = double(1),
          PACKAGE = "sedge")
  w <- .C("GetWA", comm, x, ns, nr, wa = double(ns), tol = double(ns), PACKAGE = "sedge")
  e <- .C("WAexpand", x, wa = w$wa, tol = w$tol, m$rowsum, m$colsum, m$tot, ns, nr,
          PACKAGE = "sedge")
  h <- .C("GetHill", comm, e$wa, e$tol, x, ns, nr, meantol = double(nr), sitevar = double(nr),
          PACKAGE = "sedge")
  s <- .C("hillstrtch", comm, x = x, ns, nr, 3L, meantol = double(nr), sitevar = double(nr),
          ticks = double(21), segtol = double(45), segvar = double(45), segn = double(45),
          PACKAGE = "sedge")
  z <- .C("hill0", comm, x, ns, nr, meantol = double(nr), sitevar = double(nr),
          segtol = double(20), segvar = double(20), PACKAGE = "sedge")

  totals <- community_totals(comm)
  expect_bits(totals$sites, m$rowsum)
  expect_bits(totals$species, m$colsum)
  expect_bits(totals$total, m$tot)
  plain <- species_scores(comm, x)
  expect_bits(plain$wa, w$wa)
  expect_bits(plain$tol, w$tol)
  expanded <- species_scores(comm, x, expand = TRUE)
  expect_bits(expanded$wa, e$wa)
  expect_bits(expanded$tol, e$tol)
  stats <- site_statistics(comm, x)
  expect_bits(stats$meantol, h$meantol)
  expect_bits(stats$sitevar, h$sitevar)

  res <- rescale_gradient(comm, x, niter = 3)
  expect_bits(res$scores, s$x)
  expect_bits(res$ticks$rescaled, s$ticks)
  expect_bits(res$sites$meantol, s$meantol)
  expect_bits(res$sites$sitevar, s$sitevar)
  expect_bits(res$profile$var_sum, s$segvar[1:20])
  expect_bits(res$profile$n, s$segn[1:20])
  expect_bits(res$profile$sitevar, s$segvar[1:20] / s$segn[1:20])
  expect_identical(res$length, max(s$x))

  prof <- segment_profile(comm, x)
  expect_bits(prof$meantol, z$segtol)
  expect_bits(prof$sitevar, z$segvar)
  expect_bits(attr(prof, "sites")$sitevar, z$sitevar)
  expect_bits(res$before$sitevar, z$segvar)

  curves <- hof_response(c(-1, 0, 2.5), model = c(2, 5), par = c(-1, 1.2, 0.5, 0.7))
  for (row in seq_len(nrow(curves))) {
    mu <- .C("HOF", curves$model[row], c(-1, 1.2, 0.5, 0.7), curves$x[row], mu = 0,
             PACKAGE = "sedge")$mu
    slope <- .C("dHOF", curves$model[row], c(-1, 1.2, 0.5, 0.7), curves$x[row], mu,
                slope = 0, PACKAGE = "sedge")$slope
    expect_bits(curves$mu[row], mu)
    expect_bits(curves$slope[row], slope)
  }
})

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

test_that("the caller's objects are left as they were", {
  comm <- sim$comm
  x <- sim$x
  rescale_gradient(comm, x)
  species_scores(comm, x, expand = TRUE)
  expect_identical(comm, sim$comm)
  expect_identical(x, sim$x)
})
