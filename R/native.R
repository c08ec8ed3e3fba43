# The package's calls into the ten routines of its first compiled library
# (the response-fitting library's are in fit-engine.R). The routines validate
# nothing, so every count passed is taken from the vector it counts, tables
# reach them as plain double matrices, and NAOK lets not-a-numbers through
# alike in every call (they are results: the scores of a rescaling that
# diverged, the statistics of equal site scores).
#
# The adapters bring the numbers to a safe scale before a call and undo it
# on the results:
# - positions are shifted to start at 0 and multiplied by a power of two
#   that brings their range to about 1, so the one-pass moments (sums of
#   w*x and w*x*x) lose nothing to an offset far from 0, and squares of
#   positions neither overflow nor underflow;
# - a table whose largest site or species total lies outside 2^-250 to
#   2^250 is multiplied by the power of two that brings it to about 1.
# Multiplying by a power of two is exact and the routines' results keep it
# or scale with it exactly, so wherever nothing under- or overflows the
# results are those of the unscaled numbers to the last bit. The shift
# changes weighted averages only by rounding, and the rescaled scores and
# every result of the rescaling not at all (hillstrtch shifts the scores
# the same way itself).

# Every measurement of the routines is over this many equal segments of the
# gradient (the rescaling's stretch step uses 10 to 45 of its own, in work
# space that the adapter hands it and trims from its results).
segment_count <- 20L
stretch_segments <- 45L

native_marginals <- function(comm) {
  call_marginals(comm)
}

# `scale` in each: the power of two to divide the table by, from
# prepare_gradient(), which finds it without another pass over the table.

# Species weighted averages and tolerances on the scale of `x`.
native_getwa <- function(comm, x, scale) {
  positions <- safe_positions(x)
  out <- call_getwa(times_pow2(comm, -scale), positions$x)
  list(wa = position_of(out$wa, positions), tol = length_of(out$tol, positions))
}

# Species scores and tolerances, expanded or not, with the totals of the
# table, from one Marginals and one GetWA call (and WAexpand). A species'
# weighted average and tolerance do not depend on the scale of its column,
# so a column that the table's scale leaves outside the safe range (from its
# total in `species_totals`) is brought to a scale of about 1 for GetWA, and
# its total is summed from it: the results are those of every species on
# its own, however far apart the species' magnitudes. The expansion weights
# species by the table's totals, where such a species weighs nothing.
native_species_scores <- function(comm, x, expand = FALSE, scale, species_totals) {
  positions <- safe_positions(x)
  scaled <- times_pow2(comm, -scale)
  totals <- call_marginals(scaled)
  release_copies(scaled)
  for (j in which(!(abs(floor(log2(species_totals)) - scale) <= 250))) {
    column <- comm[, j]
    e <- if (species_totals[[j]] < Inf) exponent_of(species_totals[[j]])
         else table_scale(max(column), 32L)
    scaled[, j] <- times_pow2(column, -e)
    totals$colsum[[j]] <- times_pow2(sum(scaled[, j]), e - scale)
  }
  out <- call_getwa(scaled, positions$x)
  if (expand) out <- call_waexpand(positions$x, out$wa, out$tol, totals)
  list(wa = position_of(out$wa, positions), tol = length_of(out$tol, positions),
       rowsum = times_pow2(totals$rowsum, scale), colsum = times_pow2(totals$colsum, scale),
       tot = times_pow2(totals$tot, scale))
}

# Scores and statistics of the gradient rescaled in `niter` (at least 1)
# cycles, in its own units, which neither the scale of `x` nor that of the
# table changes. The table is one already divided by its scale: the
# rescaling makes several calls on it.
native_hillstrtch <- function(comm, x, niter) {
  call_hillstrtch(comm, safe_positions(x)$x, niter)
}

# Per-site and per-segment mean tolerance and within-site variance on the
# scale of `x`. Scaled back, a variance can leave the range of doubles where
# the scaled one did not (see lost_digits()): `lost` says so, and the
# callers decide. `sd_length` is the range of `x` in units of the root mean
# within-site variance over the segments, the length the rescaling's first
# measurement finds, whatever the scale of `x`.
native_hill0 <- function(comm, x, scale) {
  positions <- safe_positions(x)
  out <- call_hill0(times_pow2(comm, -scale), positions$x)
  e <- positions$exponent + positions$halved
  # The SD per segment from the scaled variance: finite wherever the SD
  # itself is, even where its square overflows.
  result <- list(meantol = times_pow2(out$meantol, e), sitevar = times_pow2(out$sitevar, 2L * e),
                 segtol = times_pow2(out$segtol, e), segvar = times_pow2(out$segvar, 2L * e),
                 segsd = times_pow2(sqrt_or_nan(out$segvar), e),
                 sd_length = max(positions$x) / sqrt(mean(out$segvar)))
  result$lost <- lost_digits(c(out$sitevar, out$segvar), c(result$sitevar, result$segvar))
  result
}

# The .C calls themselves, one per routine. Each returns the results alone
# (by position in the hot ones): the copy of the table that .C hands back
# is let go at once.

call_marginals <- function(comm) {
  n <- table_dims(comm)
  .C("Marginals", comm, n[2L], n[1L], rowsum = double(n[1L]), colsum = double(n[2L]),
     tot = double(1), NAOK = TRUE, PACKAGE = "sedge")[c("rowsum", "colsum", "tot")]
}

