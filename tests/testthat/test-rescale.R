sim <- simulate_community(nsite = 30, nsp = 12, seed = 11)

# One call of the native routine, as the rescaling's reference.
one_call <- function(comm, x, niter) {
  comm <- as.matrix(comm)
  storage.mode(comm) <- "double"
  .C("hillstrtch", comm, x = as.double(x), ncol(comm), nrow(comm), as.integer(niter),
     meantol = double(nrow(comm)), sitevar = double(nrow(comm)), ticks = double(21),
     segtol = double(45), segvar = double(45), segn = double(45), PACKAGE = "sedge")
}

same_rescaling <- function(a, b) {
  expect_bits(a$scores, b$scores)
  expect_bits(a$ticks$rescaled, b$ticks$rescaled)
  expect_bits(a$species$wa, b$species$wa)
  expect_bits(a$trace$length, b$trace$length)
}

test_that("no cycles only shifts the scores, lays the grid and measures nothing", {
  res <- rescale_gradient(sim$comm, sim$x, niter = 0)
  lo <- min(sim$x)
  step <- (max(sim$x) - lo) / 20
  expect_bits(res$scores, sim$x - lo)
  expect_bits(res$ticks$rescaled, (0:20) * step)
  expect_bits(res$ticks$original, lo + (0:20) * step)
  expect_true(all(is.na(res$sites$meantol)) && all(is.na(res$profile$sitevar)))
  expect_identical(res$trace$cycle, integer(0))
  expect_identical(res$warnings, character(0))
  expect_output(print(res), "not rescaled \\(niter = 0\\)")
  expect_output(print(summary(res)), "shifted gradient \\(original units\\)")
  expect_output(print(rescale_gradient(sim$comm, sim$x, niter = 1)), "in 1 cycle:")
})

# A recorded-behaviour guard: the R result is the native routine's own, and
# the chained single cycles of the trace are that many cycles in one call.
test_that("recorded: the R result is one native call's, and each traced cycle that many cycles in one call", {
  for (niter in c(1, 2, 5)) {
    res <- rescale_gradient(sim$comm, sim$x, niter = niter)
    ref <- one_call(sim$comm, sim$x, niter)
    expect_bits(res$scores, ref$x)
    expect_bits(res$ticks$rescaled, ref$ticks)
    expect_bits(res$sites$sitevar, ref$sitevar)
    expect_bits(res$after$sitevar, ref$segvar[1:20] / ref$segn[1:20])
  }
  # the trace: after cycle k, what k cycles in one call give
  for (k in 1:5) {
    expect_bits(res$trace$length[k], max(one_call(sim$comm, sim$x, k)$x))
    expect_bits(res$trace$unevenness[k],
                rescale_gradient(sim$comm, sim$x, niter = k, trace = FALSE)$trace$unevenness)
  }
  untraced <- rescale_gradient(sim$comm, sim$x, niter = 5, trace = FALSE)
  expect_bits(untraced$scores, res$scores)
  expect_bits(untraced$ticks$rescaled, res$ticks$rescaled)
  expect_identical(untraced$trace, res$trace[5, ], ignore_attr = "row.names")
  expect_equal(res$after$sitevar, segment_profile(sim$comm, res$scores)$sitevar,
               tolerance = 1e-12)
  expect_bits(res$species$wa, species_scores(sim$comm, res$scores)$wa)
  expect_bits(res$species$tol, species_scores(sim$comm, res$scores)$tol)
})

