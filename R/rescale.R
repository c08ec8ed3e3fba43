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
#' The result depends on the number of cycles more than one might expect:
#' on many real tables the length does not settle, but moves or jumps from
#' cycle to cycle. Four cycles, the usual choice in detrended
#' correspondence analysis, suit some tables. The cycles run one at a time
#' (unless `trace = FALSE`), so a long run can be interrupted, and the
#' length and unevenness after every cycle are kept in `trace` (see
#' [summary()][summary.sedge_rescale] and `plot(res, which = 3:4)`).
#'
#' The length **settled** when, over the lengths after the last three
#' cycles, it moved by at most 5 % of its final value; `settled` is then
#' `TRUE`, and `FALSE` when it moved more. With fewer than three cycles, or
#' with `trace = FALSE`, which records the last cycle only, it cannot be
#' told and `settled` is `NA`. `print()` and the table of several axes say
#' which.
#'
#' `niter = "auto"` runs 1 to 20 cycles one at a time and keeps the number
#' of cycles after which the unevenness (the CV of the within-site SD over
#' the segments) is least, the first such: the result is that of calling
#' with that `niter`, bit for bit (`niter` holds it; `auto` holds the
#' lengths and unevenness of all 20 tried). The print says which it chose.
#'
#' @section Warnings:
#' Four signs that the rescaling has not done what it is meant to do are
#' signalled with [warning()] when the result is made, each with a
#' condition class of its own, all of class `"sedge_rescale_warning"`, so
#' that [withCallingHandlers()] and `suppressWarnings(classes = )` can
#' handle them kind by kind; they are kept in `warnings` and printed by
#' `print()`:
#' * `"sedge_uneven"`, **more uneven than before**: the coefficient of
#'   variation (CV) of the within-site SD over the 20 segments is larger
#'   after the rescaling than before it. When every cycle of the trace is
#'   more uneven than the original, rescaling does not even this gradient
#'   and fewer cycles will not help; otherwise the warning names the cycle
#'   that was least uneven.
#' * `"sedge_unsettled"`, **the length did not settle** (the rule above):
#'   another `niter` would give a different answer.
#' * `"sedge_gap"`, **one gap holds more than a third of the length**: two
#'   neighbouring sites (named) lie further apart than a third of the whole
#'   gradient. This happens when a few sites share almost no species with
#'   the rest; the length then says more about that gap than about turnover
#'   along the gradient.
#' * `"sedge_nonfinite"`: the scores are not finite, because all site
#'   scores were equal (no gradient), or within-site variance is 0 at every
#'   site, or the rescaling diverged, as it can on tables where most species
#'   occur at one or two sites; the warning says which.
#'
#' @inheritParams species_scores
#' @param x Site scores along the gradient, one per row of `comm`: a numeric
#'   vector (matched to the rows of `comm` by name when both have names), a
#'   matrix or data frame with one axis per column, or an ordination result
#'   from which vegan's `scores()` gives site scores (such as
#'   `vegan::cca()`, `vegan::rda()`, `vegan::metaMDS()`) or a
#'   [stats::prcomp()] result; a time series or an [I()] vector is read as
#'   the plain vector. A `"dist"` object (distances between sites) is not
#'   site scores and is refused. For the methods, a
#'   `"sedge_rescale"` object.
#' @param niter Number of rescaling cycles, a whole number from 0 to 1000,
#'   or `"auto"` (see the section Choosing `niter`). With 0 the scores are
#'   only shifted so that the smallest is 0.
#' @param choices The axes of `x` to rescale, by number or column name; the
#'   first by default. Several axes give one rescaling per axis, returned
#'   together as a `"sedge_rescale_axes"` object. They run as futures of
#'   the [future::plan()] in use, so a plan such as
#'   `future::plan("multisession")` rescales them side by side (each worker
#'   gets a copy of the table), with the same results under every plan;
#'   wrap the call in [progressr::with_progress()] to see the axes done.
#' @param trace If `TRUE` (the default), the cycles run one at a time and
#'   the length and unevenness after each are recorded in `trace`; the
#'   result is the same either way. `FALSE` runs them in a single call,
#'   which cannot be interrupted, and records only the last cycle (so
#'   whether the length settled is not known), but on large tables takes
#'   little more than half the time: every call reads and copies the table,
#'   and the ticks of the one call with all cycles cannot be had from
#'   single cycles, so the trace costs `niter - 1` calls more.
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
#'     \item{`niter`, `auto`}{the cycles run; with `niter = "auto"`, a list
#'       with the number `chosen` and a data frame `tried` of the length
#'       and unevenness after each of the cycles tried (`NULL` otherwise);}
#'     \item{`settled`}{whether the length settled (`NA` when it cannot be
#'       told), see Choosing `niter`;}
#'     \item{`warnings`}{the warnings signalled, as a character vector
#'       named by kind (`"uneven"`, `"unsettled"`, `"gap"`, `"nonfinite"`);}
#'     \item{`axis`, `na.action`, `dropped_species`}{the name of the axis
#'       when `x` had several, the sites left out (positions, of class
#'       `"omit"`, or `NULL`) and the names of the species dropped for never
#'       occurring.}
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
#'   # warnings a script can handle one kind at a time
#'   res <- withCallingHandlers(rescale_gradient(dune, ca),
#'                              sedge_gap = function(w) invokeRestart("muffleWarning"))
#'   res$settled
#'   print(rescale_gradient(dune, ca, niter = "auto"))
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
  niter <- check_cycles(niter)
  check_flag(trace, "trace")
  x <- plain_vector(x)
  axes <- gradient_axes(x, choices)
  if (length(axes) == 1L) {
    fit <- rescale_axis(comm, axes[[1L]], niter, na.action, trace)
    fit$call <- call
    if (!(is.numeric(x) && is.null(dim(x)) && !is.object(x))) fit$axis <- names(axes)
    signal_diagnostics(fit, NULL)
    return(fit)
  }
  progress <- progressr::progressor(steps = length(axes))
  fits <- run_tasks(axes, rescale_task, comm = comm, niter = niter, na.action = na.action,
                    trace = trace, progress = progress)
  for (axis in names(axes)) {
    fits[[axis]]$call <- call
    fits[[axis]]$axis <- axis
    signal_diagnostics(fits[[axis]], axis)
  }
  structure(fits, call = call, class = "sedge_rescale_axes")
}

