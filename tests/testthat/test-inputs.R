# Inputs that crashed R, misled silently or failed with R's own messages.

sim <- simulate_community(nsite = 30, nsp = 12, seed = 11)
comm <- sim$comm
x <- sim$x

test_that("awkward inputs give a clear error or the sound result", {
  # Classes whose methods misreport the size of the table.
  .S3method("dim", "sedge_test_liar", function(x) c(10000L, 10000L))
  .S3method("length", "sedge_test_liar", function(x) 1e8L)
  lying_matrix <- structure(comm, class = "sedge_test_liar")
  lying_frame <- structure(as.data.frame(comm), class = c("sedge_test_liar", "data.frame"))
  with_levels <- as.data.frame(comm)
  attr(with_levels$sp02, "levels") <- c("a", "b")
  # A data frame with one matrix column of 2 x (2^30 + 1) cells, held as a
  # compact sequence that takes no memory.
  wide <- seq_len(2^31 + 2)
  dim(wide) <- c(2L, 2^30 + 1)
  wide_frame <- structure(list(m = wide), row.names = c(NA, -2L), class = "data.frame")
  with_matrix_column <- data.frame(a = comm[, 1])
  with_matrix_column$m <- comm[, 2:12]
  duplicated_sites <- comm
  rownames(duplicated_sites)[4] <- rownames(comm)[2]
  blank_species <- blank_sites <- duplicated_species <- comm
  colnames(blank_species)[c(3, 5)] <- c("", NA)
  rownames(blank_sites)[c(3, 5)] <- c("", NA)
  colnames(duplicated_species)[7] <- "sp01"
  lopsided <- comm
  lopsided[, "sp05"] <- lopsided[, "sp05"] * 1e-160
  x_on_grid <- round(x * 2^20) / 2^20
  plain_stats <- site_statistics(comm, x_on_grid)
  plain_length <- rescale_gradient(comm, x)$length
  plain_scores <- species_scores(comm, x)
  equal_x <- rep(2, 30)
  with_na <- replace(x, c(4, 9), NA)
  sparse <- if (requireNamespace("Matrix", quietly = TRUE)) Matrix::Matrix(comm, sparse = TRUE) else comm
  plain_fit <- rescale_gradient(comm, x)
  far_apart <- comm
  far_apart[, 1:2] <- far_apart[, 1:2] * rep(c(1e300, 1e-300), each = nrow(comm))
  two_axes <- rescale_gradient(comm, cbind(a = x, b = x^2), choices = 1:2)
  huge_x <- (x - 5) / 5 * 1.7e308

  close_to <- function(reference, tolerance = 1e-13) {
    function(result) expect_equal(result, reference, tolerance = tolerance)
  }
  cases <- alist(
    # A crash: counts taken from dim() and length() methods.
    list(species_scores(lying_matrix, x), close_to(plain_scores, 0)),
    list(site_statistics(lying_frame, x), close_to(site_statistics(comm, x), 0)),
    # Silently wrong numbers from one-pass moments and under- or overflow.
    list(species_scores(matrix(c(1, 2, 1), 3, 1), 1e8 + 0:2)[c("wa", "tol")],
         close_to(data.frame(wa = 1e8 + 1, tol = sqrt(0.5), row.names = "sp1"), 0)),
    list(site_statistics(comm, x_on_grid + 1e8), close_to(plain_stats, 0)),
    list(site_statistics(comm, x_on_grid + 1e6), close_to(plain_stats, 0)),
    list(rescale_gradient(comm * 1e-200, x)$length, close_to(plain_length)),
    list(rescale_gradient(comm * 1e150, x)$length, close_to(plain_length)),
    list(rescale_gradient(comm, x * 1e152)$length, close_to(plain_length)),
    list(species_scores(comm * 1e-200, x * 1e155 + 3e155)$tol / 1e155,
         close_to(plain_scores$tol)),
    list(species_scores(comm * 2^1018, x)[c("wa", "tol")], close_to(plain_scores[c("wa", "tol")], 0)),
    # A species' scores do not depend on the scale of its column: exact
    # however far apart the species' magnitudes; what mixes them is refused.
    list(species_scores(lopsided, x)[c("wa", "tol")], close_to(plain_scores[c("wa", "tol")])),
    list(site_statistics(lopsided, x), "`comm` has site or species totals more than 2^480"),
    # Variances below the normal range would keep a few digits: refused.
    # Beyond the largest double they are infinite, the nearest double, and
    # the SD stays finite.
    list(site_statistics(comm, x * 2^-540)$sitevar, "`x` spans a range whose square"),
    list(segment_profile(comm, x * 2^520), function(r) {
      expect_true(all(is.infinite(r$sitevar)))
      expect_equal(r$sd / 2^520, segment_profile(comm, x)$sd, tolerance = 1e-14)
    }),
    # Not-a-numbers where the other wrappers give them, not R's .C error.
    list(site_statistics(comm, equal_x), function(r) expect_true(all(is.nan(r$sitevar)))),
    list(species_scores(comm, equal_x, expand = TRUE), function(r) expect_true(all(is.nan(r$wa)))),
    # R's own errors and misleading messages.
    list(species_scores(wide_frame, 1:2), "`comm` has more than 2^31 - 1 cells"),
    list(species_scores(with_matrix_column, x),
         function(r) expect_equal(r$wa, plain_scores$wa, tolerance = 0)),
    list(species_scores(duplicated_sites, x), "`comm` has duplicated site names (row names): site02"),
    list(species_scores(blank_species, x),
         "`comm` has empty or NA species names (column names) at positions 3, 5"),
    list(species_scores(unname(comm), unname(x)),
         function(r) expect_identical(rownames(r), paste0("sp", 1:12))),
    list(species_scores(blank_sites, x), "`comm` has empty or NA site names (row names) at positions 3, 5"),
    list(species_scores(duplicated_species, x), "`comm` has duplicated species names (column names): sp01"),
    list(rescale_gradient(comm, 1:3e9), "`x` has 3000000000 scores but `comm` has 30 sites"),
    list(species_scores(with_levels, x), close_to(plain_scores, 0)),
    list(species_scores(sparse, x), close_to(plain_scores, 0)),
    list(rescale_gradient(comm, as.Date("2020-01-01") + seq_len(30)),
         "`x` is an object of class \"Date\": pass the positions as numbers"),
    # Names of the scores, and NA scores.
    list(species_scores(comm, rev(x)), close_to(plain_scores, 0)),
    list(site_statistics(as.data.frame(unname(comm)), x),
         function(r) expect_identical(rownames(r), names(x))),
    list(species_scores(comm, stats::setNames(x, toupper(names(x)))),
         "`x` is named, but its names are not the site names of `comm`: no score for site01"),
    list(species_scores(comm, replace(x, 3, NaN)), "`x` must not contain NaN or infinite values"),
    list(site_statistics(comm, with_na), function(r) {
      expect_identical(rownames(r), rownames(comm))
      expect_true(all(is.na(r[c(4, 9), ])) && !anyNA(r[-c(4, 9), ]))
      expect_equal(r[-c(4, 9), ], site_statistics(comm[-c(4, 9), ], x[-c(4, 9)]), tolerance = 0,
                   ignore_attr = TRUE)
    }),
    list(segment_profile(comm, with_na), function(r) {
      sites <- attr(r, "sites")
      expect_identical(rownames(sites), rownames(comm))
      expect_true(all(is.na(sites[c(4, 9), ])) && !anyNA(sites[-c(4, 9), ]))
      kept <- segment_profile(comm[-c(4, 9), ], x[-c(4, 9)])
      expect_equal(sites[-c(4, 9), ], attr(kept, "sites"), tolerance = 0)
      expect_equal(r, kept, tolerance = 0, ignore_attr = "sites")
    }),
    list(segment_profile(comm, with_na, na.action = na.fail),
         "`x` has missing scores (NA) at sites site04, site09"),
    list(species_scores(comm, with_na, na.action = "na.exclude"),
         close_to(species_scores(comm[-c(4, 9), ], x[-c(4, 9)]), 0)),
    list(species_scores(comm, with_na, na.action = na.fail),
         "`x` has missing scores (NA) at sites site04, site09"),
    list(species_scores(comm, x, na.action = identity), "`na.action` must be na.omit, na.exclude or na.fail"),
    # Counts checked before anything is allocated for them.
    list(rescale_gradient(comm, x, niter = 2147483647), "`niter` is 2147483647, more cycles than the 1000"),
    list(rescale_gradient(comm, x, niter = "many"), "`niter` must be a whole number of 0 or more, or \"auto\""),
    # Species of very different magnitudes: each species exact on its own,
    # what mixes them refused rather than NaN.
    list(species_scores(cbind(a = c(1e300, 1e300, 1), b = c(1e-300, 1, 1), c = c(1, 1, 1)), 1:3)[c("wa", "tol")],
         close_to(data.frame(wa = c(1.5, 2.5, 2), tol = c(0.5, 0.5, sqrt(2 / 3)),
                             row.names = c("a", "b", "c")), 1e-15)),
    list(rescale_gradient(far_apart, x), "`comm` has site or species totals more than 2^480"),
    # Row names of the site table: one per site, distinct.
    list(as.data.frame(plain_fit, row.names = 1:3), "`row.names` must be 30 distinct names, one per site; it has 3"),
    list(as.data.frame(plain_fit, row.names = rep("a", 30)), "it has 30, some repeated"),
    # Distances are not positions.
    list(rescale_gradient(comm, dist(comm)), "`x` is a \"dist\" object, distances between sites"),
    # Widths that would give NA counts.
    list(simulate_community(width = 1e300), "`width` makes the widest species"),
    list(simulate_community(unevenness = 1e300), "`unevenness` makes the widest species"),
    # Segment ends finite wherever x is, the first and last at its ends.
    list(segment_profile(comm, huge_x), function(r) {
      expect_true(all(is.finite(c(r$from, r$to))))
      expect_identical(c(r$from[1], r$to[20]), range(huge_x))
      expect_true(all(diff(c(r$from, r$to[20])) > 0))
    }),
    # Plain vectors in a class of their own, not "x is named".
    list(rescale_gradient(comm, stats::ts(unname(x)))$scores, close_to(plain_fit$scores, 0)),
    list(rescale_gradient(comm, I(x))$scores, close_to(plain_fit$scores, 0)),
    # A single species: no within-site variance anywhere, said before any work.
    list(rescale_gradient(cbind(all = rowSums(comm)), x), "`comm` has a single species that occurs"),
    # vegan's displays.
    list(scores.sedge_rescale(plain_fit, display = "both"), function(r) {
      expect_named(r, c("sites", "species"))
      expect_identical(r, scores.sedge_rescale(plain_fit, display = "all"))
    })
  )
  if (requireNamespace("vegan", quietly = TRUE)) {
    cases <- c(cases, alist(
      # How many axes an ordination has, when it has fewer than asked for.
      list(rescale_gradient(comm, stats::prcomp(comm), choices = 25),
           "`choices` asks for axis 25 but `x` has 12 axes"),
      list(rescale_gradient(comm, vegan::cca(comm), choices = "CA99"),
           "it has CA1, CA2, CA3, CA4, CA5, CA6, CA7, CA8, CA9, CA10 and 1 more"),
      list(vegan::scores(two_axes, choices = 5), "`choices` asks for axis 5 but `x` has 2 axes: a, b"),
      list(vegan::scores(two_axes, display = "all"), function(r) expect_named(r, c("sites", "species")))
    ))
  }
  for (case in cases) {
    # Each case is a call list(input, outcome), left unevaluated.
    label <- deparse(case[[2]])[1]
    outcome <- eval(case[[3]])
    if (is.character(outcome)) {
      condition <- tryCatch(eval(case[[2]]), condition = identity)
      expect_true(inherits(condition, "condition"), label = label)
      expect_match(conditionMessage(condition), outcome, fixed = TRUE, label = label)
    } else {
      outcome(eval(case[[2]]))
    }
  }
})

