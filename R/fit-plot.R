# The pictures of "sedge_responses": the fitted curves of each species over
# its data, and the stability of the choice of model over the resamples.

# One colour per model number, the same in every panel and picture, chosen
# so that every two are at least 48 apart in CIELAB (the flat model grey).
model_colours <- c("grey45", "#E31A1C", "#009E73", "#6A3D9A", "#E6AB02", "black", "#E7298A")

#' @rdname sedge_responses
#' @param what `"curves"`: one panel per species with its data and fitted
#'   curves; `"stability"`: the share of resamples choosing each model,
#'   species by species (after a bootstrap).
#' @param models The models whose curves `plot()` draws: `NULL` for each
#'   species' chosen model, `"all"` for every fitted model, or model numbers
#'   (`model` may be used instead; neither reaches the graphics functions).
#' @param optimum,limits Whether to mark the optimum (a solid vertical
#'   line; for a plateau its two ends, for a bimodal curve both peaks) and
#'   the niche limits (central dashed, outer dotted) of the chosen model (of
#'   the one model drawn, when `models` names one).
#' @param legend Whether to draw a legend of the models (each named by
#'   number and name, I to VII; with several models drawn, each with its
#'   criterion less the chosen model's).
#' @param main,xlab,ylab Panel titles (the species names by default) and
#'   axis labels (the x label by default the name of the positions: an
#'   ordination's axis, or the expression given as `x`).
#' @param col,pch Colour and symbol of the data points (the colours of the
#'   stability bars, one per model, for `what = "stability"`).
#' @param curve_col,lwd,lty Colours (one per model number), width and line
#'   type of the curves; the chosen model is drawn twice as wide, and fits at
#'   the limit of their parameters dashed.
#' @param points How `plot()` draws the data: `"points"` as they are,
#'   `"jitter"` moved up or down at random by up to a fiftieth of M (so that
#'   presences and absences do not hide each other), or `"rug"`, ticks along
#'   the top of the panel at the sites of presence and along the bottom at
#'   those of absence.
#' @export
plot.sedge_responses <- function(x, species = NULL, what = c("curves", "stability"),
                                 models = NULL, optimum = FALSE, limits = FALSE, legend = TRUE,
                                 main = NULL, xlab = NULL, ylab = NULL, col = NULL, pch = 1,
                                 curve_col = model_colours, lwd = 1.5, lty = 1, model = NULL,
                                 points = c("points", "jitter", "rug"), ...) {
  what <- match_choice(what)
  points <- match_choice(points)
  for (flag in c("optimum", "limits", "legend")) check_flag(get(flag), flag)
  if (what == "stability") {
    plot_stability(x, species, main = main, xlab = xlab, ylab = ylab, col = col,
                   legend = legend, ...)
    return(invisible(x))
  }
  if (!is.null(model)) {
    if (!is.null(models)) stop_arg("model", "and `models` may not both be given")
    models <- model
  }
  rows <- species_rows(x, species %||% commonest(x, 6L))
  if (!length(rows)) stop_arg("species", "selects no species: name or number at least one to draw")
  y <- fit_table(x, "plot()")
  drawn <- if (is.null(models)) NULL else if (identical(models, "all")) x$models else {
    vapply(models, function(m) x$models[model_columns(x, m)[1]], 1L)
  }
  curve_col <- rep_len(curve_col, max(x$models))
  old <- graphics::par(mfrow = if (length(rows) == 2L) c(1L, 2L) else grDevices::n2mfrow(length(rows)))
  on.exit(graphics::par(old))
  along <- seq(min(x$x), max(x$x), length.out = 401)
  names <- names(x$chosen)
  for (i in seq_along(rows)) {
    j <- rows[i]
    chosen <- x$chosen[[j]]
    these <- drawn %||% chosen
    curves <- vapply(these, function(m) {
      curve_values(x, j, m, response_curve, along, NULL)[, 1]
    }, numeric(length(along)))
    title <- panel_value(main, i) %||%
      sprintf("%s (model %d, %s)", names[j], chosen, model_names[chosen])
    shown <- data_points(y[, j], x$M[[j]], points)
    draw_panel(x$x, shown$y,
               defaults = list(main = title, xlab = panel_value(xlab, i) %||% x$gradient_name %||%
                                 "Gradient position",
                               ylab = panel_value(ylab, i) %||% "Response",
                               col = col %||% "grey30", pch = pch,
                               ylim = range(0, y[, j], curves), type = shown$type),
               user = list(...))
    if (points == "rug") draw_rug(x$x, y[, j], col %||% "grey30")
    style <- curve_styles(x, j, these, lwd, lty)
    graphics::matlines(along, curves, col = curve_col[these], lwd = style$lwd, lty = style$lty)
    marked <- if (length(these) == 1L) these else chosen
    if (optimum || limits) mark_features(x, j, marked, curve_col[[marked]], optimum, limits)
    if (legend) {
      place_legend(c(x$x, rep(along, length(these))), c(shown$y, curves), legend = style$label,
                   col = curve_col[these], lwd = style$lwd, lty = style$lty, bty = "n",
                   cex = 0.8)
    }
  }
  invisible(x)
}

