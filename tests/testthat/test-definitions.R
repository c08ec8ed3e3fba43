# The numbers users read, against values worked out from their definitions:
# a five-site table computed by hand, closed forms, and every threshold of a
# diagnostic probed just below and just above.

# Five sites at 0 to 4 and four species. By hand: site totals 2, 3, 2, 3, 2
# (12 in all); species scores 1, 3, 2, 2 with totals 4, 4, 2, 2; the site
# scores' weighted mean 2 and variance 22/12 = 11/6, the species scores'
# mean 2 and variance 8/12 = 2/3, so the variance ratio k = 11/4.
five <- matrix(c(1, 2, 1, 0, 0,
                 0, 0, 1, 2, 1,
                 0, 1, 0, 1, 0,
                 1, 0, 0, 0, 1), 5, 4,
               dimnames = list(paste0("s", 1:5), c("A", "B", "C", "D")))
at <- 0:4
k <- 11 / 4

test_that("species_scores() on the five-site table: each expansion and tolerance by hand", {
  tol <- c(sqrt(1 / 2), sqrt(1 / 2), 1, 2)
  # Hill's N2 = total^2 / sum of squares: 16/6, 16/6, 2, 2.
  corrected <- tol / sqrt(1 - 1 / c(8 / 3, 8 / 3, 2, 2))
  cases <- list(
    list(args = list(), wa = c(1, 3, 2, 2), tol = tol),
    list(args = list(expand = "ratio"), wa = 2 + (c(1, 3, 2, 2) - 2) * k, tol = tol * sqrt(k)),
    list(args = list(expand = "equal"), wa = 2 + (c(1, 3, 2, 2) - 2) * sqrt(k), tol = tol * sqrt(k)),
    list(args = list(expand = TRUE), wa = 2 + (c(1, 3, 2, 2) - 2) * sqrt(k), tol = tol * sqrt(k)),
    list(args = list(expand = FALSE), wa = c(1, 3, 2, 2), tol = tol),
    list(args = list(tolerance = "corrected"), wa = c(1, 3, 2, 2), tol = corrected)
  )
  for (case in cases) {
    out <- do.call(species_scores, c(list(five, at), case$args))
    label <- deparse(case$args)
    expect_identical(rownames(out), colnames(five), label = label)
    expect_equal(out$wa, case$wa, tolerance = 1e-15, label = label)
    expect_equal(out$tol, case$tol, tolerance = 1e-14, label = label)
    expect_identical(out$total, c(4, 4, 2, 2), label = label)
  }
  # A species at one site: N2 = 1, and the corrected tolerance is 0, as in vegan.
  single <- cbind(five, E = c(0, 0, 3, 0, 0))
  expect_identical(species_scores(single, at, tolerance = "corrected")["E", "tol"], 0)
  skip_if_not_installed("vegan")
  expect_equal(species_scores(five, at, expand = TRUE)$wa,
               unname(vegan::wascores(at, five, expand = TRUE)[, 1]), tolerance = 1e-14)
  data(dune, package = "vegan", envir = environment())
  ca <- vegan::cca(dune)
  sites <- vegan::scores(ca, display = "sites", choices = 1, scaling = "species")[, 1]
  expect_equal(species_scores(dune, sites, tolerance = "corrected")$tol,
               unname(vegan::tolerance(ca, choices = 1)[, 1]), tolerance = 1e-12)
})

test_that("site_statistics() on the five-site table: mean tolerance and variance of ratio-expanded scores", {
  # Expanded scores -0.75, 4.75, 2, 2; tolerances times sqrt(k).
  t <- sqrt(k) * c(sqrt(1 / 2), sqrt(1 / 2), 1, 2)
  want <- list(meantol = c((t[1] + t[4]) / 2, (2 * t[1] + t[3]) / 3, (t[1] + t[2]) / 2,
                           (2 * t[2] + t[3]) / 3, (t[2] + t[4]) / 2),
               sitevar = c(121 / 64, 242 / 144, 121 / 16, 242 / 144, 121 / 64))
  stats <- site_statistics(five, at)
  expect_identical(rownames(stats), rownames(five))
  expect_equal(stats$meantol, want$meantol, tolerance = 1e-14)
  expect_equal(stats$sitevar, want$sitevar, tolerance = 1e-13)
  expect_equal(attr(segment_profile(five, at), "sites")$sitevar, want$sitevar, tolerance = 1e-13)
})