# One call of the native rescaling runs all its cycles and cannot be
# interrupted; beyond this many it could run for hours, and the length after
# more cycles says nothing that fewer do not.
max_cycles <- 1000L
# niter = "auto" tries 1 to this many cycles.
auto_cycles <- 20L
# The length settled when, over the lengths after the last this many cycles,
# it moved by at most `settle_share` of its final value.
settle_cycles <- 3L
settle_share <- 0.05
# A gap between neighbouring sites wider than this share of the length is
# reported.
gap_share <- 1 / 3

check_cycles <- function(niter) {
  if (identical(niter, "auto")) return(niter)
  if (is.character(niter)) stop_arg("niter", "must be a whole number of 0 or more, or \"auto\"")
  niter <- check_count(niter, "niter", 0)
  if (niter > max_cycles) {
    stop_arg("niter", sprintf(paste("is %d, more cycles than the %d that one call of the native",
                                    "rescaling, which cannot be interrupted, may run"),
                              niter, max_cycles))
  }
  niter
}

# One axis of several, as a task for run_tasks().
rescale_task <- function(x, comm, niter, na.action, trace, progress) {
  fit <- rescale_axis(comm, x, niter, na.action, trace)
  progress()
  fit
}

rescale_axis <- function(comm, x, niter, na.action, trace = TRUE) {
  g <- prepare_gradient(comm, x, na.action, totals_apart = "error")
  if (ncol(g$comm) < 2L) {
    stop_arg("comm", "has a single species that occurs: within-site variance is 0 at every ",
             "site, so there is nothing to even out")
  }
  # Divided by its scale once for all the native calls (which then need
  # none): no call makes a scaled copy of its own.
  comm <- times_pow2(g$comm, -g$scale)
  g$comm <- NULL
  x <- unname(g$x)
  before <- profile_of(comm, x, 0L)
  auto <- NULL
  if (identical(niter, "auto")) {
    auto <- choose_cycles(comm, x)
    niter <- auto$chosen
  }
  run <- run_cycles(comm, x, niter, trace)
  out <- run$out
  release_copies(comm)
  species <- if (all(is.finite(out$x))) native_getwa(comm, out$x, 0L)
             else list(wa = rep(NaN, ncol(comm)), tol = rep(NaN, ncol(comm)))
  site_table <- lapply(list(original = x, rescaled = out$x, meantol = out$meantol,
                            sitevar = out$sitevar), pad_sites, gradient = g)
  omitted <- NULL
  if (length(g$omitted)) {
    omitted <- structure(g$omitted, names = g$sites[g$omitted], class = "omit")
  }
  segment <- 1:20
  result <- list(
    call = NULL,
    scores = stats::setNames(site_table$rescaled, g$sites),
    length = max(out$x),
    original_length = max(x) - min(x),
    ticks = list2DF(list(original = segment_ends(min(x), max(x)), rescaled = out$ticks)),
    sites = structure(list2DF(site_table), row.names = g$sites),
    species = structure(list2DF(list(wa = species$wa, tol = species$tol)),
                        row.names = colnames(comm)),
    profile = list2DF(list(segment = segment, tol_sum = out$segtol[segment],
                           var_sum = out$segvar[segment], n = out$segn[segment],
                           meantol = out$segtol[segment] / out$segn[segment],
                           sitevar = out$segvar[segment] / out$segn[segment])),
    before = before,
    after = run$after,
    trace = run$trace,
    niter = niter,
    auto = auto,
    settled = NA,
    axis = NULL,
    na.action = omitted,
    dropped_species = attr(comm, "dropped_species"),
    warnings = character(0)
  )
  result$settled <- length_settled(result)
  result$warnings <- rescale_diagnostics(result)
  class(result) <- "sedge_rescale"
  result
}

