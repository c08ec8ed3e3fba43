# Argument checks. The native routines validate nothing, so every check
# happens here, before any native call, and names the argument at fault.

stop_arg <- function(arg, ...) {
  stop(sprintf("`%s` %s", arg, paste0(...)), call. = FALSE)
}

# A community table as a double matrix with site and species names, with
# species that never occur dropped (they carry no information and would turn
# every weighted average into NaN). The dropped names are kept in an
# attribute so callers can report them.
as_community <- function(comm, arg = "comm") {
  if (is.data.frame(comm)) {
    numeric_cols <- vapply(comm, function(col) is.numeric(col) || is.logical(col), logical(1))
    if (!all(numeric_cols)) {
      stop_arg(arg, "must hold only numeric columns; not numeric: ",
               paste(names(comm)[!numeric_cols], collapse = ", "))
    }
  } else if (!is.matrix(comm) || !(is.numeric(comm) || is.logical(comm))) {
    stop_arg(arg, "must be a numeric matrix or data frame (sites in rows, species in columns)")
  }
  if (nrow(comm) == 0L || ncol(comm) == 0L) {
    stop_arg(arg, "is empty: it needs at least one site (row) and one species (column)")
  }
  # Checked before the table is copied: the native routines index cells
  # with 32-bit integers.
  if (as.numeric(nrow(comm)) * ncol(comm) > .Machine$integer.max) {
    stop_arg(arg, "has more than 2^31 - 1 cells, more than the native routines can index")
  }
  comm <- as.matrix(comm)
  if (anyNA(comm) || any(!is.finite(comm))) {
    stop_arg(arg, "must not contain NA, NaN or infinite values")
  }
  if (any(comm < 0)) {
    stop_arg(arg, "must not contain negative abundances")
  }
  storage.mode(comm) <- "double"
  rownames(comm) <- rownames(comm) %||% as.character(seq_len(nrow(comm)))
  colnames(comm) <- colnames(comm) %||% paste0("sp", seq_len(ncol(comm)))

  empty_sites <- rowSums(comm) == 0
  if (any(empty_sites)) {
    stop_arg(arg, "has sites with no species: ", name_list(rownames(comm)[empty_sites]))
  }
  absent <- colSums(comm) == 0
  kept <- comm[, !absent, drop = FALSE]
  attr(kept, "dropped_species") <- colnames(comm)[absent]
  kept
}

name_list <- function(names, max = 10L) {
  shown <- utils::head(names, max)
  more <- length(names) - length(shown)
  paste0(paste(shown, collapse = ", "), if (more > 0L) sprintf(" and %d more", more))
}

# Finite numbers, one per site.
check_scores <- function(x, nsite, arg = "x") {
  if (!is.numeric(x) || (is.matrix(x) && ncol(x) != 1L)) {
    stop_arg(arg, "must be a numeric vector of site scores")
  }
  if (length(x) != nsite) {
    stop_arg(arg, sprintf("has %d scores but `comm` has %d sites (rows)", length(x), nsite))
  }
  check_finite(x, arg)
  as.double(x)
}

# The table and the site scores of one gradient, checked together; site
# names come from the table's row names, else from the names of `x`.
prepare_gradient <- function(comm, x) {
  has_site_names <- !is.null(rownames(comm))
  comm <- as_community(comm)
  score_names <- names(x)
  x <- check_scores(x, nrow(comm))
  if (!has_site_names && !is.null(score_names)) rownames(comm) <- score_names
  names(x) <- rownames(comm)
  list(comm = comm, x = x)
}

check_finite <- function(x, arg) {
  if (anyNA(x) || any(!is.finite(x))) stop_arg(arg, "must not contain NA, NaN or infinite values")
}

check_niter <- function(niter, arg = "niter") {
  if (!is.numeric(niter) || length(niter) != 1L || is.na(niter) ||
      niter != round(niter) || niter < 0 || niter > .Machine$integer.max) {
    stop_arg(arg, "must be a single whole number of 0 or more")
  }
  as.integer(niter)
}

check_models <- function(model, arg = "model") {
  if (!is.numeric(model) || length(model) == 0L || anyNA(model) ||
      any(model != round(model)) || any(model < 1 | model > 5)) {
    stop_arg(arg, "must be whole numbers from 1 to 5")
  }
  as.integer(model)
}

check_par <- function(par, arg = "par") {
  if (!is.numeric(par) || length(par) != 4L || anyNA(par) || any(!is.finite(par))) {
    stop_arg(arg, "must be four finite numbers (a, b, c, d)")
  }
  as.double(par)
}

`%||%` <- function(a, b) if (is.null(a)) b else a
