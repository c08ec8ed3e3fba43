# The compiled routines reached directly through .C, as the wrappers do.

test_that("exactly the ten routines leave the shared library", {
  nm <- Sys.which("nm")
  skip_if(nm == "", "nm is not installed")
  so <- system.file("libs", paste0("sedge", .Platform$dynlib.ext), package = "sedge")
  symbols <- system2(nm, c("-D", "--defined-only", shQuote(so)), stdout = TRUE)
  exported <- sort(vapply(strsplit(trimws(symbols), " +"), function(f) f[length(f)], ""))
  expect_identical(exported, sort(c("GetHill", "GetWA", "HOF", "Marginals", "WAexpand",
                                    "dHOF", "hill0", "hillstrtch", "segmnt", "smooth")))
})

test_that("Marginals and GetWA give the hand-derived values", {
  # 3 sites x 2 species, column-major.
  m <- .C("Marginals", c(1, 2, 3, 4, 5, 6), 2L, 3L, rowsum = rep(-1, 3),
          colsum = rep(-1, 2), tot = -1, PACKAGE = "sedge")
  expect_bits(m$rowsum, c(5, 7, 9))
  expect_bits(m$colsum, c(6, 15))
  expect_bits(m$tot, 21)

  w <- .C("GetWA", c(1, 2, 1, 0, 0, 1), c(0, 1, 2), 2L, 3L, wa = rep(-1, 2),
          tol = rep(-1, 2), PACKAGE = "sedge")
  expect_bits(w$wa, c(1, 2))
  expect_bits(w$tol, c(sqrt(0.5), 0))
  # A product that a fused multiply-add would round differently.
  f <- .C("GetWA", c(0.1, 0.7), c(0.3, 1.1), 1L, 2L, wa = 0, tol = 0, PACKAGE = "sedge")
  expect_identical(sprintf("%a", f$tol), "0x1.0eecc87dbfa4dp-2")
})

test_that("WAexpand and GetHill give the hand-derived values", {
  e <- .C("WAexpand", c(0, 1, 2), wa = c(0, 1, 2), tol = c(0.3, 0.7, 1.9), c(1, 2, 1),
          c(1, 2, 1), 4, 3L, 3L, PACKAGE = "sedge")
  expect_bits(e$tol, c(0.3, 0.7, 1.9))
  expect_bits(e$wa, c(0, 1, 2))

  h <- .C("GetHill", c(1, 0, 0, 1, 1, 0), c(0, 2), c(1, 3), rep(NaN, 3), 2L, 3L,
          meantol = double(3), sitevar = double(3), NAOK = TRUE, PACKAGE = "sedge")
  expect_bits(h$meantol[1:2], c(2, 3))
  expect_bits(h$sitevar[1:2], c(1, 0))
  # An empty site: 0/0 (whose NaN sign bit depends on the processor).
  expect_true(is.nan(h$meantol[3]) && is.nan(h$sitevar[3]))
})

test_that("hillstrtch and hill0 match the native result on the fixture bit for bit", {
  fx <- gradient_fixture(60, 40)
  rec <- read_record("hillstrtch-60x40.txt")
  out <- .C("hillstrtch", fx$comm, x = fx$x, 40L, 60L, 4L, meantol = double(60),
            sitevar = double(60), ticks = double(21), segtol = double(45),
            segvar = double(45), segn = double(45), PACKAGE = "sedge")
  for (name in names(rec)) expect_bits(out[[name]], rec[[name]])

  rec0 <- read_record("hill0-60x40.txt")
  out0 <- .C("hill0", fx$comm, fx$x, 40L, 60L, meantol = double(60), sitevar = double(60),
             segtol = double(20), segvar = double(20), PACKAGE = "sedge")
  for (name in names(rec0)) expect_bits(out0[[name]], rec0[[name]])
})

test_that("the rescaled gradient is longer than 0 and its variance profile flatter", {
  fx <- gradient_fixture(60, 40)
  profile <- function(x) {
    .C("hill0", fx$comm, x, 40L, 60L, meantol = double(60), sitevar = double(60),
       segtol = double(20), segvar = double(20), PACKAGE = "sedge")$segvar
  }
  out <- .C("hillstrtch", fx$comm, x = fx$x, 40L, 60L, 4L, meantol = double(60),
            sitevar = double(60), ticks = double(21), segtol = double(45),
            segvar = double(45), segn = double(45), PACKAGE = "sedge")
  expect_gt(max(out$x), 0)
  cv <- function(v) sd(sqrt(v)) / mean(sqrt(v))
  expect_lt(cv(profile(out$x)), cv(profile(fx$x)))
})

test_that("HOF and dHOF through .C", {
  hof <- function(model, par, x, mu = -1) {
    .C("HOF", as.integer(model), par, x, mu = mu, PACKAGE = "sedge")$mu
  }
  dhof <- function(model, par, x, mu, slope = -1) {
    .C("dHOF", as.integer(model), par, x, mu, slope = slope, NAOK = TRUE, PACKAGE = "sedge")$slope
  }
  capped <- exp(709.782712893384)
  cases <- list(
    list(model = 2, par = c(0, 1, 0, 0), x = 0, mu = 0.5),
    list(model = 1, par = c(0.3, 5, 7, 9), x = 1e6, mu = 1 / (exp(0.3) + 1)),
    list(model = 2, par = c(1000, 0, 0, 0), x = 0, mu = 1 / (capped + 1)),
    list(model = 2, par = c(-1000, 0, 0, 0), x = 0, mu = 1),
    list(model = 3, par = c(1000, 0, 1000, 0), x = 0, mu = 0),
    list(model = 5, par = c(1000, 2, 1000, 1), x = -100, mu = 0)
  )
  for (case in cases) expect_bits(hof(case$model, case$par, case$x), case$mu)
  for (model in c(0, -1, 6)) expect_bits(hof(model, c(0, 1, 0, 0), 0), -1)
  expect_bits(dhof(2, c(0, 1, 0, 0), 0, 0.5), -0.25)
  expect_bits(dhof(1, c(0, 1, 0, 0), 0, 0.5), -1)
  expect_bits(dhof(2, c(0, 0, 0, 0), 0, 0.5), 0)
  expect_bits(dhof(6, c(0.3, 1.7, 0, 0), 0.2, 0.4), dhof(2, c(0.3, 1.7, 0, 0), 0.2, 0.4))
  par <- c(-1.5, 0.8, 2.2, 0.8)
  mu <- hof(4, par, 1.1)
  expect_bits(dhof(5, par, 1.1, mu), dhof(4, par, 1.1, mu))
  expect_true(is.nan(.C("HOF", 2L, c(0, 1, 0, 0), NaN, mu = 0, NAOK = TRUE,
                        PACKAGE = "sedge")$mu))
})