call_getwa <- function(comm, x) {
  n <- table_dims(comm, x)
  .C("GetWA", comm, x, n[2L], n[1L], wa = double(n[2L]), tol = double(n[2L]),
     NAOK = TRUE, PACKAGE = "sedge")[c("wa", "tol")]
}

# wa and tol are rewritten in place.
call_waexpand <- function(x, wa, tol, totals) {
  nsite <- length(x)
  nsp <- length(wa)
  if (length(tol) != nsp || length(totals$colsum) != nsp || length(totals$rowsum) != nsite ||
      length(totals$tot) != 1L) {
    stop("internal error: WAexpand needs one tolerance and total per species and site")
  }
  .C("WAexpand", as.double(x), wa = as.double(wa), tol = as.double(tol),
     as.double(totals$rowsum), as.double(totals$colsum), as.double(totals$tot), nsp, nsite,
     NAOK = TRUE, PACKAGE = "sedge")[c("wa", "tol")]
}

# The segment profiles come back as the measurement's segments alone, the
# stretch step's work space cut off.
call_hillstrtch <- function(comm, x, niter) {
  n <- table_dims(comm, x)
  out <- .C("hillstrtch", comm, x = x, n[2L], n[1L], as.integer(niter),
            meantol = double(n[1L]), sitevar = double(n[1L]), ticks = double(segment_count + 1L),
            segtol = double(stretch_segments), segvar = double(stretch_segments),
            segn = double(stretch_segments), NAOK = TRUE, PACKAGE = "sedge")[c(2L, 6:11)]
  measured <- seq_len(segment_count)
  out$segtol <- out$segtol[measured]
  out$segvar <- out$segvar[measured]
  out$segn <- out$segn[measured]
  out
}

call_hill0 <- function(comm, x) {
  n <- table_dims(comm, x)
  .C("hill0", comm, x, n[2L], n[1L], meantol = double(n[1L]), sitevar = double(n[1L]),
     segtol = double(segment_count), segvar = double(segment_count),
     NAOK = TRUE, PACKAGE = "sedge")[5:8]
}

# Every .C call copies the table, and the copy is garbage once the call
# returns; on large tables it is collected before the next call, so that no
# more than one copy is alive at a time. Small tables are left to R's
# collector: there a collection would cost more than the call.
release_copies <- function(comm) {
  if (length(comm) >= 2^20) gc(verbose = FALSE, full = FALSE)
  invisible()
}

# Sites and species of a table that is a plain double matrix (a matrix's
# dim attribute always matches its length), and a check that the site
# scores are one double per site.
table_dims <- function(comm, x = NULL) {
  dims <- attr(comm, "dim", exact = TRUE)
  if (!is.double(comm) || is.object(comm) || length(dims) != 2L) {
    stop("internal error: the native routines take a plain double matrix")
  }
  if (!is.null(x) && (!is.double(x) || length(x) != dims[1L])) {
    stop("internal error: the native routines take one double site score per site")
  }
  as.integer(dims)
}

# Scaling by powers of two.

# v * 2^e for any whole e, in steps small enough that 2^e never overflows.
times_pow2 <- function(v, e) {
  while (e > 1000L) {
    v <- v * 2^1000
    e <- e - 1000L
  }
  while (e < -1000L) {
    v <- v * 2^-1000
    e <- e + 1000L
  }
  if (e == 0L) v else v * 2^e
}

# About log2 of a positive number, as a whole number.
exponent_of <- function(v) as.integer(floor(log2(v)))

# Positions shifted to start at 0 and scaled to a range of about 1. Spreads
# wider than the largest double are halved first.
safe_positions <- function(x) {
  x <- as.double(x)
  lo <- min(x)
  range <- max(x) - lo
  halved <- range == Inf
  if (halved) {
    x <- x * 0.5
    lo <- lo * 0.5
    range <- max(x) - lo
  }
  exponent <- if (range > 0) as.integer(floor(log2(range))) else 0L
  list(x = times_pow2(x - lo, -exponent), lo = lo, exponent = exponent, halved = halved)
}

# Results back on the scale of `x`: positions and lengths (tolerances).
position_of <- function(v, positions) {
  v <- times_pow2(v, positions$exponent)
  if (positions$lo != 0) v <- v + positions$lo
  if (positions$halved) v * 2 else v
}

length_of <- function(v, positions) {
  times_pow2(v, positions$exponent + positions$halved)
}

# Scaled back, a variance can leave the range of doubles where the scaled
# one did not. Beyond the largest double it is infinite, which is the
# double nearest to it; below the normal range it would keep only some of
# its digits: whether any did.
lost_digits <- function(scaled, unscaled) {
  any(is.finite(scaled) & scaled != 0 & abs(unscaled) < 2^-1022)
}

stop_unrepresentable <- function() {
  stop_arg("x", "spans a range whose square, the scale of within-site variances, lies ",
           "below the range of normal double precision numbers, where they lose their ",
           "digits; multiply `x` by a power of ten")
}

# The power of two to divide a table by, from its largest site or species
# total (or, short of that, its largest entry, at most 2^31 times smaller):
# none when that lies within 2^-250 to 2^250, where sums of squares of
# weighted positions of about 1 stay far inside the normal range of
# doubles; otherwise the one that brings it to about 1. `headroom` is added
# for a largest total that overflowed.
table_scale <- function(largest, headroom = 0L) {
  if (largest >= 2^-250 && largest <= 2^250) return(0L)
  exponent_of(largest) + headroom
}
