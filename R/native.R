# The package's only calls into compiled code: one adapter per routine,
# taking arguments already checked and converted, returning what .C wrote.

native_marginals <- function(comm) {
  out <- .C("Marginals", comm, ncol(comm), nrow(comm),
            rowsum = double(nrow(comm)), colsum = double(ncol(comm)), tot = double(1),
            PACKAGE = "sedge")
  out[c("rowsum", "colsum", "tot")]
}

native_getwa <- function(comm, x) {
  out <- .C("GetWA", comm, x, ncol(comm), nrow(comm),
            wa = double(ncol(comm)), tol = double(ncol(comm)), PACKAGE = "sedge")
  out[c("wa", "tol")]
}

# wa and tol are rewritten in place.
native_waexpand <- function(x, wa, tol, totals) {
  out <- .C("WAexpand", x, wa = wa, tol = tol, totals$rowsum, totals$colsum, totals$tot,
            length(wa), length(x), PACKAGE = "sedge")
  out[c("wa", "tol")]
}

# NAOK: expanded scores are NaN when all site scores are equal.
native_gethill <- function(comm, wa, tol) {
  out <- .C("GetHill", comm, wa, tol, double(nrow(comm)), ncol(comm), nrow(comm),
            meantol = double(nrow(comm)), sitevar = double(nrow(comm)),
            NAOK = TRUE, PACKAGE = "sedge")
  out[c("meantol", "sitevar")]
}

native_hillstrtch <- function(comm, x, niter) {
  out <- .C("hillstrtch", comm, x = x, ncol(comm), nrow(comm), niter,
            meantol = double(nrow(comm)), sitevar = double(nrow(comm)),
            ticks = double(21), segtol = double(45), segvar = double(45), segn = double(45),
            PACKAGE = "sedge")
  out[c("x", "meantol", "sitevar", "ticks", "segtol", "segvar", "segn")]
}

# NAOK: the scores may be those of a rescaling that gave NaN (all site
# scores equal, or a diverging table); the profile is then NaN as well.
native_hill0 <- function(comm, x) {
  out <- .C("hill0", comm, x, ncol(comm), nrow(comm),
            meantol = double(nrow(comm)), sitevar = double(nrow(comm)),
            segtol = double(20), segvar = double(20), NAOK = TRUE, PACKAGE = "sedge")
  out[c("meantol", "sitevar", "segtol", "segvar")]
}

# One position per call: the R layer evaluates curves with the vector form in
# R/hof.R; these are its reference. NAOK: not-a-numbers pass through.
native_hof <- function(model, par, x) {
  .C("HOF", as.integer(model), as.double(par), as.double(x), mu = double(1),
     NAOK = TRUE, PACKAGE = "sedge")$mu
}

native_dhof <- function(model, par, x, mu) {
  .C("dHOF", as.integer(model), as.double(par), as.double(x), as.double(mu), slope = double(1),
     NAOK = TRUE, PACKAGE = "sedge")$slope
}
