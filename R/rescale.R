#' Rescale a gradient to even within-site variance
#'
#' Rescales the gradient given by the site scores `x` so that the spread of
#' species scores within sites becomes even along it, and expresses it in
#' units of the mean within-site standard deviation (SD): the rescaling that
#' detrended correspondence analysis applies to its axes (Hill and Gauch
#' 1980). Each cycle measures the within-site variance over 20 segments of
#' the gradient, stretches the segments where it is small and shrinks those
#' where it is large (over 10 to 45 segments, more for longer gradients), and
#' restates the result in the new units. On the rescaled gradient equal
#' distances mean roughly equal species turnover, and its length says how
#' many within-site SDs the gradient spans: about 4 SD is a full turnover
#' of species.
#'
#' The site scores can come from anywhere: an ordination axis, an
#' environmental variable, a transect position. Species that occur nowhere
#' are dropped (see [species_scores()]); a site without species is an error.
#' The result does not depend on where the scores start or on their unit:
#' shifting or scaling `x` gives the same rescaled gradient, up to rounding.
#' The species scores and tolerances on the rescaled gradient are returned
#' too (`species`), for plotting species along it.
#'
#' @section Choosing `niter`:
#' The result depends on the number of cycles more than one might expect.
#' Four cycles, the usual choice in detrended correspondence analysis, suit
#' most tables. The cycles run one at a time (unless `trace = FALSE`), so a
#' long run can be interrupted, and the length and unevenness after every cycle are kept in
#' `trace` (see [summary()][summary.sedge_rescale] and `plot(res, which =
#' 3:4)`). Where the length still jumps from cycle to cycle, or the result
#' is more uneven than the original, compare a few values of `niter` and
#' prefer the smallest one after which the length settles and the
#' unevenness has fallen.
#'
#' @section Warnings in the printed result:
#' `print()` names three signs that the rescaling has not done what it is
#' meant to do:
#' * **more uneven than before**: the coefficient of variation (CV) of the
#'   within-site SD over the 20 segments is larger after the rescaling than
#'   before it; the rescaling made turnover less even, not more. Try fewer
#'   cycles.
#' * **the length did not settle**: over the last three cycles the length
#'   moved by more than 5 % of its final value, so another `niter` would give
#'   a different answer. Look at `trace` and choose `niter` as above.
#' * **one gap holds more than a third of the length**: two neighbouring
#'   sites (named) lie further apart than a third of the whole gradient.
#'   This happens when a few sites share almost no species with the rest;
#'   the length then says more about that gap than about turnover along
#'   the gradient.
#'
#' Non-finite scores mean that all site scores were equal (no gradient) or
#' that the rescaling diverged, as it can on tables where most species
#' occur at one or two sites.
#'
#' @inheritParams species_scores
#' @param x Site scores along the gradient, one per row of `comm`: a numeric
#'   vector (matched to the rows of `comm` by name when both have names), a
#'   matrix or data frame with one axis per column, or an ordination result
#'   from which vegan's `scores()` gives site scores (such as
#'   `vegan::decorana()`, `vegan::cca()`, `vegan::rda()`,
#'   `vegan::metaMDS()`) or a [stats::prcomp()] result. For the methods, a
#'   `"sedge_rescale"` object.
#' @param niter Number of rescaling cycles, a whole number of 0 or more. With
#'   0 the scores are only shifted so that the smallest is 0.
#' @param choices The axes of `x` to rescale, by number or column name; the
#'   first by default. Several axes give one rescaling per axis, returned
#'   together as a `"sedge_rescale_axes"` object. They run through
#'   [future.apply::future_lapply()], so a [future::plan()] such as
#'   `future::plan("multisession")` rescales them side by side (each worker
#'   gets a copy of the table), with the same results under every plan;
#'   wrap the call in [progressr::with_progress()] to see the axes done.
#' @param trace If `TRUE` (the default), the cycles run one at a time and
#'   the length and unevenness after each are recorded in `trace`; the
#'   result is the same either way. `FALSE` runs them in a single call,
#'   which cannot be interrupted (so `niter` is then at most 1000) and
#'   records only the last cycle, but on large tables takes little more than
#'   half the time: every call copies the table.
#' @param na.action What to do with sites whose score is `NA`:
#'   [stats::na.omit()] (the default) or [stats::na.exclude()] leave them out
#'   of the rescaling and give them `NA` in every per-site result;
#'   [stats::na.fail()] stops with an error.
#' @return An object of class `"sedge_rescale"`, a list with
#'   \describe{
#'     \item{`call`}{the call;}
#'     \item{`scores`}{the rescaled site scores, named by site, smallest 0
#'       (`NA` for sites left out by `na.action`);}
#'     \item{`length`}{the gradient length in the new units;}
#'     \item{`original_length`}{the range of `x`;}
#'     \item{`ticks`}{a data frame pairing 21 equally spaced positions on the
#'       original scale (`original`) with where they lie on the new one
#'       (`rescaled`);}
#'     \item{`sites`}{a data frame with the original and rescaled score of
#'       every site and its mean tolerance and within-site variance in the
#'       last measurement (`NA` when `niter` is 0);}
#'     \item{`species`}{a data frame with the weighted average (`wa`) and
#'       tolerance (`tol`) of every species on the rescaled gradient, as
#'       [species_scores()] gives them for `scores`;}
#'     \item{`profile`}{the last 20-segment profile as the rescaling left it:
#'       smoothed sums (`tol_sum`, `var_sum`), smoothed site counts `n`, and
#'       their ratios `meantol` and `sitevar`, the means per site (`NA` when
#'       `niter` is 0);}
#'     \item{`before`, `after`}{[segment_profile()]s of the original and the
#'       rescaled gradient; `after` is the rescaling's own last measurement,
#'       which agrees with `segment_profile(comm, scores)` to within
#'       rounding;}
#'     \item{`trace`}{a data frame with the `length` and the `unevenness`
#'       (CV of the within-site SD over the segments) after every cycle (the
#'       last only, with `trace = FALSE`);}
#'     \item{`niter`, `axis`, `na.action`, `dropped_species`}{the cycles run,
#'       the name of the axis when `x` had several, the sites left out
#'       (positions, of class `"omit"`, or `NULL`) and the names of the
#'       species dropped for never occurring.}
#'   }
#'   Use [scores()][scores.sedge_rescale], `as.data.frame()` and
#'   [predict()][predict.sedge_rescale] to take results out. With several
#'   `choices`, a `"sedge_rescale_axes"` object: a list of
#'   `"sedge_rescale"` objects named by axis, printed with a table of axis
#'   lengths ([print.sedge_rescale_axes()]).
#' @references Hill, M. O. and Gauch, H. G. (1980) Detrended correspondence
#'   analysis: an improved ordination technique. *Vegetatio* **42**, 47--58.
#' @seealso [segment_profile()] for the profile of an unrescaled gradient,
#'   [predict.sedge_rescale()] to place new positions on the rescaled
#'   gradient, [scores.sedge_rescale()], [species_scores()].
#' @examples
#' if (requireNamespace("vegan", quietly = TRUE)) {
#'   data(dune, package = "vegan")
#'   ca <- vegan::cca(dune)
#'   res <- rescale_gradient(dune, ca)
#'   print(res)
#'   print(summary(res))
#'   plot(res)
#'   plot(res, which = 3:4)
#'   print(head(vegan::scores(res)))
#'
#'   # the first two axes side by side, and an environmental variable
#'   print(rescale_gradient(dune, ca, choices = 1:2))
#'   data(dune.env, package = "vegan")
#'   print(rescale_gradient(dune, dune.env$A1))
#'
#'   # a site without a value is left out and gets NA
#'   a1 <- dune.env$A1
#'   a1[3] <- NA
#'   print(rescale_gradient(dune, a1)$scores)
#' }
#' @export
rescale_gradient <- function(comm, x, niter = 4, choices = 1, na.action = stats::na.omit,
                             trace = TRUE) {
  call <- match.call()
  niter <- check_count(niter, "niter", 0)
  if (!is.logical(trace) || length(trace) != 1L || is.na(trace)) {
    stop_arg("trace", "must be TRUE or FALSE")
  }
  # One native call cannot be interrupted: beyond this it could run for hours.
  if (!trace && niter > max_untraced_cycles) {
    stop_arg("niter", sprintf(paste("is %d, too many cycles to run in one call that cannot be",
                                    "interrupted (at most %d with trace = FALSE); with",
                                    "trace = TRUE they run one at a time"),
                              niter, max_untraced_cycles))
  }
  axes <- gradient_axes(x, choices)
  if (length(axes) == 1L) {
    fit <- rescale_axis(comm, axes[[1L]], niter, na.action, trace)
    fit$call <- call
    if (!(is.numeric(x) && is.null(dim(x)) && !is.object(x))) fit$axis <- names(axes)
    return(fit)
  }
  progress <- progressr::progressor(steps = length(axes))
  fits <- future.apply::future_lapply(axes, rescale_task, comm = comm, niter = niter,
                                      na.action = na.action, trace = trace, progress = progress,
                                      future.seed = NULL, future.globals = FALSE,
                                      future.packages = "sedge")
  for (axis in names(axes)) {
    fits[[axis]]$call <- call
    fits[[axis]]$axis <- axis
  }
  structure(fits, call = call, class = "sedge_rescale_axes")
}

