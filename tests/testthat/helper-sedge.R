# Bit-for-bit comparison: identical() treats 0 and -0 as equal, raw bytes do not.
expect_bits <- function(actual, expected) {
  expect_identical(writeBin(as.double(actual), raw()), writeBin(as.double(expected), raw()))
}

# The gradient fixture of the native tests (tests/native/support/community.h),
# written out with the same operations in the same order.
gradient_fixture <- function(nsite, nsp) {
  t <- (0:(nsite - 1)) / (nsite - 1)
  x <- 10 * (t * t)
  comm <- matrix(0, nsite, nsp)
  for (j in seq_len(nsp)) {
    optimum <- 10 * (j - 1) / (nsp - 1)
    width <- 0.4 + 0.08 * (j - 1)
    d <- (x - optimum) / width
    comm[, j] <- floor(8 * exp(-0.5 * (d * d)))
  }
  list(comm = comm, x = x)
}

# Vectors recorded by the native tests as hex bit patterns.
read_record <- function(name) {
  lines <- strsplit(readLines(test_path("fixtures", name)), " ")
  values <- lapply(lines, function(fields) {
    vapply(fields[-1], function(hex) {
      bytes <- as.raw(strtoi(substring(hex, seq(1, 15, 2), seq(2, 16, 2)), 16L))
      readBin(rev(bytes), "double", size = 8, endian = "little")
    }, double(1), USE.NAMES = FALSE)
  })
  stats::setNames(values, vapply(lines, `[`, "", 1))
}

# The hand-derived cases shared with the native tests (kernel-cases.txt),
# as a list of cases named like "getwa.three-species", each a list of
# argument vectors.
read_cases <- function() {
  lines <- readLines(test_path("fixtures", "kernel-cases.txt"))
  fields <- strsplit(lines[nzchar(lines) & !startsWith(lines, "#")], " ")
  cases <- list()
  for (f in fields) cases[[f[1]]][[f[2]]] <- as.numeric(f[-(1:2)])
  cases
}

# Bit for bit, except that an expected NaN matches any NaN (the sign of 0/0
# depends on the processor).
expect_as_recorded <- function(actual, expected, info = NULL) {
  nan <- is.nan(expected) & is.nan(actual)
  expect_identical(writeBin(as.double(actual[!nan]), raw()),
                   writeBin(as.double(expected[!nan]), raw()), info = info)
  expect_identical(is.nan(actual), is.nan(expected), info = info)
}

# The compiled curve routines, called as the package's own code would.
native_hof <- function(model, par, x) {
  .C("HOF", as.integer(model), as.double(par), as.double(x), mu = double(1),
     NAOK = TRUE, PACKAGE = "sedge")$mu
}

native_dhof <- function(model, par, x, mu) {
  .C("dHOF", as.integer(model), as.double(par), as.double(x), as.double(mu),
     slope = double(1), NAOK = TRUE, PACKAGE = "sedge")$slope
}

# Features of the curves of one model (one row of a, b, c, d[, f] of `par`
# per curve) over [lo, hi] as a data frame, the optimum at an end as TRUE
# or FALSE.
curve_features <- function(model, par, lo, hi, sites = NULL, full = TRUE) {
  out <- as.data.frame(asNamespace("sedge")$curve_feature_values(model, par, lo, hi, sites, full))
  out$optimum_at_end <- as.logical(out$optimum_at_end)
  out
}