# The cycles one at a time, each a call of its own, so that a long run can
# be interrupted and every cycle's length and unevenness are seen. A cycle
# depends on the site scores alone, so chained single cycles give the scores
# of one call bit for bit. The ticks do not chain: each call lays its grid
# of ticks over the scores it is given, not over the original ones, and
# returns no more than the grid's image. So the last step is the one call
# with all cycles, which gives the ticks and the final scores together.
# Without the trace only that call is made, and only the last cycle is
# recorded. Returns the last measurement (`out`; with no cycles, the shifted
# scores and the grid, nothing measured), its profile of the rescaled
# gradient (`after`; with no cycles, that of the shifted one) and the
# trace. The table is one that needs no scaling (see prepare_gradient()).
run_cycles <- function(comm, x, niter, trace) {
  if (niter == 0L) {
    # As the native routine does before its first cycle: shift, lay the grid.
    unmeasured <- rep(NA_real_, length(x))
    lo <- min(x)
    out <- list(x = x - lo, ticks = segment_ends(0, max(x) - lo), meantol = unmeasured,
                sitevar = unmeasured, segtol = rep(NA_real_, 20), segvar = rep(NA_real_, 20),
                segn = rep(NA_real_, 20))
    after <- profile_of(comm, x, 0L)
    return(list(out = out, after = after, trace = trace_table(integer(0), double(0), double(0))))
  }
  chain <- if (trace) chained_cycles(comm, x, niter - 1L) else list(length = double(0),
                                                                    unevenness = double(0))
  release_copies(comm)
  out <- native_hillstrtch(comm, x, niter)
  after <- hillstrtch_profile(out, rownames(comm))
  cycles <- if (trace) seq_len(niter) else niter
  list(out = out, after = after,
       trace = trace_table(cycles, c(chain$length, max(out$x)),
                           c(chain$unevenness, unevenness(after$sd))))
}

# The length and unevenness after each of `n` single cycles chained from x
# (NaN once the scores are no longer finite).
chained_cycles <- function(comm, x, n) {
  lengths <- cvs <- rep(NaN, n)
  current <- x
  for (cycle in seq_len(n)) {
    if (!all(is.finite(current))) break
    release_copies(comm)
    out <- native_hillstrtch(comm, current, 1L)
    lengths[cycle] <- max(out$x)
    cvs[cycle] <- unevenness(sqrt_or_nan(out$segvar[1:20] / out$segn[1:20]))
    current <- out$x
  }
  list(length = lengths, unevenness = cvs)
}

# niter = "auto": the number of cycles, of 1 to auto_cycles, after which the
# unevenness is least (the first such), from single cycles chained; the
# rescaling is then run with that many cycles as any other.
choose_cycles <- function(comm, x) {
  tried <- chained_cycles(comm, x, auto_cycles)
  finite <- which(is.finite(tried$unevenness))
  chosen <- if (length(finite)) finite[which.min(tried$unevenness[finite])] else 1L
  list(chosen = chosen, tried = trace_table(seq_len(auto_cycles), tried$length, tried$unevenness))
}