max_untraced_cycles <- 1000L

# One axis of several, as a task for future_lapply().
rescale_task <- function(x, comm, niter, na.action, trace, progress) {
  fit <- rescale_axis(comm, x, niter, na.action, trace)
  progress()
  fit
}

rescale_axis <- function(comm, x, niter, na.action, trace = TRUE) {
  g <- prepare_gradient(comm, x, na.action)
  # Divided by its scale once for all the native calls (which then need
  # none): no call makes a scaled copy of its own.
  comm <- times_pow2(g$comm, -g$scale)
  g$comm <- NULL
  x <- unname(g$x)
  nsp <- ncol(comm)
  before <- profile_of(comm, x, 0L)
  lo <- min(x)
  step <- (max(x) - lo) / 20
  if (niter > 0L) {
    run <- run_cycles(comm, x, niter, trace)
    out <- run$final
    ticks <- out$ticks
    after <- run$after
    profile <- frame(list(segment = 1:20, tol_sum = out$segtol[1:20],
                          var_sum = out$segvar[1:20], n = out$segn[1:20],
                          meantol = after$meantol, sitevar = after$sitevar))
    trace_table <- run$trace
  } else {
    # As the native routine does before its first cycle: shift, lay the grid.
    unmeasured <- rep(NA_real_, length(x))
    out <- list(x = x - lo, meantol = unmeasured, sitevar = unmeasured)
    ticks <- 0:20 * step
    after <- before
    missing <- rep(NA_real_, 20)
    profile <- frame(list(segment = 1:20, tol_sum = missing, var_sum = missing, n = missing,
                          meantol = missing, sitevar = missing))
    trace_table <- frame(list(cycle = integer(0), length = double(0), unevenness = double(0)))
  }
  release_copies(comm)
  species <- if (all(is.finite(out$x))) native_getwa(comm, out$x, 0L)
             else list(wa = rep(NaN, nsp), tol = rep(NaN, nsp))

  omitted <- NULL
  scores <- out$x
  site_table <- list(original = x, rescaled = scores, meantol = out$meantol,
                     sitevar = out$sitevar)
  if (length(g$omitted)) {
    omitted <- g$omitted
    names(omitted) <- g$sites[omitted]
    class(omitted) <- "omit"
    site_table <- lapply(site_table, pad_sites, gradient = g)
    scores <- site_table$rescaled
  }
  names(scores) <- g$sites
  result <- list(
    call = NULL,
    scores = scores,
    length = max(out$x),
    original_length = max(x) - lo,
    ticks = frame(list(original = lo + 0:20 * step, rescaled = ticks)),
    sites = frame(site_table, g$sites),
    species = frame(list(wa = species$wa, tol = species$tol), colnames(comm)),
    profile = profile,
    before = before,
    after = after,
    trace = trace_table,
    niter = niter,
    axis = NULL,
    na.action = omitted,
    dropped_species = attr(comm, "dropped_species")
  )
  class(result) <- "sedge_rescale"
  result
}