# The `n` species at the most sites (of equal ones, the first in the table).
commonest <- function(x, n) {
  utils::head(order(-x$occurrences, seq_along(x$occurrences)), n)
}

# The data as drawn: points as they are, jittered up and down (by a
# fiftieth of M, presences and absences lying on two lines otherwise), or
# none, for a rug along the top and bottom (see draw_rug()).
data_points <- function(y, M, points) {
  switch(points,
    points = list(y = y, type = "p"),
    jitter = list(y = y + stats::runif(length(y), -M / 50, M / 50), type = "p"),
    rug = list(y = y, type = "n"))
}

# Presences as ticks along the top of the panel, absences along the bottom.
draw_rug <- function(x, y, col) {
  graphics::rug(x[y > 0], side = 3, col = col)
  graphics::rug(x[y == 0], side = 1, col = col)
}

# How the curves of `models` of species row j are drawn and named: the
# chosen model twice as wide, fits at the limit of their parameters dashed;
# with several models, each named with its criterion less the chosen one's.
curve_styles <- function(x, j, models, lwd, lty) {
  chosen <- models == x$chosen[[j]]
  columns <- match(models, x$models)
  limit <- x$at_limit[j, columns]
  label <- paste0("model ", model_labels(models), ifelse(chosen, " chosen", ""),
                  ifelse(limit, ", at limit", ""))
  if (length(models) > 1L) {
    ic <- x[[x$criterion]][j, ]
    delta <- ic[columns] - ic[[match(x$chosen[[j]], x$models)]]
    label <- paste0(label, ifelse(chosen, "", sprintf(", %+.1f %s", delta, x$criterion)))
  }
  list(lwd = ifelse(chosen, 2 * lwd, lwd), lty = ifelse(limit, 2, lty), label = label)
}

# Vertical lines at the optimum (both ends of a plateau, both peaks of a
# bimodal curve) and the niche limits of model `model` of species row j.
mark_features <- function(x, j, model, colour, optimum, limits) {
  f <- response_table(x, model)[j, ]
  if (optimum) {
    ends <- unique(c(f$optimum_from, f$optimum_to, f$optimum2))
    graphics::abline(v = ends[!is.na(ends)], col = colour, lwd = 1)
  }
  if (limits) {
    central <- c(f$lower1, f$upper1)
    outer <- c(f$lower2, f$upper2)
    graphics::abline(v = central[!is.na(central)], col = colour, lty = 2)
    graphics::abline(v = outer[!is.na(outer)], col = colour, lty = 3)
  }
}

# Stacked bars of the share of resamples choosing each model, one bar per
# species, the chosen model marked with a point.
plot_stability <- function(x, species, main, xlab, ylab, col, legend, ...) {
  if (is.null(x$bootstrap)) {
    stop_arg("what", "is \"stability\", which needs a fit with `bootstrap` above 0")
  }
  rows <- rev(species_rows(x, species))
  shares <- t(x$bootstrap[rows, , drop = FALSE])
  colours <- rep_len(col %||% model_colours[x$models], length(x$models))
  nboot <- dim(x$resamples$loglik)[3]
  names <- colnames(shares)
  old <- graphics::par(mar = c(4.5, 1 + max(graphics::strwidth(names, "inches")) /
                                 graphics::par("csi") * min(1, 30 / length(rows)), 5, 1))
  on.exit(graphics::par(old))
  defaults <- list(xlab = xlab %||% "Share of resamples", ylab = ylab %||% "", horiz = TRUE,
                   las = 1, col = colours, border = NA, xlim = c(0, 1),
                   cex.names = min(1, 30 / length(rows)), space = 0.2)
  centres <- do.call(graphics::barplot, c(list(height = shares),
                                          utils::modifyList(defaults, list(...))))
  graphics::title(main = main %||% sprintf("Choice of model over %d resamples", nboot), line = 3)
  # The chosen model's segment: midway between its cumulative bounds.
  k <- match(x$chosen[rows], x$models)
  upto <- apply(shares, 2, cumsum)
  upto <- matrix(upto, nrow(shares))
  middle <- upto[cbind(k, seq_along(rows))] - shares[cbind(k, seq_along(rows))] / 2
  graphics::points(middle, centres, pch = 21, bg = "white", cex = min(1, 30 / length(rows)))
  graphics::abline(v = 0.5, lty = 3, col = "grey40")
  if (legend) {
    graphics::legend("top", legend = c(paste("model", model_labels(x$models)), "chosen"),
                     fill = c(colours, NA), border = NA, pch = c(rep(NA, length(x$models)), 21),
                     pt.bg = "white", horiz = TRUE, bty = "n", cex = 0.8, inset = c(0, -0.09),
                     xpd = TRUE)
  }
}