trace_table <- function(cycle, length, unevenness) {
  list2DF(list(cycle = cycle, length = length, unevenness = unevenness))
}

# The last measurement of a rescaling as a profile of the rescaled gradient:
# the smoothed sums over the smoothed counts, on 20 equal segments of it.
hillstrtch_profile <- function(out, sites) {
  n <- out$segn[1:20]
  sitevar <- out$segvar[1:20] / n
  new_profile(segment_ends(0, max(out$x)), out$segtol[1:20] / n, sitevar, sqrt_or_nan(sitevar),
              out$x, out$meantol, out$sitevar, sites)
}

# Whether the length settled: over the lengths after the last settle_cycles
# cycles it moved by at most settle_share of its final value. NA when fewer
# cycles were traced, or the length is not a number.
length_settled <- function(fit) {
  last <- utils::tail(fit$trace$length, settle_cycles)
  if (length(last) < settle_cycles || !all(is.finite(last))) return(NA)
  max(last) - min(last) <= settle_share * fit$length
}

# What print() warns about, in plain words, named by kind (the condition
# class is "sedge_" and the kind); empty when nothing is amiss.
rescale_diagnostics <- function(x) {
  said <- character(0)
  if (x$niter == 0L) return(said)
  if (!all(is.finite(x$scores[!is.na(x$sites$original)]))) {
    return(c(nonfinite = paste("the rescaling gave non-finite scores:", nonfinite_reason(x))))
  }
  before <- unevenness(x$before$sd)
  after <- unevenness(x$after$sd)
  # Beyond rounding: a rescaling that changes nothing is not more uneven.
  if (is.finite(before) && is.finite(after) && after > before * (1 + 1e-8)) {
    said <- c(said, uneven = uneven_advice(x, before, after))
  }
  if (isFALSE(x$settled)) {
    last <- utils::tail(x$trace$length, settle_cycles)
    said <- c(said, unsettled = sprintf(paste(
      "the length did not settle: %s after the last %d cycles, a spread of %.0f%% of the",
      "length (at most %.0f%% counts as settled); another niter gives another answer",
      "(see trace)"), paste(fmt(last, 3), collapse = ", "), settle_cycles,
      100 * (max(last) - min(last)) / x$length, 100 * settle_share))
  }
  gaps <- wide_gaps(x$scores, x$length)
  if (length(gaps)) said <- c(said, stats::setNames(gaps, rep("gap", length(gaps))))
  said
}

nonfinite_reason <- function(x) {
  original <- x$sites$original[!is.na(x$sites$original)]
  if (max(original) == min(original)) return("all site scores are equal, there is no gradient")
  if (!any(attr(x$before, "sites")$sitevar > 0, na.rm = TRUE)) {
    return(paste("within-site variance is 0 at every site (each site holds one species),",
                 "so there is nothing to even out"))
  }
  paste("the rescaling diverged, as it can on tables where most species occur at one or",
        "two sites")
}

# A result more uneven than the original: advice from the trace.
uneven_advice <- function(x, before, after) {
  said <- sprintf("the result is more uneven than the original (CV of within-site SD %s after, %s before)",
                  fmt(after, 2), fmt(before, 2))
  traced <- x$trace$unevenness
  if (nrow(x$trace) < x$niter) {
    return(paste0(said, ": rerun with trace = TRUE, or niter = \"auto\", to see whether fewer ",
                  "cycles do better"))
  }
  if (all(traced > before * (1 + 1e-8), na.rm = TRUE)) {
    rising <- length(traced) > 1L && all(diff(traced) > 0, na.rm = TRUE)
    return(sprintf(paste("rescaling does not even this gradient: after %s it is",
                         "more uneven than the original (CV %s after 1 cycle, %s before)%s;",
                         "fewer cycles will not help"),
                   if (length(traced) == 1L) "its one cycle" else "every cycle",
                   fmt(traced[[1L]], 2), fmt(before, 2),
                   if (rising) ", and the CV rises with every cycle" else ""))
  }
  best <- which.min(traced)
  sprintf("%s: after %s it was %s (CV %s); try niter = %d, or niter = \"auto\"", said,
          count_of(best, "cycle"),
          if (traced[[best]] < before) "less uneven than the original" else "least uneven",
          fmt(traced[[best]], 2), best)
}