# The cycles one at a time, each a call of its own, so that a long run can
# be interrupted and every cycle's length and unevenness are seen. A cycle
# depends on the site scores alone, so chained single cycles give the scores
# of one call bit for bit; the ticks do not chain (each call lays its grid
# over the scores it is given), so the last step is the one call with all
# cycles, which gives the ticks and the final scores together. Without the
# trace only that call is made, and only the last cycle is recorded. Also
# returns the last measurement as a profile of the rescaled gradient. The
# table is one that needs no scaling (see prepare_gradient()).
run_cycles <- function(comm, x, niter, trace) {
  length <- unevenness <- rep(NaN, niter)
  current <- x
  for (cycle in seq_len(if (trace) niter - 1L else 0L)) {
    if (!all(is.finite(current))) break
    release_copies(comm)
    out <- native_hillstrtch(comm, current, 1L)
    length[cycle] <- max(out$x)
    unevenness[cycle] <- measured_unevenness(out)
    current <- out$x
  }
  release_copies(comm)
  final <- native_hillstrtch(comm, x, niter)
  after <- hillstrtch_profile(final, rownames(comm))
  length[niter] <- max(final$x)
  unevenness[niter] <- sd_unevenness(after$sd)
  recorded <- if (trace) seq_len(niter) else niter
  list(final = final, after = after,
       trace = frame(list(cycle = recorded, length = length[recorded],
                          unevenness = unevenness[recorded])))
}

