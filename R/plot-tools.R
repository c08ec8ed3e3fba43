# Helpers shared by the plot methods: panels whose defaults the caller's
# arguments override, and legends placed where they hide the fewest points.

# Draws one panel: `defaults` are the method's choices, `user` the caller's
# (main, xlab, ylab and whatever came through `...`), which win.
draw_panel <- function(x, y, defaults, user) {
  args <- utils::modifyList(defaults, user[!vapply(user, is.null, NA)])
  do.call(graphics::plot, c(list(x, y), args))
}

# The i-th of a label given once or once per panel.
panel_value <- function(value, i) {
  if (is.null(value)) NULL else value[[(i - 1L) %% length(value) + 1L]]
}

# The corner (or edge middle) whose legend box covers the fewest of the
# points (xs, ys); lines are passed as their points densified along the
# segments so that a legend does not sit across a line either.
free_corner <- function(xs, ys, ...) {
  keep <- is.finite(xs) & is.finite(ys)
  xs <- xs[keep]
  ys <- ys[keep]
  places <- c("topleft", "topright", "bottomright", "bottomleft", "top", "bottom")
  covered <- vapply(places, function(place) {
    box <- graphics::legend(place, plot = FALSE, ...)$rect
    sum(xs >= box$left & xs <= box$left + box$w & ys <= box$top & ys >= box$top - box$h)
  }, numeric(1))
  places[[which.min(covered)]]
}

# Points along a polyline, 20 per segment, for free_corner().
along <- function(x, y) {
  keep <- is.finite(x) & is.finite(y)
  x <- x[keep]
  y <- y[keep]
  if (length(x) < 2L) return(list(x = x, y = y))
  t <- seq(0, 1, length.out = 20)
  i <- rep(seq_len(length(x) - 1L), each = 20)
  f <- rep(t, length(x) - 1L)
  list(x = x[i] + f * (x[i + 1L] - x[i]), y = y[i] + f * (y[i + 1L] - y[i]))
}

place_legend <- function(xs, ys, ...) {
  graphics::legend(free_corner(xs, ys, ...), ...)
}

# Panels side by side, or two by two beyond two; the old layout is returned
# for on.exit().
panel_layout <- function(n) {
  if (n <= 1L) return(NULL)
  graphics::par(mfrow = if (n == 2L) c(1L, 2L) else c(2L, 2L))
}