test_that("site scores come as vectors, matrices, data frames and ordinations", {
  skip_if_not_installed("vegan")
  data(dune, package = "vegan", envir = environment())
  ca <- vegan::cca(dune)
  pc <- stats::prcomp(dune)
  set.seed(1)
  nmds <- suppressWarnings(vegan::metaMDS(dune, trymax = 1, trace = FALSE))
  first <- function(m) stats::setNames(m[, 1], rownames(m))
  forms <- list(
    cca = list(ca, first(vegan::scores(ca, display = "sites", choices = 1))),
    prcomp = list(pc, first(pc$x)),
    metaMDS = list(nmds, first(vegan::scores(nmds, display = "sites"))),
    matrix = list(pc$x[, 2:3], first(pc$x[, 2, drop = FALSE])),
    data_frame = list(data.frame(axis = pc$x[, 1]), first(pc$x))
  )
  quiet <- function(expr) suppressWarnings(expr, classes = "sedge_rescale_warning")
  for (form in names(forms)) {
    res <- quiet(rescale_gradient(dune, forms[[form]][[1]]))
    same_rescaling(res, quiet(rescale_gradient(dune, forms[[form]][[2]])))
  }
  three <- quiet(rescale_gradient(dune, ca, choices = 1:3))
  expect_s3_class(three, "sedge_rescale_axes")
  expect_named(three, c("CA1", "CA2", "CA3"))
  same_rescaling(three$CA2, quiet(rescale_gradient(dune, first(vegan::scores(ca, display = "sites", choices = 2)))))
  expect_output(print(three), "Axis lengths")
  expect_identical(unname(vegan::scores(three)[, "CA3"]), unname(three$CA3$scores))
  expect_identical(dim(vegan::scores(three, choices = 1:2, display = "species")), c(30L, 2L))
  expect_error(rescale_gradient(dune, pc, choices = 30:31), "`choices` asks for axis 31")
  expect_error(rescale_gradient(dune, ca, choices = 1:30), "`choices` asks for axes that `x` \\(an object of class \"cca\"\\) does not have")
  expect_error(rescale_gradient(dune, ca, choices = "CA99"), "`choices` names axes")
  fit <- vegan::envfit(three, data.frame(x = pc$x[, 1]), permutations = 0)
  expect_s3_class(fit, "envfit")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  drawn <- vegan::ordiplot(three, choices = 2:3)
  expect_identical(unname(drawn$sites[, 2]), unname(three$CA3$scores))
  expect_identical(dim(drawn$species), c(30L, 2L))
})

test_that("scores named in another order are matched to the sites; other names are refused", {
  shuffled <- rev(sim$x)
  same_rescaling(rescale_gradient(sim$comm, shuffled), rescale_gradient(sim$comm, sim$x))
  renamed <- stats::setNames(sim$x, paste0("plot", seq_along(sim$x)))
  expect_error(rescale_gradient(sim$comm, renamed), "`x`.*names")
})

test_that("sites without a score are left out and padded with NA, or refused", {
  x <- sim$x
  x[c(4, 9)] <- NA
  res <- rescale_gradient(sim$comm, x)
  kept <- rescale_gradient(sim$comm[-c(4, 9), ], sim$x[-c(4, 9)])
  expect_identical(names(res$scores), rownames(sim$comm))
  expect_true(all(is.na(res$scores[c(4, 9)])) && all(is.na(res$sites[c(4, 9), ])))
  expect_bits(res$scores[-c(4, 9)], kept$scores)
  expect_bits(predict(res, x[-c(4, 9)]), kept$scores)
  expect_identical(unclass(res$na.action), c(site04 = 4L, site09 = 9L))
  expect_output(print(res), "2 sites with NA scores left out: site04, site09")
  expect_error(rescale_gradient(sim$comm, x, na.action = stats::na.fail), "`x`")
})

test_that("what is not a set of site scores is refused with what to pass instead", {
  cases <- list(list(factor(rep(c("a", "b"), 15)), "is a factor"),
                list(as.list(sim$x), "is a list"),
                list(as.character(sim$x), "is a character vector"),
                list(sim$x, "asks for axis 2", 2))
  for (case in cases) {
    expect_error(rescale_gradient(sim$comm, case[[1]], choices = if (length(case) > 2) case[[3]] else 1),
                 case[[2]])
  }
  expect_error(rescale_gradient(sim$comm, sim$x, na.action = "omit"), "`na.action`")
  expect_error(rescale_gradient(sim$comm, sim$x, niter = 1e9, trace = FALSE),
               "`niter` is 1000000000, more cycles than the 1000")
})

test_that("predict() is exact at the sites and ticks and says when it leaves the data", {
  res <- rescale_gradient(sim$comm, sim$x)
  expect_bits(predict(res, res$sites$original), res$sites$rescaled)
  expect_bits(predict(res, res$ticks$original), res$ticks$rescaled)
  inside <- seq(min(sim$x), max(sim$x), length.out = 200)
  expect_true(all(diff(predict(res, inside)) >= 0))
  beyond <- c(min(sim$x) - 1, max(sim$x) + 1)
  expect_warning(out <- predict(res, beyond), "2 of newx outside")
  expect_true(all(is.na(out)))
  expect_warning(out <- predict(res, beyond, extrapolate = TRUE), "extending")
  expect_true(out[[1]] < 0 && out[[2]] > res$length)
})