# Coefficient of variation of the within-site SD over the segments, those
# that are not NaN.
sd_unevenness <- function(sd) {
  sd <- sd[!is.na(sd)]
  m <- sum(sd) / length(sd)
  sqrt(sum((sd - m)^2) / (length(sd) - 1L)) / m
}

# sd_unevenness() of the within-site SD of a hillstrtch measurement, over
# the segments whose variance is a number of at least 0.
measured_unevenness <- function(out) {
  v <- out$segvar[1:20] / out$segn[1:20]
  sd_unevenness(sqrt(v[which(v >= 0)]))
}

# The last measurement of a rescaling as a profile of the rescaled gradient:
# the smoothed sums over the smoothed counts, on 20 equal segments of it.
hillstrtch_profile <- function(out, sites) {
  n <- out$segn[1:20]
  new_profile(0:20 * (max(out$x) / 20), out$segtol[1:20] / n, out$segvar[1:20] / n,
              out$x, out$meantol, out$sitevar, sites)
}

# Square roots, NaN (and no warning) where a rounding residue is below 0.
sqrt_or_nan <- function(v) {
  v[v < 0] <- NaN
  sqrt(v)
}

# A list of columns (vectors of one length) as a data frame, without
# data.frame()'s checks and copies; row names unique, or none.
frame <- function(columns, row.names = c(NA_integer_, -length(columns[[1L]]))) {
  attr(columns, "row.names") <- row.names
  class(columns) <- "data.frame"
  columns
}

# What print() warns about, in plain words; empty when nothing is amiss.
rescale_warnings <- function(x) {
  said <- character(0)
  if (x$niter == 0L) return(said)
  if (!all(is.finite(x$scores[!is.na(x$sites$original)]))) {
    return(paste("the rescaling gave non-finite scores: all site scores were equal, or the",
                 "table is one on which it diverges (most species at one or two sites)"))
  }
  before <- sd_unevenness(x$before$sd)
  after <- sd_unevenness(x$after$sd)
  # Beyond rounding: a rescaling that changes nothing is not more uneven.
  if (is.finite(before) && is.finite(after) && after > before * (1 + 1e-8)) {
    said <- c(said, sprintf(paste("the result is more uneven than the original",
                                  "(CV of within-site SD %s after, %s before): try fewer cycles"),
                            fmt(after, 2), fmt(before, 2)))
  }
  last <- utils::tail(x$trace$length, 3L)
  if (length(last) >= 2L && (max(last) - min(last)) > 0.05 * x$length) {
    said <- c(said, sprintf(paste("the length did not settle: %s over the last %d cycles;",
                                  "another niter gives another answer (see trace)"),
                            paste(fmt(last, 3), collapse = ", "), length(last)))
  }
  for (gap in wide_gaps(x$scores, x$length)) said <- c(said, gap)
  said
}

# Gaps between neighbouring sites that hold more than a third of the length.
wide_gaps <- function(scores, length) {
  scores <- sort(scores[!is.na(scores)])
  if (length(scores) < 2L || !(length > 0)) return(character(0))
  gaps <- diff(scores)
  wide <- which(gaps > length / 3)
  vapply(wide, function(i) {
    sprintf("one gap, between sites %s and %s, holds %.0f%% of the length",
            names(scores)[i], names(scores)[i + 1L], 100 * gaps[i] / length)
  }, "")
}

fmt <- function(v, digits) formatC(v, digits = digits, format = "fg", flag = "#")

count_of <- function(n, what, plural = paste0(what, "s")) {
  sprintf("%d %s", n, if (n == 1L) what else plural)
}

