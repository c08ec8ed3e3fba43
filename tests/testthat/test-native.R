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

test_that("the kernels and response models give the cases shared with the native tests", {
  cases <- read_cases()
  routine <- sub("[.].*", "", names(cases))
  expect_setequal(unique(routine), c("marginals", "getwa", "waexpand", "gethill", "hof", "dhof"))
  run <- list(
    marginals = function(c) {
      out <- .C("Marginals", c$comm, as.integer(c$nsp), as.integer(c$nsite),
                rowsum = rep(-1, c$nsite), colsum = rep(-1, c$nsp), tot = -1, PACKAGE = "sedge")
      out[c("rowsum", "colsum", "tot")]
    },
    getwa = function(c) {
      .C("GetWA", c$comm, c$x, as.integer(c$nsp), as.integer(c$nsite), wa = rep(-1, c$nsp),
         tol = rep(-1, c$nsp), NAOK = TRUE, PACKAGE = "sedge")[c("wa", "tol")]
    },
    waexpand = function(c) {
      out <- .C("WAexpand", c$x, wa = c$wa, tol = c$tol, c$rowsum, c$colsum, c$tot,
                as.integer(c$nsp), as.integer(c$nsite), NAOK = TRUE, PACKAGE = "sedge")
      list(wa.out = out$wa, tol.out = out$tol)
    },
    gethill = function(c) {
      .C("GetHill", c$comm, c$wa, c$tol, rep(NaN, c$nsite), as.integer(c$nsp),
         as.integer(c$nsite), meantol = rep(-1, c$nsite), sitevar = rep(-1, c$nsite),
         NAOK = TRUE, PACKAGE = "sedge")[c("meantol", "sitevar")]
    },
    hof = function(c) {
      list(mu.out = .C("HOF", as.integer(c$model), c$par, c$x, mu = c$mu, NAOK = TRUE,
                       PACKAGE = "sedge")$mu)
    },
    dhof = function(c) {
      list(slope.out = .C("dHOF", as.integer(c$model), c$par, c$x, c$mu, slope = c$slope,
                          NAOK = TRUE, PACKAGE = "sedge")$slope)
    }
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    out <- run[[sub("[.].*", "", name)]](case)
    for (arg in names(out)) expect_as_recorded(out[[arg]], case[[arg]], info = paste(name, arg))
  }
})

# A guard against silent change: results recorded by the native tests.
test_that("recorded: hillstrtch and hill0 give the native tests' recorded results on the fixture bit for bit", {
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