# Gaps between neighbouring sites that hold more than gap_share of the length.
wide_gaps <- function(scores, length) {
  scores <- sort(scores[!is.na(scores)])
  if (length(scores) < 2L || !(length > 0)) return(character(0))
  gaps <- diff(scores)
  wide <- which(gaps > length * gap_share)
  vapply(wide, function(i) {
    sprintf("one gap, between sites %s and %s, holds %.0f%% of the length",
            names(scores)[i], names(scores)[i + 1L], 100 * gaps[i] / length)
  }, "")
}

# Each diagnostic as a warning of its own class ("sedge_uneven",
# "sedge_unsettled", "sedge_gap", "sedge_nonfinite"), all of class
# "sedge_rescale_warning".
signal_diagnostics <- function(fit, axis) {
  for (i in seq_along(fit$warnings)) {
    message <- fit$warnings[[i]]
    if (!is.null(axis)) message <- sprintf("axis %s: %s", axis, message)
    warning(structure(class = c(paste0("sedge_", names(fit$warnings)[[i]]),
                                "sedge_rescale_warning", "warning", "condition"),
                      list(message = message, call = NULL)))
  }
}

# "settled", "did not settle" or why it cannot be said, for the print.
settled_text <- function(x) {
  if (isTRUE(x$settled)) {
    sprintf("the length settled (within %.0f%% over the last %d cycles)", 100 * settle_share,
            settle_cycles)
  } else if (isFALSE(x$settled)) {
    sprintf("the length did not settle over the last %d cycles", settle_cycles)
  } else if (nrow(x$trace) < x$niter) {
    "whether the length settled is not known (trace = FALSE records the last cycle only)"
  } else {
    sprintf("whether the length settled is not known (it takes %d cycles)", settle_cycles)
  }
}

cycles_text <- function(x) {
  if (is.null(x$auto)) return(count_of(x$niter, "cycle"))
  sprintf("%s (niter = \"auto\": the least uneven of 1 to %d)", count_of(x$niter, "cycle"),
          nrow(x$auto$tried))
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
                fmt(x$original_length, 4), fmt(unevenness(x$before$sd), 3)))
  } else {
    cat(sprintf("%s rescaled in %s: %s\n", what, cycles_text(x), shape))
    cat(sprintf("  length %s within-site SD (original range %s); %s\n",
                fmt(x$length, 4), fmt(x$original_length, 4), settled_text(x)))
    cat(sprintf("  unevenness of within-site SD along the gradient (CV): %s before, %s after\n",
                fmt(unevenness(x$before$sd), 3), fmt(unevenness(x$after$sd), 3)))
  }
  if (length(x$na.action)) {
    cat(sprintf("  %s with NA scores left out: %s\n", count_of(length(x$na.action), "site"),
                name_list(names(x$na.action))))
  }
  if (length(x$dropped_species)) {
    cat(sprintf("  %d species with no occurrences dropped: %s\n",
                length(x$dropped_species), name_list(x$dropped_species)))
  }
  if (length(x$warnings)) cat(paste0("Warning: ", x$warnings, "\n"), sep = "")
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
    cycles = if (object$niter > 0L) cycles_text(object),
    settled = if (object$niter > 0L) settled_text(object),
    length = object$length,
    original_length = object$original_length,
    scores = summary(object$scores),
    ticks = object$ticks,
    segments = list2DF(list(segment = 1:20, before = relative(object$before$sd),
                            after = relative(object$after$sd))),
    mean_sd = c(before = mean(object$before$sd, na.rm = TRUE),
                after = mean(object$after$sd, na.rm = TRUE)),
    unevenness = c(before = unevenness(object$before$sd),
                   after = unevenness(object$after$sd)),
    trace = object$trace,
    warnings = object$warnings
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
    cat(sprintf("%s rescaled in %s: length %s within-site SD (original range %s);\n%s\n\n", what,
                x$cycles, fmt(x$length, 4), fmt(x$original_length, 4), x$settled))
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
  values <- c(if (what == "length") NA_real_ else unevenness(x$before$sd), x$trace[[what]])
  draw_panel(cycles, values,
             list(type = "b", pch = 19, col = col[[1]], lty = lty[[1]],
                  ylim = range(0, values, finite = TRUE), main = main,
                  xlab = "Cycle", ylab = ylab),
             c(labels, list(...)))
}