#' @rdname rescale_gradient
#' @param object A `"sedge_rescale"` object.
#' @param ... Ignored by `print()` and `summary()`; further graphical
#'   parameters for `plot()`.
#' @export
print.sedge_rescale <- function(x, ...) {
  if (!is.null(x$call)) cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  nsite <- sum(!is.na(x$sites$original))
  what <- if (is.null(x$axis)) "Gradient" else sprintf("Axis %s", x$axis)
  shape <- sprintf("%s, %s", count_of(nsite, "site"), count_of(nrow(x$species), "species", "species"))
  if (x$niter == 0L) {
    cat(sprintf("%s not rescaled (niter = 0): scores only shifted to start at 0; %s\n",
                what, shape))
    cat(sprintf("  range %s; unevenness of within-site SD (CV) %s\n",
                fmt(x$original_length, 4), fmt(sd_unevenness(x$before$sd), 3)))
  } else {
    cat(sprintf("%s rescaled in %s: %s\n", what, count_of(x$niter, "cycle"), shape))
    cat(sprintf("  length %s within-site SD (original range %s)\n",
                fmt(x$length, 4), fmt(x$original_length, 4)))
    cat(sprintf("  unevenness of within-site SD along the gradient (CV): %s before, %s after\n",
                fmt(sd_unevenness(x$before$sd), 3), fmt(sd_unevenness(x$after$sd), 3)))
  }
  if (length(x$na.action)) {
    cat(sprintf("  %s with NA scores left out: %s\n", count_of(length(x$na.action), "site"),
                name_list(names(x$na.action))))
  }
  if (length(x$dropped_species)) {
    cat(sprintf("  %d species with no occurrences dropped: %s\n",
                length(x$dropped_species), name_list(x$dropped_species)))
  }
  said <- rescale_warnings(x)
  if (length(said)) cat(paste0("Warning: ", said, "\n"), sep = "")
  invisible(x)
}

#' @rdname rescale_gradient
#' @export
summary.sedge_rescale <- function(object, ...) {
  relative <- function(sd) sd / mean(sd, na.rm = TRUE)
  structure(list(
    call = object$call,
    axis = object$axis,
    niter = object$niter,
    length = object$length,
    original_length = object$original_length,
    scores = summary(object$scores),
    ticks = object$ticks,
    segments = frame(list(segment = 1:20, before = relative(object$before$sd),
                          after = relative(object$after$sd))),
    mean_sd = c(before = mean(object$before$sd, na.rm = TRUE),
                after = mean(object$after$sd, na.rm = TRUE)),
    unevenness = c(before = sd_unevenness(object$before$sd),
                   after = sd_unevenness(object$after$sd)),
    trace = object$trace,
    warnings = rescale_warnings(object)
  ), class = "summary.sedge_rescale")
}

#' @export
print.summary.sedge_rescale <- function(x, ...) {
  if (!is.null(x$call)) cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  what <- if (is.null(x$axis)) "Gradient" else sprintf("Axis %s", x$axis)
  if (x$niter == 0L) {
    cat(sprintf("%s not rescaled (niter = 0): range %s in original units\n\n", what,
                fmt(x$original_length, 4)))
  } else {
    cat(sprintf("%s rescaled in %s: length %s within-site SD (original range %s)\n\n", what,
                count_of(x$niter, "cycle"), fmt(x$length, 4), fmt(x$original_length, 4)))
  }
  units <- if (x$niter == 0L) "original units" else "SD units"
  cat("Rescaled site scores:\n")
  print(x$scores)
  cat(sprintf("\nOriginal positions (original units) on the %s gradient (%s):\n",
              if (x$niter == 0L) "shifted" else "rescaled", units))
  print(x$ticks, digits = 4, row.names = FALSE)
  cat("\nWithin-site SD per segment relative to its mean over the segments\n",
      sprintf("(mean %s in original units before, %s in %s after):\n",
              fmt(x$mean_sd[["before"]], 3), fmt(x$mean_sd[["after"]], 3), units), sep = "")
  print(x$segments, digits = 3, row.names = FALSE)
  cat(sprintf("\nUnevenness (CV of the within-site SD): %s before, %s after\n",
              fmt(x$unevenness[["before"]], 3), fmt(x$unevenness[["after"]], 3)))
  if (nrow(x$trace)) {
    cat("\nAfter each cycle: length (SD units) and unevenness (CV)\n")
    print(x$trace, digits = 4, row.names = FALSE)
  }
  if (length(x$warnings)) cat("\n", paste0("Warning: ", x$warnings, "\n"), sep = "")
  invisible(x)
}

