#' Several rescaled axes
#'
#' [rescale_gradient()] with several `choices` rescales each axis on its own
#' and returns them together: a list of `"sedge_rescale"` objects named by
#' axis, of class `"sedge_rescale_axes"`. It prints a table of the axes
#' (their lengths, whether each length settled, their original ranges and
#' unevenness), and gives the rescaled axes side by side to `scores()`, so
#' that `vegan::ordiplot()` and `vegan::envfit()` read them as an
#' ordination.
#'
#' Nothing is detrended: each axis is rescaled on its own, as if it were
#' the only one, and no axis is made free of the arch or trend of another
#' as in detrended correspondence analysis. The rescaled axes are as
#' correlated as the axes given.
#'
#' @param x,object A `"sedge_rescale_axes"` object.
#' @param display `"sites"` (the default), `"species"`, or both (`"both"`,
#'   `"all"` or the two names), which give a list of two matrices.
#' @param choices The axes to give or draw, by number or name; asking for
#'   an axis the object does not have is an error that names the axes it
#'   has.
#' @param centre If `TRUE`, each axis is shifted so that the mean of its
#'   site scores is 0, for `vegan::envfit()` arrows drawn from the origin
#'   (see [scores.sedge_rescale()]).
#' @param main,xlab,ylab Title and axis labels of the plot, replacing the
#'   defaults.
#' @param col Colours of the sites and the species in the plot.
#' @param ... Ignored by `print()`, `summary()` and `scores()`; further
#'   graphical parameters for `plot()`.
#' @return `print()` and `plot()` return `x` invisibly. `summary()` gives a
#'   data frame with a row per axis: its original range, its rescaled
#'   length, whether the length settled (`NA` when that cannot be told; see
#'   [rescale_gradient()]), the cycles run, the unevenness (CV of the
#'   within-site SD) before and after and the number of warnings. `scores()`
#'   gives a matrix with a column per axis.
#' @seealso [rescale_gradient()], [scores.sedge_rescale()].
#' @examples
#' if (requireNamespace("vegan", quietly = TRUE)) {
#'   data(dune, package = "vegan")
#'   axes <- rescale_gradient(dune, vegan::cca(dune), choices = 1:3)
#'   print(axes)
#'   print(summary(axes))
#'   plot(axes)
#'   vegan::ordiplot(axes, type = "text")
#' }
#' @name sedge_rescale_axes
NULL

#' @rdname sedge_rescale_axes
#' @export
print.sedge_rescale_axes <- function(x, ...) {
  call <- attr(x, "call")
  if (!is.null(call)) cat("Call: ", paste(deparse(call), collapse = "\n"), "\n\n", sep = "")
  table <- summary.sedge_rescale_axes(x)
  cycles <- unique(table$niter)
  cat(sprintf("%d axes, each rescaled on its own (nothing is detrended)%s: %s\n\n", length(x),
              if (length(cycles) == 1L) paste(",", cycles_text(x[[1L]]), "each") else "",
              count_of(length(x[[1L]]$scores), "site")))
  settled <- ifelse(is.na(table$settled), "unknown", ifelse(table$settled, "yes", "no"))
  shown <- rbind(`Axis lengths` = fmt(table$length, 4),
                 `Length settled` = settled,
                 `Original ranges` = fmt(table$original_length, 4),
                 `Unevenness before` = fmt(table$unevenness_before, 3),
                 `Unevenness after` = fmt(table$unevenness_after, 3),
                 Cycles = if (length(cycles) > 1L) table$niter)
  colnames(shown) <- names(x)
  print(shown, quote = FALSE, right = TRUE)
  for (axis in names(x)) {
    said <- x[[axis]]$warnings
    if (length(said)) cat(paste0("Warning (", axis, "): ", said, "\n"), sep = "")
  }
  invisible(x)
}

#' @rdname sedge_rescale_axes
#' @export
summary.sedge_rescale_axes <- function(object, ...) {
  list2DF(list(axis = names(object),
               original_length = vapply(object, `[[`, 0, "original_length"),
               length = vapply(object, `[[`, 0, "length"),
               settled = vapply(object, `[[`, NA, "settled"),
               niter = vapply(object, `[[`, 0L, "niter"),
               unevenness_before = vapply(object, function(a) unevenness(a$before$sd), 0),
               unevenness_after = vapply(object, function(a) unevenness(a$after$sd), 0),
               warnings = vapply(object, function(a) length(a$warnings), 0L)))
}

#' @rdname sedge_rescale_axes
#' @exportS3Method vegan::scores
scores.sedge_rescale_axes <- function(x, display = "sites", choices = seq_along(x),
                                      centre = FALSE, ...) {
  display <- score_displays(display)
  choices <- check_choices(choices, length(x), names(x))
  side_by_side <- function(part) {
    columns <- lapply(x[choices], scores.sedge_rescale, display = part, centre = centre)
    out <- do.call(cbind, columns)
    colnames(out) <- names(x)[choices]
    out
  }
  out <- lapply(stats::setNames(display, display), side_by_side)
  if (length(out) == 1L) out[[1L]] else out
}

#' @rdname sedge_rescale_axes
#' @export
plot.sedge_rescale_axes <- function(x, choices = 1:2, main = NULL, xlab = NULL, ylab = NULL,
                                    col = c("black", "grey45"), centre = FALSE, ...) {
  choices <- check_choices(choices, length(x), names(x))
  if (length(choices) != 2L) stop_arg("choices", "must name two axes to plot against each other")
  col <- rep_len(col, 2L)
  both <- scores.sedge_rescale_axes(x, display = c("sites", "species"), choices = choices,
                                    centre = centre)
  sites <- both$sites
  species <- both$species
  draw_panel(sites[, 1L], sites[, 2L],
             list(pch = 19, cex = 0.7, col = col[[1]], asp = 1, main = "Rescaled axes",
                  xlab = sprintf("%s (SD units)", colnames(sites)[1L]),
                  ylab = sprintf("%s (SD units)", colnames(sites)[2L]),
                  xlim = range(sites[, 1L], species[, 1L], finite = TRUE),
                  ylim = range(sites[, 2L], species[, 2L], finite = TRUE)),
             list(main = main, xlab = xlab, ylab = ylab, ...))
  graphics::points(species[, 1L], species[, 2L], pch = 3, cex = 0.7, col = col[[2]])
  place_legend(c(sites[, 1L], species[, 1L]), c(sites[, 2L], species[, 2L]),
               legend = c("sites", "species"), pch = c(19, 3), col = col, bty = "n")
  invisible(x)
}