test_that("segment_profile(): 20 equal segments from the smallest score to the largest", {
  cases <- list(list(x = at, lo = 0, hi = 4), list(x = at * 3 - 7, lo = -7, hi = 5),
                list(x = at + 1e9, lo = 1e9, hi = 1e9 + 4))
  for (case in cases) {
    prof <- segment_profile(five, case$x)
    label <- paste(case$x, collapse = " ")
    expect_identical(prof$segment, 1:20, label = label)
    expect_equal(prof$from, case$lo + (0:19) * (case$hi - case$lo) / 20, tolerance = 1e-15,
                 label = label)
    expect_equal(prof$to, case$lo + (1:20) * (case$hi - case$lo) / 20, tolerance = 1e-15,
                 label = label)
    expect_identical(prof$from[-1], prof$to[-20], label = label)
    expect_identical(c(prof$from[1], prof$to[20]), c(case$lo, case$hi), label = label)
    # sd is the root of sitevar, NaN where a residue left it below 0.
    expect_identical(is.nan(prof$sd), is.nan(prof$sitevar) | prof$sitevar < 0, label = label)
    ok <- !is.nan(prof$sd)
    expect_equal(prof$sd[ok]^2, prof$sitevar[ok], tolerance = 1e-14, label = label)
  }
})

sim <- simulate_community(nsite = 30, nsp = 12, seed = 11)
quiet <- function(expr) suppressWarnings(expr, classes = "sedge_rescale_warning")
cv <- function(v) {
  v <- v[!is.na(v)]
  sqrt(sum((v - mean(v))^2) / (length(v) - 1)) / mean(v)
}

test_that("rescale_gradient(): length, range, ends, unevenness and the summary tables as defined", {
  for (niter in c(1, 4)) {
    res <- quiet(rescale_gradient(sim$comm, sim$x, niter = niter))
    label <- paste("niter", niter)
    expect_identical(min(res$scores), 0, label = label)
    expect_identical(res$length, max(res$scores), label = label)
    expect_identical(res$original_length, max(sim$x) - min(sim$x), label = label)
    expect_equal(res$ticks$original, min(sim$x) + (0:20) * res$original_length / 20,
                 tolerance = 1e-15, label = label)
    expect_equal(res$after$to, (1:20) * res$length / 20, tolerance = 1e-15, label = label)
    expect_equal(res$trace$unevenness[niter], cv(res$after$sd), tolerance = 1e-14, label = label)
    expect_identical(res$trace$length[niter], res$length, label = label)
    s <- summary(res)
    expect_equal(s$unevenness, c(before = cv(res$before$sd), after = cv(res$after$sd)),
                 tolerance = 1e-14, label = label)
    # Relative to the mean over the segments: the mean of each column is 1.
    expect_equal(c(mean(s$segments$before, na.rm = TRUE), mean(s$segments$after, na.rm = TRUE)),
                 c(1, 1), tolerance = 1e-14, label = label)
    expect_equal(s$mean_sd, c(before = mean(res$before$sd, na.rm = TRUE),
                              after = mean(res$after$sd, na.rm = TRUE)), label = label)
    expect_output(print(res), sprintf("\\(CV\\): %s before, %s after",
                                      formatC(cv(res$before$sd), digits = 3, format = "fg", flag = "#"),
                                      formatC(cv(res$after$sd), digits = 3, format = "fg", flag = "#")))
  }
  axes <- quiet(rescale_gradient(sim$comm, cbind(a = sim$x, b = sim$x^2), choices = 1:2))
  table <- lapply(summary(axes), unname)
  expect_identical(table$axis, c("a", "b"))
  expect_identical(table$length, c(axes$a$length, axes$b$length))
  expect_identical(table$original_length, c(max(sim$x) - min(sim$x), max(sim$x^2) - min(sim$x^2)))
  expect_equal(table$unevenness_after, c(cv(axes$a$after$sd), cv(axes$b$after$sd)), tolerance = 1e-14)
  expect_identical(table$settled, c(axes$a$settled, axes$b$settled))
  expect_identical(table$warnings, lengths(list(axes$a$warnings, axes$b$warnings)))
  expect_output(print(axes), "each rescaled on its own \\(nothing is detrended\\)")
  expect_output(print(axes), "Length settled")
})