#' @rdname rescale_gradient
#' @param which The panels to draw: 1 the mapping of original onto rescaled
#'   positions (ticks and sites), 2 the within-site SD per segment relative
#'   to its mean, before and after, 3 the length and 4 the unevenness after
#'   each cycle.
#' @param main,xlab,ylab Titles and axis labels, one for all panels or one
#'   per panel drawn; they replace the defaults.
#' @param col,lty Colours and line types: the first for the rescaled
#'   gradient (and the ticks, and the trace), the second for the original
#'   one.
#' @return `print()` and `plot()` return `x` invisibly. `summary()` gives a
#'   `"summary.sedge_rescale"` list, printed as the rescaled scores, the
#'   ticks, the SD per segment before and after relative to its mean, the
#'   unevenness, the trace and the warnings.
#' @export
plot.sedge_rescale <- function(x, which = 1:2, main = NULL, xlab = NULL, ylab = NULL,
                               col = c("black", "grey45"), lty = c(1, 2), ...) {
  if (!is.numeric(which) || !length(which) || anyNA(which) || !all(which %in% 1:4)) {
    stop_arg("which", "must hold panel numbers from 1 to 4")
  }
  if (!any(is.finite(x$ticks$rescaled))) {
    stop("nothing to plot: the rescaling gave no finite positions (all site scores equal, ",
         "or a table on which it diverges)", call. = FALSE)
  }
  if (any(which > 2) && !nrow(x$trace)) stop_arg("which", "asks for the trace, but niter is 0")
  col <- rep_len(col, 2L)
  lty <- rep_len(lty, 2L)
  old <- panel_layout(length(which))
  if (!is.null(old)) on.exit(graphics::par(old))
  for (i in seq_along(which)) {
    labels <- list(main = panel_value(main, i), xlab = panel_value(xlab, i),
                   ylab = panel_value(ylab, i))
    switch(which[[i]],
           plot_mapping(x, labels, col, lty, ...),
           plot_sd_profiles(x, labels, col, lty, ...),
           plot_trace(x, "length", "Length by cycle", "Length (SD units)", labels, col, lty, ...),
           plot_trace(x, "unevenness", "Unevenness by cycle", "CV of within-site SD",
                      labels, col, lty, ...))
  }
  invisible(x)
}

plot_mapping <- function(x, labels, col, lty, ...) {
  ticks <- x$ticks
  draw_panel(ticks$original, ticks$rescaled,
             list(type = "b", pch = 3, col = col[[1]], lty = lty[[1]], main = "Mapping",
                  xlab = "Original scale", ylab = "Rescaled (SD units)"),
             c(labels, list(...)))
  graphics::points(x$sites$original, x$sites$rescaled, pch = 19, cex = 0.6, col = col[[1]])
  line <- along(ticks$original, ticks$rescaled)
  place_legend(c(line$x, x$sites$original), c(line$y, x$sites$rescaled),
               legend = c("ticks", "sites"), pch = c(3, 19), col = col[[1]], bty = "n")
}

plot_sd_profiles <- function(x, labels, col, lty, ...) {
  before <- x$before$sd / mean(x$before$sd, na.rm = TRUE)
  after <- x$after$sd / mean(x$after$sd, na.rm = TRUE)
  draw_panel(1:20, after,
             list(type = "b", pch = 19, col = col[[1]], lty = lty[[1]],
                  ylim = range(0, before, after, finite = TRUE), main = "Within-site SD",
                  xlab = "Segment", ylab = "SD / its mean"),
             c(labels, list(...)))
  graphics::abline(h = 1, col = "grey80")
  graphics::lines(1:20, before, type = "b", pch = 1, col = col[[2]], lty = lty[[2]])
  a <- along(1:20, after)
  b <- along(1:20, before)
  place_legend(c(a$x, b$x), c(a$y, b$y), legend = c("after", "before"), pch = c(19, 1),
               col = col, lty = lty, bty = "n")
}

plot_trace <- function(x, what, main, ylab, labels, col, lty, ...) {
  cycles <- c(0L, x$trace$cycle)
  values <- c(if (what == "length") NA_real_ else sd_unevenness(x$before$sd), x$trace[[what]])
  draw_panel(cycles, values,
             list(type = "b", pch = 19, col = col[[1]], lty = lty[[1]],
                  ylim = range(0, values, finite = TRUE), main = main,
                  xlab = "Cycle", ylab = ylab),
             c(labels, list(...)))
}
