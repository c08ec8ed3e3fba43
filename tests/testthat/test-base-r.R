# The R functions against the same quantities computed in base R from their
# definitions: weighted means and variances with colSums, crossprod and
# two-pass sums, never with the library's one-pass formulas.

# Weighted means and standard deviations of x, one per column of the weights.
column_moments <- function(w, x) {
  total <- colSums(w)
  mean <- drop(crossprod(w, x)) / total
  deviation <- outer(x, mean, `-`)
  list(mean = mean, sd = sqrt(colSums(w * deviation^2) / total), total = total)
}

# The same per row of the weights, for values v of the columns.
row_moments <- function(w, v) {
  total <- rowSums(w)
  mean <- drop(w %*% v) / total
  deviation <- outer(mean, v, function(m, u) u - m)
  list(mean = mean, var = rowSums(w * deviation^2) / total)
}

# Species scores stretched about their weighted mean so that their spread
# matches the sites': deviations times vx / vw, tolerances times its root.
expanded_scores <- function(comm, x) {
  species <- column_moments(comm, x)
  tot <- sum(comm)
  site_mean <- sum(rowSums(comm) * x) / tot
  vx <- sum(rowSums(comm) * (x - site_mean)^2) / tot
  species_mean <- sum(species$total * species$mean) / tot
  vw <- sum(species$total * (species$mean - species_mean)^2) / tot
  k <- vx / vw
  list(wa = (species$mean - species_mean) * k + species_mean, tol = species$sd * sqrt(k))
}

# Mean tolerance and within-site variance of the expanded species scores.
site_values <- function(comm, x) {
  e <- expanded_scores(comm, x)
  list(meantol = row_moments(comm, e$tol)$mean, sitevar = row_moments(comm, e$wa)$var)
}

# Real tables: the dune meadows as counts and square-root transformed, along
# their A1 horizon as given and moved a million units from 0. The offset is
# taken off again for the base-R side (`offset`), where the two-pass sums
# would otherwise lose digits to it; the functions must not.
dune_cases <- function() {
  data(dune, dune.env, package = "vegan", envir = environment())
  comm <- as.matrix(dune)
  a1 <- as.numeric(dune.env$A1)
  list(counts = list(comm = comm, x = a1, offset = 0),
       sqrt = list(comm = sqrt(comm), x = a1, offset = 0),
       far = list(comm = sqrt(comm), x = a1 + 1e6, offset = 1e6))
}

# Every entry within tol of the base-R value: relative to the largest
# magnitude for positions (`scale = "range"`), entry by entry otherwise (so
# a 0 must be exactly 0).
expect_close <- function(actual, expected, tol, info, scale = c("entry", "range")) {
  actual <- unname(actual)
  expected <- unname(expected)
  bound <- tol * if (match.arg(scale) == "range") max(abs(expected)) else abs(expected)
  error <- abs(actual - expected)
  expect_true(length(actual) == length(expected) && all(error <= bound),
              info = paste0(info, ": largest error ", format(max(error / bound)), " x the bound"))
}

test_that("community_totals are the row and column sums, the total summed by site", {
  skip_if_not_installed("vegan")
  for (case in dune_cases()[c("counts", "sqrt")]) {
    totals <- community_totals(case$comm)
    expect_identical(names(totals$sites), rownames(case$comm))
    expect_identical(names(totals$species), colnames(case$comm))
    # R's sums may run in a wider accumulator.
    expect_close(totals$sites, rowSums(case$comm), 1e-15, "site totals")
    expect_close(totals$species, colSums(case$comm), 1e-15, "species totals")
    by_site <- 0
    for (s in totals$sites) by_site <- by_site + s
    expect_bits(totals$total, by_site)
  }
  # Whole counts add up exactly either way.
  counts <- dune_cases()$counts$comm
  expect_bits(community_totals(counts)$sites, rowSums(counts))
})

test_that("species_scores are weighted means and SDs, expanded as defined", {
  skip_if_not_installed("vegan")
  for (name in names(dune_cases())) {
    case <- dune_cases()[[name]]
    near <- case$x - case$offset
    plain <- species_scores(case$comm, case$x)
    want <- column_moments(case$comm, near)
    expect_identical(rownames(plain), colnames(case$comm))
    expect_close(plain$wa, want$mean + case$offset, 1e-15, paste(name, "wa"), "range")
    # A species at one site has no spread, but the one-pass variance leaves
    # a rounding residue whose root may be positive.
    spread <- colSums(case$comm > 0) > 1
    expect_close(plain$tol[spread], want$sd[spread], 1e-13, paste(name, "tol"))
    expect_true(all(plain$tol[!spread] < 1e-7 * diff(range(near))))
    expect_close(plain$total, want$total, 1e-15, paste(name, "total"))

    expanded <- species_scores(case$comm, case$x, expand = "ratio")
    e <- expanded_scores(case$comm, near)
    expect_close(expanded$wa, e$wa + case$offset, 1e-14, paste(name, "expanded wa"), "range")
    expect_close(expanded$tol[spread], e$tol[spread], 1e-13, paste(name, "expanded tol"))
  }
})

test_that("site_statistics and segment_profile's sites hold the per-site values as defined", {
  skip_if_not_installed("vegan")
  for (name in names(dune_cases())) {
    case <- dune_cases()[[name]]
    want <- site_values(case$comm, case$x - case$offset)
    stats <- site_statistics(case$comm, case$x)
    expect_identical(rownames(stats), rownames(case$comm))
    expect_close(stats$meantol, want$meantol, 1e-13, paste(name, "meantol"))
    expect_close(stats$sitevar, want$sitevar, 1e-13, paste(name, "sitevar"))

    sites <- attr(segment_profile(case$comm, case$x), "sites")
    expect_identical(unname(sites$x), case$x)
    expect_close(sites$meantol, want$meantol, 1e-13, paste(name, "profile meantol"))
    expect_close(sites$sitevar, want$sitevar, 1e-13, paste(name, "profile sitevar"))
  }
})