test_that("scores(), as.data.frame() and the species of the rescaled gradient", {
  res <- rescale_gradient(sim$comm, sim$x)
  sites <- scores.sedge_rescale(res)
  expect_identical(dim(sites), c(30L, 1L))
  expect_identical(rownames(sites), rownames(sim$comm))
  both <- scores.sedge_rescale(res, display = c("sites", "species"))
  expect_identical(rownames(both$species), colnames(sim$comm))
  expect_error(scores.sedge_rescale(res, choices = 1:2), "`choices` asks for axis 2 but `x` has 1 axis: RS1")
  centred <- scores.sedge_rescale(res, display = "both", centre = TRUE)
  expect_equal(mean(centred$sites), 0)
  expect_equal(centred$species - centred$sites[1], both$species - both$sites[1])
  expect_error(scores.sedge_rescale(res, display = "axes"), "`display` must be one or more of \"sites\", \"species\"")
  expect_identical(as.data.frame(res)$rescaled, unname(res$scores))
})

test_that("each diagnostic is a warning of its own class when the result is made, and printed", {
  skip_if_not_installed("vegan")
  data(mite, package = "vegan", envir = environment())
  seen <- character(0)
  uneven <- withCallingHandlers(rescale_gradient(mite, vegan::cca(mite), niter = 10),
                                sedge_rescale_warning = function(w) {
                                  seen <<- c(seen, class(w)[[1]])
                                  invokeRestart("muffleWarning")
                                })
  expect_identical(seen, c("sedge_uneven", "sedge_unsettled", "sedge_gap"))
  expect_identical(names(uneven$warnings), c("uneven", "unsettled", "gap"))
  # Already more uneven after one cycle (0.305 against 0.269), and no cycle
  # does better: fewer cycles are not the advice.
  expect_match(uneven$warnings[["uneven"]], "rescaling does not even this gradient")
  expect_no_match(uneven$warnings[["uneven"]], "try niter")
  expect_output(print(uneven), "did not settle")
  expect_output(print(uneven), "one gap, between sites [0-9]+ and [0-9]+, holds")
  # suppressWarnings() per kind: the others still come through.
  expect_warning(withCallingHandlers(rescale_gradient(mite, vegan::cca(mite), niter = 10),
                                     sedge_uneven = function(w) invokeRestart("muffleWarning"),
                                     sedge_gap = function(w) invokeRestart("muffleWarning")),
                 class = "sedge_unsettled")

  # two sites: the cycle changes the unit only, and the profile but for rounding
  data(dune, package = "vegan", envir = environment())
  pair <- suppressWarnings(rescale_gradient(dune[1:2, ], c(1, 2), niter = 1), classes = "sedge_gap")
  expect_false("uneven" %in% names(pair$warnings))

  even <- simulate_community(nsite = 60, nsp = 40, unevenness = 0, width = 0.5, seed = 3)
  expect_silent(res <- rescale_gradient(even$comm, even$x))
  expect_identical(res$warnings, character(0))
})

test_that("the simulator is reproducible under a seed and leaves the random state alone", {
  set.seed(99)
  before <- .Random.seed
  a <- simulate_community(nsite = 25, nsp = 10, seed = 5)
  expect_identical(.Random.seed, before)
  b <- simulate_community(nsite = 25, nsp = 10, seed = 5)
  expect_identical(a, b)
  expect_false(identical(a$comm, simulate_community(nsite = 25, nsp = 10, seed = 6)$comm))
  expect_true(all(rowSums(a$comm) > 0))
  expect_identical(dim(a$comm), c(25L, 10L))
  expect_identical(unique(nchar(rownames(simulate_community(1e5, 2, seed = 1)$comm))), 10L)
  for (bad in list(list(nsite = Inf), list(seed = 2^31), list(nsite = 1e6, nsp = 1e4))) {
    expect_error(do.call(simulate_community, bad), paste0("`", names(bad)[[1]], "`"))
  }
})

test_that("the rescaling gives the narrow species' end more length, as the simulator says", {
  big <- simulate_community(seed = 1)
  res <- rescale_gradient(big$comm, big$x)
  cv <- function(v) sd(v) / mean(v)
  expect_lt(cv(res$after$sd), cv(res$before$sd))
  expect_identical(order(res$scores), order(big$x))
  first_fifth <- predict(res, 2)
  last_fifth <- res$length - predict(res, 8)
  expect_gt(first_fifth, last_fifth)
  expect_output(print(summary(res)), "relative to its mean")
})