test_that("on scaled and shifted inputs the wrappers give the native results, scaled alike", {
  fx <- gradient_fixture(30, 12)
  table <- fx$comm
  # Positions from 0 on a grid of 2^-20: shifts of up to 2^33 times their
  # scale keep every bit.
  at <- round(fx$x * 2^20) / 2^20
  ns <- 12L
  nr <- 30L
  m <- .C("Marginals", table, ns, nr, rowsum = double(nr), colsum = double(ns), tot = double(1),
          PACKAGE = "sedge")
  w <- .C("GetWA", table, at, ns, nr, wa = double(ns), tol = double(ns), PACKAGE = "sedge")
  e <- .C("WAexpand", at, wa = w$wa, tol = w$tol, m$rowsum, m$colsum, m$tot, ns, nr,
          PACKAGE = "sedge")
  z <- .C("hill0", table, at, ns, nr, meantol = double(nr), sitevar = double(nr),
          segtol = double(20), segvar = double(20), PACKAGE = "sedge")
  s <- .C("hillstrtch", table, x = at, ns, nr, 3L, meantol = double(nr), sitevar = double(nr),
          ticks = double(21), segtol = double(45), segvar = double(45), segn = double(45),
          PACKAGE = "sedge")

  # The table times 2^a, the positions times 2^b plus a shift: abundances of
  # about 1e-200 and 1e150, totals beyond the largest double, positions
  # about 1e90 and 1e-120, shifts far beyond the positions' spread.
  cases <- list(c(a = 0, b = 0, shift = 0), c(-660, 0, 0), c(500, 0, 0), c(1019, 0, 0),
                c(0, 0, 2^30), c(0, 300, 2^320), c(0, -400, -2^-375), c(-700, 200, 2^225))
  for (case in cases) {
    a <- case[[1]]
    b <- case[[2]]
    shift <- case[[3]]
    scaled <- table * 2^a
    positions <- at * 2^b + shift

    scores <- species_scores(scaled, positions)
    expect_bits(scores$wa, w$wa * 2^b + shift)
    expect_bits(scores$tol, w$tol * 2^b)
    expect_bits(scores$total, m$colsum * 2^a)
    expanded <- species_scores(scaled, positions, expand = "ratio")
    expect_bits(expanded$wa, e$wa * 2^b + shift)
    expect_bits(expanded$tol, e$tol * 2^b)
    stats <- site_statistics(scaled, positions)
    expect_bits(stats$meantol, z$meantol * 2^b)
    expect_bits(stats$sitevar, z$sitevar * 2^b * 2^b)
    profile <- segment_profile(scaled, positions)
    expect_bits(profile$meantol, z$segtol * 2^b)
    expect_bits(profile$sitevar, z$segvar * 2^b * 2^b)
    res <- suppressWarnings(rescale_gradient(scaled, positions, niter = 3),
                            classes = "sedge_rescale_warning")
    expect_bits(res$scores, s$x)
    expect_bits(res$ticks$rescaled, s$ticks)
    expect_bits(community_totals(scaled)$sites, m$rowsum * 2^a)
  }
})