test_that("the length settled: a spread of 5% of it over the last three cycles, probed both sides", {
  fit <- quiet(rescale_gradient(sim$comm, sim$x, niter = 4))
  L <- fit$length
  cases <- list(list(share = 0.05 * (1 - 1e-6), settled = TRUE),
                list(share = 0.05 * (1 + 1e-6), settled = FALSE),
                list(share = 0, settled = TRUE))
  for (case in cases) {
    fit$trace$length <- c(7, L * (1 - case$share), L * (1 - case$share / 2), L)
    fit$settled <- sedge:::length_settled(fit)
    label <- paste("share", case$share)
    expect_identical(fit$settled, case$settled, label = label)
    said <- sedge:::rescale_diagnostics(fit)
    expect_identical("unsettled" %in% names(said), !case$settled, label = label)
  }
  fit$trace$length <- c(7, L * 0.9, L * 0.95, L)
  fit$settled <- FALSE
  expect_match(sedge:::rescale_diagnostics(fit)[["unsettled"]],
               "a spread of 10% of the length \\(at most 5% counts as settled\\)")
  # Fewer than three cycles, or no trace: not known.
  expect_identical(quiet(rescale_gradient(sim$comm, sim$x, niter = 2))$settled, NA)
  untraced <- quiet(rescale_gradient(sim$comm, sim$x, niter = 4, trace = FALSE))
  expect_identical(untraced$settled, NA)
  expect_output(print(untraced), "whether the length settled is not known \\(trace = FALSE")
})

test_that("a gap is wide beyond a third of the length, and the sites beside it are named", {
  cases <- list(list(gap = 1 - 1e-9, said = character(0)),
                list(gap = 1 + 1e-9, said = "one gap, between sites b and c, holds 33% of the length"),
                list(gap = 1.5, said = "one gap, between sites b and c, holds 50% of the length"))
  for (case in cases) {
    scores <- c(d = 1 + case$gap, a = 0, c = 0.5 + case$gap, b = 0.5)
    expect_identical(unname(sedge:::wide_gaps(scores, 3)), case$said, label = paste("gap", case$gap))
  }
})

test_that("more uneven than the original beyond rounding, with advice from the trace", {
  fit <- quiet(rescale_gradient(sim$comm, sim$x, niter = 4))
  fit$warnings <- character(0)
  fit$settled <- TRUE
  fit$scores[] <- seq(0, fit$length, length.out = length(fit$scores))
  fit$before <- list(sd = c(1, 2, 3))
  cases <- list(
    list(after = c(1, 2, 3) * 5, trace = c(0.3, 0.2, 0.1, 0.5), said = NA),
    list(after = c(1, 2, 3 + 1e-10), trace = c(0.3, 0.2, 0.1, 0.5), said = NA),
    list(after = c(1, 2, 3 + 1e-6), trace = c(0.6, 0.7, 0.8, 0.9),
         said = "rescaling does not even this gradient: after every cycle it is more uneven than the original \\(CV 0.60 after 1 cycle, 0.50 before\\), and the CV rises with every cycle; fewer cycles will not help"),
    list(after = c(1, 2, 3 + 1e-6), trace = c(0.6, 0.55, 0.8, 0.9),
         said = "after every cycle.*before\\); fewer cycles"),
    list(after = c(1, 2, 3 + 1e-6), trace = c(0.6, 0.4, 0.45, 0.5000001),
         said = "CV of within-site SD 0.5000002 after, 0.5000000 before\\): after 2 cycles it was less uneven than the original \\(CV 0.40\\); try niter = 2")
  )
  for (case in cases) {
    fit$after <- list(sd = case$after)
    fit$trace$unevenness <- case$trace
    said <- sedge:::rescale_diagnostics(fit)
    label <- paste(case$after, collapse = " ")
    if (is.na(case$said)) {
      expect_false("uneven" %in% names(said), label = label)
    } else {
      expect_match(said[["uneven"]], case$said, label = label)
    }
  }
})

test_that("niter = \"auto\" keeps the least uneven of 0 to 20 cycles left in, bit for bit that call", {
  auto <- quiet(rescale_gradient(sim$comm, sim$x, niter = "auto"))
  tried <- auto$auto$tried
  expect_identical(tried$cycle, 0:20)
  kept <- tried$cycle[tried$left_out == ""]
  expect_identical(auto$niter, kept[which.min(tried$unevenness[kept + 1L])])
  chosen <- quiet(rescale_gradient(sim$comm, sim$x, niter = auto$niter))
  same <- setdiff(names(auto), c("call", "auto", "warnings"))
  expect_identical(auto[same], chosen[same])
  expect_bits(tried$length[auto$niter + 1L], chosen$length)
  # Cycle 0 is the axis as given, in the units of the first measurement.
  expect_equal(tried$length[[1]],
               diff(range(sim$x)) / sqrt(mean(segment_profile(sim$comm, sim$x)$sitevar)))
  expect_output(print(auto), sprintf("in %d cycles \\(niter = \"auto\": the least uneven of 0 to 20",
                                     auto$niter))
})