test_that("equal site scores give not-a-numbers, said so, not a crash", {
  expect_warning(res <- rescale_gradient(sim$comm, rep(2, nrow(sim$comm))),
                 "all site scores are equal", class = "sedge_nonfinite")
  expect_true(all(is.nan(res$scores)))
  expect_true(all(is.nan(res$after$sitevar)))
  expect_output(print(res), "non-finite scores")
  expect_error(plot(res), "nothing to plot")
  expect_true(all(is.nan(segment_profile(sim$comm, rep(2, nrow(sim$comm)))$sitevar)))
})

# The character arguments of what a plot drew: titles, labels, colours.
drawn_text <- function(expr) {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  grDevices::dev.control("enable")
  force(expr)
  calls <- grDevices::recordPlot()[[1]]
  unlist(lapply(calls, function(call) Filter(is.character, call[[2]])), use.names = FALSE)
}

test_that("every plot method draws, with the user's titles, labels and colours winning", {
  res <- rescale_gradient(sim$comm, sim$x)
  axes <- rescale_gradient(sim$comm, cbind(a = sim$x, b = sim$x^2), choices = 1:2)
  user <- list(main = "Main", xlab = "Across", ylab = "Up", col = "red", lty = 3)
  plots <- list(res = list(res), all_panels = list(res, which = 1:4),
                profile = list(segment_profile(sim$comm, sim$x)), axes = list(axes))
  for (what in names(plots)) {
    drawn <- drawn_text(do.call(plot, c(plots[[what]], user)))
    expect_true(all(c("Main", "Across", "Up", "red") %in% drawn), label = what)
    expect_false(any(c("Mapping", "Original scale", "Gradient position") %in% drawn), label = what)
  }
  drawn <- drawn_text(plot(res, which = 2:3, main = c("First", "Second")))
  expect_true(all(c("First", "Second", "Segment", "Cycle") %in% drawn))
  curves <- hof_response(seq(-4, 4, by = 0.5), model = 1:5, par = c(-1, 1, 1, 1))
  expect_silent(drawn_text(plot(curves)))
  expect_silent(drawn_text(plot(curves, what = "slope")))
  expect_error(plot(rescale_gradient(sim$comm, sim$x, niter = 0), which = 3), "niter is 0")
})

test_that("niter = \"auto\" leaves out degenerate cycles: mite's collapse, doubs' first axis", {
  skip_if_not_installed("vegan")
  skip_if_not_installed("ade4")
  data(mite, package = "vegan", envir = environment())
  quiet <- function(expr) suppressWarnings(expr, classes = "sedge_rescale_warning")
  ca1 <- function(comm) vegan::scores(vegan::cca(comm), display = "sites", choices = 1)[, 1]
  res <- quiet(rescale_gradient(mite, ca1(mite), niter = "auto"))
  # By hand from the 20 cycles in one call: one gap holds 85% of the length.
  collapsed <- quiet(rescale_gradient(mite, ca1(mite), niter = 20, trace = FALSE))$scores
  expect_gt(max(diff(sort(collapsed))) / max(collapsed), 0.8)
  expect_lte(max(diff(sort(res$scores))) / res$length, 1 / 3)
  expect_true(res$niter < 20)
  data(doubs, package = "ade4", envir = environment())
  fish <- doubs$fish[rowSums(doubs$fish) > 0, ]
  res <- rescale_gradient(fish, ca1(fish), niter = "auto")
  expect_identical(res$niter, 0L)
  expect_output(print(res), "niter = \"auto\" chose 0 cycles")
})

test_that("a cycle is degenerate by growth, a new gap or crowding, each by its own rule", {
  even <- seq(0, 10, length.out = 11)
  cases <- list(list(sorted = even, len = 10, previous = 9, said = ""),
                list(sorted = even, len = 10, previous = 0.99, said = "growth"),
                list(sorted = c(0:9 / 9 * 6, 10), len = 10, previous = 9, said = "gap"),
                # the original axis had that gap: not left out for it
                list(sorted = c(0:9 / 9 * 6, 10), len = 10, previous = 9, wide0 = 10L, said = ""),
                # five of ten sites within a twentieth of the length, and just beyond
                list(sorted = c(0, 2.5, 5 + 0:5 * 0.125, 7.5, 10), len = 10, previous = 9,
                     said = "crowded"),
                list(sorted = c(0, 2.5, 5 + 0:5 * 0.1251, 7.5, 10), len = 10, previous = 9,
                     said = ""),
                list(sorted = c(0, NaN), len = NaN, previous = 9, said = "not finite"))
  for (case in cases) {
    expect_identical(sedge:::degenerate_cycle(case$sorted, case$len, case$previous,
                                              case$wide0 %||% integer(0)),
                     case$said, label = paste(case$said, format(case$sorted[2:4])))
  }
})

test_that("the choice of the most cycles tried is warned about, and the rules are named", {
  expect_warning(res <- rescale_gradient(sim$comm, sim$x, niter = "auto"),
                 "chose 20 cycles, the most it tries", class = "sedge_auto")
  expect_named(res$warnings, "auto")
})

test_that("a rescaling that diverges, and sites without variance, are warned about at niter = 1", {
  # 19 of the 20 sites hold one species; site 1 holds two. With weights
  # other than 1 the lone species leave rounding residues of either sign.
  weighted <- diag(rep(c(0.3, 1.7, 2.9, 0.1, 3.3, 1.1, 0.7, 5.3, 0.9, 1.3), 2))
  tables <- list(plain = list(diag(20), 1:20), weighted = list(weighted, (1:20)^1.3))
  for (name in names(tables)) {
    m <- tables[[name]][[1]]
    m[1, 2] <- 1
    x <- tables[[name]][[2]]
    seen <- list()
    res <- withCallingHandlers(rescale_gradient(m, x, niter = 1),
                               sedge_rescale_warning = function(w) {
                                 seen[[class(w)[[1]]]] <<- conditionMessage(w)
                                 invokeRestart("muffleWarning")
                               })
    expect_named(seen, c("sedge_diverging", "sedge_novariance"), label = name)
    expect_identical(names(res$warnings), c("diverging", "novariance"), label = name)
    expect_match(seen$sedge_diverging, "-fold in cycle 1, from", label = name)
    expect_match(seen$sedge_novariance, "0 at 19 of the 20 sites", label = name)
    # The length before cycle 1, in the units of its first measurement.
    before <- diff(range(x)) / sqrt(mean(segment_profile(m, x)$sitevar))
    expect_gt(res$length / before, 10, label = name)
    auto <- suppressWarnings(rescale_gradient(m, x, niter = "auto"))
    expect_identical(auto$niter, 0L, label = name)
    expect_identical(auto$auto$tried$left_out[[2]], "growth", label = name)
  }
})

test_that("the unit of x does not matter: times a power of two the same bits, of ten to rounding", {
  skip_if_not_installed("vegan")
  data(dune, dune.env, package = "vegan", envir = environment())
  x <- dune.env$A1
  ref <- rescale_gradient(dune, x)
  for (k in c(-500, 500)) {
    res <- rescale_gradient(dune, x * 2^k)
    same_rescaling(res, ref)
    expect_bits(res$after$sd, ref$after$sd)
  }
  expect_warning(tiny <- rescale_gradient(dune, x * 1e-160), "`before` has lost digits",
                 class = "sedge_underflow")
  expect_equal(tiny$scores, ref$scores, tolerance = 1e-12)
})

test_that("named scores in any order, not only a reversal, are matched to their sites", {
  # A rotation by one is not its own inverse, as rev() is.
  rotated <- c(2:30, 1)
  shuffled <- sim$x[rotated]
  same_rescaling(rescale_gradient(sim$comm, shuffled), rescale_gradient(sim$comm, sim$x))
  expect_identical(names(rescale_gradient(sim$comm, shuffled)$scores), rownames(sim$comm))
})

test_that("messages say the real cause", {
  skip_if_not_installed("vegan")
  data(dune, dune.env, package = "vegan", envir = environment())
  x <- dune.env$A1
  ref <- rescale_gradient(dune, x)
  for (wrapped in list(array(x), array(x, c(20, 1, 1)), structure(x, class = "thickness"))) {
    same_rescaling(rescale_gradient(dune, wrapped), ref)
  }
  same_rescaling(rescale_gradient(dune, data.frame(a = letters[1:20], b = x), choices = 2), ref)
  expect_error(rescale_gradient(dune, data.frame(a = letters[1:20], b = x)),
               "`x` has columns chosen that are not numeric: a")
  expect_error(rescale_gradient(dune, new.env()), "`x` is an environment,")
  expect_warning(rescale_gradient(outer(1:20, 1:5), 1:20),
                 "the species all have the same score", class = "sedge_nonfinite")
  expect_output(print(rescale_gradient(dune, x * 1000 + 4000)), "original range 8700\\)")
  # Figures that differ are printed until they do.
  expect_identical(sedge:::apart(c(0.1134, 0.1131), 2L), c("0.1134", "0.1131"))
  expect_identical(sedge:::apart(c(5.2, 5), 1L), c("5.2", "5.0"))
})