test_that("simulate_community(): species widths and the turnover scale as defined", {
  cases <- list(list(unevenness = 2, width = 0.2), list(unevenness = 0, width = 0.5),
                list(unevenness = 5, width = 0.1))
  for (case in cases) {
    s <- simulate_community(nsite = 15, nsp = 60, unevenness = case$unevenness,
                            width = case$width, seed = 4)
    label <- paste(case, collapse = " ")
    width_at <- function(u) case$width * (1 + case$unevenness * pmin(pmax(u, 0), 10) / 10)
    expect_equal(s$species$width, width_at(s$species$optimum), tolerance = 1e-15, label = label)
    # Distance from 0 in units of the local width: the integral of 1/width.
    integral <- vapply(s$x, function(u) stats::integrate(function(v) 1 / width_at(v), 0, u,
                                                         rel.tol = 1e-12)$value, 0)
    expect_equal(unname(s$turnover), unname(integral), tolerance = 1e-10, label = label)
    expect_true(all(s$x >= 0 & s$x <= 10), label = label)
    expect_true(all(s$species$optimum >= -2 * case$width &
                      s$species$optimum <= 10 + 2 * width_at(10)), label = label)
  }
})

test_that("predict() interpolates linearly between known points and extends the end pieces", {
  res <- quiet(rescale_gradient(sim$comm, sim$x))
  known <- sedge:::mapping_points(res)
  i <- 5
  mid <- (known$x[i] + known$x[i + 1]) / 2
  expect_equal(predict(res, mid), (known$y[i] + known$y[i + 1]) / 2, tolerance = 1e-14)
  n <- length(known$x)
  beyond <- known$x[n] + 1
  slope <- (known$y[n] - known$y[n - 1]) / (known$x[n] - known$x[n - 1])
  expect_warning(out <- predict(res, c(beyond, known$x[1] - 1), extrapolate = TRUE), "extending")
  expect_equal(out, c(known$y[n] + slope,
                      known$y[1] - (known$y[2] - known$y[1]) / (known$x[2] - known$x[1])),
               tolerance = 1e-14)
})

test_that("within-site variance 0 everywhere is said to be the reason for non-finite scores", {
  lonely <- diag(c(1, 2, 1, 2, 1))
  dimnames(lonely) <- list(paste0("s", 1:5), paste0("sp", 1:5))
  expect_warning(res <- rescale_gradient(lonely, at), "within-site variance is 0 at every site",
                 class = "sedge_nonfinite")
  expect_true(all(is.nan(res$scores)))
})

test_that("the wrappers make no R copy of the table, and R's peak stays within 1.3 tables beyond it", {
  s <- simulate_community(nsite = 3000, nsp = 500, seed = 2)
  comm <- s$comm
  storage.mode(comm) <- "double"
  x <- s$x
  traced <- tryCatch(tracemem(comm), error = function(e) NULL)
  if (is.null(traced)) skip("tracemem() needs R built with memory profiling")
  copied <- utils::capture.output({
    species_scores(comm, x)
    site_statistics(comm, x)
    segment_profile(comm, x)
    quiet(rescale_gradient(comm, x))
  })
  untracemem(comm)
  # The only copies are those that .C makes of its arguments, one per call.
  copies <- grep("tracemem", copied, value = TRUE)
  expect_identical(copies[!grepl("\\]: call_(marginals|getwa|hill0|hillstrtch) ", copies)],
                   character(0))
  table_mb <- 8 * length(comm) / 2^20
  for (trace in c(TRUE, FALSE)) {
    gc(reset = TRUE)
    before <- sum(gc()[, 2])
    res <- quiet(rescale_gradient(comm, x, trace = trace))
    peak <- sum(gc()[, 6]) - before
    expect_lte(peak, 1.3 * table_mb + 2, label = sprintf("peak (MB) with trace = %s", trace))
  }
})
