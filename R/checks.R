# Argument checks. The native routines validate nothing, so every check
# happens here, before any native call, and names the argument at fault.
# Counts are taken from the vectors themselves, never from methods such as
# nrow() or length() that a class may redefine.

stop_arg <- function(arg, ...) {
  stop(sprintf("`%s` %s", arg, paste0(...)), call. = FALSE)
}

# A single TRUE or FALSE.
check_flag <- function(value, arg) {
  if (!is.logical(value) || length(value) != 1L || is.na(value)) {
    stop_arg(arg, "must be TRUE or FALSE")
  }
  value
}

# The positions asked of predict(): `newdata`, the name lm() and glm()
# users type, or its alias `newx` (NULL where neither is given), as a
# numeric vector with the names it had (a one-column data frame or matrix
# gives its column, named by its row names where it has them).
new_positions <- function(newdata, newx) {
  arg <- "newdata"
  if (!is.null(newx)) {
    if (!is.null(newdata)) stop_arg("newx", "is another name for `newdata`: give only one of them")
    newdata <- newx
    arg <- "newx"
  }
  if (is.null(newdata)) return(NULL)
  if (is.data.frame(newdata) || is.matrix(newdata)) {
    if (NCOL(newdata) != 1L) stop_arg(arg, "must be one column of positions, not ", NCOL(newdata))
    named <- !is.data.frame(newdata) || .row_names_info(newdata) > 0L
    rows <- if (named) rownames(newdata)
    newdata <- if (is.data.frame(newdata)) newdata[[1L]] else newdata[, 1L, drop = TRUE]
    names(newdata) <- rows
  }
  if (!is.numeric(newdata) || length(newdata) == 0L || !is.null(dim(newdata))) {
    stop_arg(arg, "must be numeric positions (a vector, or a one-column data frame)")
  }
  list(values = newdata, arg = arg)
}

# Arguments that fell into a method's `...` though it takes none there: an
# error naming them, not silently ignored.
no_other_arguments <- function(...) {
  if (...length()) {
    given <- names(list(...)) %||% character(...length())
    given[given == ""] <- "an unnamed one"
    stop_arg("...", "must be empty; not an argument of this method: ", name_list(given))
  }
}

# match.arg(), with an error that names the argument: the choices are the
# argument's default in the calling function unless given.
match_choice <- function(arg, choices, several.ok = FALSE) {
  name <- as.character(substitute(arg))
  if (missing(choices)) {
    choices <- eval(formals(sys.function(sys.parent()))[[name]], parent.frame())
  }
  if (!several.ok && identical(arg, choices)) return(choices[[1L]])
  picked <- NA
  if (is.character(arg) && length(arg) && (several.ok || length(arg) == 1L)) {
    picked <- pmatch(arg, choices, duplicates.ok = TRUE)
  }
  if (anyNA(picked)) {
    stop_arg(name, "must be ", if (several.ok) "one or more of " else "one of ",
             paste0("\"", choices, "\"", collapse = ", "))
  }
  choices[picked]
}

# A community table as a plain double matrix with site and species names,
# with species that never occur dropped (they carry no information and
# would turn every weighted average into NaN); the dropped names are kept in
# the attribute "dropped_species". A double matrix that already has its
# names is returned as it is.
#
# Attributes are set only where the table has one reference (the list that
# brought it is emptied first): on a shared table R would set them on a
# wrapper, and .C would then copy the table twice.
as_community <- function(comm, arg = "comm") {
  table <- read_community(comm, arg)
  values <- table$values
  table$values <- NULL
  names <- list(table$sites %||% as.character(seq_len(nrow(values))), table$species)
  finish_community(values, names, arg = arg)$values
}

# The table and the site scores of one gradient, checked together. Named
# scores are matched to the sites by name; without site names in the table
# the names of `x` name the sites. Sites whose score is NA are left to
# `na.action`: omitted (`na.omit`, `na.exclude`) or refused (`na.fail`).
# Returns the table of the kept sites (species absent from all of them
# dropped), their scores named by site, the positions of the omitted sites
# in the table's order, the names of all sites, and the power of two by
# which the native adapters divide the table (see table_scale()), and the
# species totals (in any order of summation). Sites
# without species are refused unless `empty_sites` allows them (along a
# gradient of responses they are plain absences).
prepare_gradient <- function(comm, x, na.action = stats::na.omit, empty_sites = FALSE,
                             totals_apart = c("warning", "error", "per_species"),
                             name_table = TRUE) {
  totals_apart <- match.arg(totals_apart)
  omit_missing <- na_omits(na.action)
  table <- read_community(comm, "comm")
  values <- table$values
  table$values <- NULL
  nsite <- nrow(values)
  scores <- check_scores(x, nsite)
  x <- scores$values
  sites <- table$sites
  if (!is.null(scores$names)) {
    check_names(scores$names, "x", "names")
    if (is.null(sites)) {
      sites <- scores$names
    } else if (!identical(scores$names, sites)) {
      x <- x[match_sites(scores$names, sites)]
    }
  }
  if (is.null(sites)) sites <- as.character(seq_len(nsite))
  names(x) <- sites

  omitted <- which(is.na(x))
  kept <- NULL
  if (length(omitted)) {
    if (!omit_missing) {
      stop_arg("x", "has missing scores (NA) at sites ", name_list(sites[omitted]),
               "; `na.action = na.omit` leaves those sites out")
    }
    if (length(omitted) == nsite) stop_arg("x", "has no scores that are not NA")
    kept <- -omitted
    x <- x[kept]
  }
  checked <- finish_community(values, list(sites, table$species), kept, "comm", empty_sites,
                              name_table)
  totals <- checked$total_range
  scale <- if (totals[2L] < Inf) table_scale(totals[2L]) else table_scale(max(checked$values), 32L)
  # Totals this far apart lose precision in whatever mixes them. Weighted
  # averages of species are scaled species by species where they need it
  # (`totals_apart = "per_species"`, see native_species_scores()); per-site
  # statistics mix species and cannot be, so they refuse such tables
  # ("error"); the response fits warn.
  if (totals_apart != "per_species" && totals[1L] < Inf &&
      exponent_of(totals[1L]) - scale < -480L) {
    if (totals_apart == "error") {
      stop_arg("comm", "has site or species totals more than 2^480 (about 1e144) times smaller ",
               "than its largest: within-site statistics mixing them cannot be represented in ",
               "double precision; drop or rescale those species or sites")
    }
    warning("`comm` has site or species totals more than 2^480 (about 1e144) times smaller ",
            "than its largest: weighted averages at those sites and of those species lose ",
            "precision", call. = FALSE)
  }
  list(comm = checked$values, x = x, omitted = omitted, sites = sites, scale = scale,
       species_totals = checked$species_totals, names = checked$names)
}

# Whether sites with NA scores are omitted (TRUE) or refused (FALSE).
na_omits <- function(na.action, arg = "na.action") {
  if (identical(na.action, stats::na.omit)) return(TRUE)
  for (name in c("na.omit", "na.exclude", "na.fail")) {
    if (identical(na.action, name) || identical(na.action, getExportedValue("stats", name))) {
      return(name != "na.fail")
    }
  }
  stop_arg(arg, "must be na.omit, na.exclude or na.fail (the function or its name)")
}

# The values of a table as a plain double matrix without attributes it does
# not need, and its site (NULL when it has none) and species names.
read_community <- function(comm, arg) {
  table <- if (is.data.frame(comm)) data_frame_values(comm, arg) else matrix_values(comm, arg)
  # min() reads the table once and is NA for NA or NaN, -Inf for -Inf, and
  # below 0 for any negative abundance; +Inf shows in the site totals.
  low <- min(table$values)
  if (is.na(low) || low == -Inf) stop_arg(arg, "must not contain NA, NaN or infinite values")
  if (low < 0) stop_arg(arg, "must not contain negative abundances")
  if (!is.null(table$sites)) check_names(table$sites, arg, "site names (row names)")
  # A table without species names names them after their columns.
  if (is.null(table$species)) {
    table$species <- paste0("sp", seq_len(ncol(table$values)))
  } else {
    check_names(table$species, arg, "species names (column names)")
  }
  table
}

matrix_values <- function(comm, arg) {
  # A table of the Matrix package (sparse or not) is read as the ordinary
  # matrix it stands for: one conversion, once its size is known to fit.
  if (isS4(comm) && inherits(comm, "Matrix")) {
    dims <- dim(comm)
    check_cells(dims[1L], dims[2L], arg)
    comm <- as.matrix(comm)
  }
  dims <- attr(comm, "dim", exact = TRUE)
  if (length(dims) != 2L || !typeof(comm) %in% c("double", "integer", "logical") ||
      is.factor(comm)) {
    stop_arg(arg, "must be a numeric matrix or data frame (sites in rows, species in columns)")
  }
  check_cells(dims[1L], dims[2L], arg, double_matrix = is.double(comm))
  names <- attr(comm, "dimnames", exact = TRUE)
  values <- unclass(comm)
  # Converted in one step: storage.mode() would copy the caller's table
  # before converting it.
  if (!is.double(values)) {
    values <- as.double(values)
    dim(values) <- dims
  }
  list(values = values, sites = names[[1L]], species = names[[2L]])
}

# Data frame columns, matrix columns included, read from the columns
# themselves: their classes are stripped and their lengths are their own.
data_frame_values <- function(comm, arg) {
  columns <- unclass(comm)
  nsite <- .row_names_info(comm, 2L)
  sites <- if (.row_names_info(comm) > 0L) as.character(attr(comm, "row.names")) else NULL
  species <- names(columns) %||% character(length(columns))
  # A list column (a tibble's, or one kept whole by I()) holds one object
  # per site, not abundances, even where each is a number.
  listed <- vapply(columns, is.list, NA)
  if (any(listed)) {
    stop_arg(arg, "has list columns, which hold objects, not abundances: ",
             name_list(species[listed]))
  }
  # Plain numeric columns of one length, as most tables have, are joined in
  # one step. (No closure is made on this path: it would keep this frame,
  # and with it a second reference to the table, alive, and .C would copy
  # the table twice.)
  if (!any(vapply(columns, is.object, NA)) && all(lengths(columns) == nsite)) {
    check_cells(nsite, length(columns), arg)
    values <- unlist(columns, use.names = FALSE)
    if (typeof(values) %in% c("double", "integer", "logical") &&
        length(values) == nsite * length(columns)) {
      if (!is.double(values)) storage.mode(values) <- "double"
      dim(values) <- c(nsite, length(columns))
      return(list(values = values, sites = sites, species = species))
    }
  }
  columns <- lapply(columns, function(column) {
    if (is.object(column) && !is.factor(column) &&
        (is.numeric(column) || is.logical(column))) unclass(column) else column
  })
  numeric <- vapply(columns, function(column) {
    typeof(column) %in% c("double", "integer", "logical") && !is.object(column) &&
      length(dim(column)) <= 2L
  }, logical(1))
  if (!all(numeric)) {
    stop_arg(arg, "must hold only numeric columns; not numeric: ",
             name_list(species[!numeric]))
  }
  widths <- vapply(columns, function(column) if (is.matrix(column)) ncol(column) else 1L, 1L)
  heights <- vapply(columns, function(column) {
    if (is.matrix(column)) nrow(column) else length(column)
  }, 1)
  if (length(columns)) nsite <- heights[[1L]]
  if (any(heights != nsite)) stop_arg(arg, "has columns of different lengths")
  check_cells(nsite, sum(widths), arg)
  if (any(widths != 1L)) columns <- split_matrix_columns(columns)
  values <- vapply(columns, as.double, double(nsite), USE.NAMES = FALSE)
  dim(values) <- c(nsite, length(columns))
  if (!is.null(sites) && length(sites) != nsite) {
    stop_arg(arg, "has ", length(sites), " row names for ", nsite, " rows")
  }
  list(values = values, sites = sites, species = names(columns) %||% character(length(columns)))
}

# Matrix columns of a data frame as columns of their own, named as
# as.matrix() names them ("m.1", or "m.a" for a column "a" of "m").
split_matrix_columns <- function(columns) {
  pieces <- lapply(names(columns), function(name) {
    column <- columns[[name]]
    if (!is.matrix(column)) return(stats::setNames(list(column), name))
    inner <- colnames(column) %||% as.character(seq_len(ncol(column)))
    stats::setNames(lapply(seq_len(ncol(column)), function(k) column[, k]),
                    paste(name, inner, sep = "."))
  })
  unlist(pieces, recursive = FALSE)
}

# Before anything is copied: the native routines index cells with 32-bit
# integers, and the memory for the table's copies must be free.
check_cells <- function(nsite, nsp, arg, double_matrix = FALSE) {
  if (nsite == 0 || nsp == 0) {
    stop_arg(arg, "is empty: it needs at least one site (row) and one species (column)")
  }
  if (as.double(nsite) * nsp > .Machine$integer.max) {
    stop_arg(arg, "has more than 2^31 - 1 cells, more than the native routines can index")
  }
  check_memory(community_bytes(nsite, nsp, double_matrix), arg,
               sprintf("has %.0f cells, whose copies for the native routines", as.double(nsite) * nsp))
}

# The most a call on a table holds beyond it, as measured: the copy that
# each .C call makes (one at a time) and the vectors beside it, 1.3 tables
# of doubles; a table converted first (integers, a data frame, a Matrix)
# one more.
community_bytes <- function(nsite, nsp, double_matrix) {
  (if (double_matrix) 1.3 else 2.3) * 8 * as.double(nsite) * nsp
}

# Names that identify what they name: none missing, empty or repeated.
check_names <- function(names, arg, what) {
  if (anyNA(names) || !all(nzchar(names))) {
    stop_arg(arg, "has empty or NA ", what, " at positions ",
             name_list(which(is.na(names) | !nzchar(names))), "; every one must be named")
  }
  if (anyDuplicated.default(names)) {
    stop_arg(arg, "has duplicated ", what, ": ", name_list(unique(names[duplicated(names)])),
             "; every one must be unique")
  }
}

# Positions of the table's sites among the names of the scores.
match_sites <- function(score_names, sites) {
  position <- match(sites, score_names)
  if (anyNA(position)) {
    stop_arg("x", "is named, but its names are not the site names of `comm`: no score for ",
             name_list(sites[is.na(position)]), "; no site named ",
             name_list(setdiff(score_names, sites)))
  }
  position
}

# The checked table, named by `names` (sites, species): sites with no
# species refused (unless `empty_sites`), species with none dropped. `kept`
# selects sites (NULL for all). Also returns the smallest and the largest
# site or species total that is not 0. The names are set last, on the
# table as it is returned: set first on the caller's table, they would make
# R copy it, and selecting sites or species would copy it again. With
# `name_table = FALSE` a caller's table without names is left without them
# (naming it would copy it), and the names are in `names` alone.
finish_community <- function(values, names, kept = NULL, arg, empty_sites = FALSE,
                             name_table = TRUE) {
  # The totals only need to tell zero, infinite and their magnitude, which
  # any order of summation gives: a matrix product sums them about twice as
  # fast as rowSums() and colSums().
  site_totals <- drop(values %*% rep(1, ncol(values)))
  if (!all(is.finite(site_totals)) && max(values) == Inf) {
    stop_arg(arg, "must not contain NA, NaN or infinite values")
  }
  # Selecting sites or species copies the table, one more beside the copies
  # of the native calls.
  selecting <- function() {
    check_memory(community_bytes(nrow(values), ncol(values), FALSE), arg,
                 sprintf("has %.0f cells, whose selection and copies", as.double(length(values))))
  }
  if (!is.null(kept)) {
    selecting()
    values <- values[kept, , drop = FALSE]
    site_totals <- site_totals[kept]
    names[[1L]] <- names[[1L]][kept]
  }
  if (any(site_totals == 0)) {
    if (!empty_sites) {
      stop_arg(arg, "has sites with no species: ", name_list(names[[1L]][site_totals == 0]))
    }
    if (all(site_totals == 0)) stop_arg(arg, "has no species at any site")
    site_totals <- site_totals[site_totals != 0]
  }
  species_totals <- drop(crossprod(rep(1, nrow(values)), values))
  absent <- species_totals == 0
  dropped <- names[[2L]][absent]
  if (length(dropped)) {
    if (is.null(kept)) selecting()
    values <- values[, !absent, drop = FALSE]
    species_totals <- species_totals[!absent]
    names[[2L]] <- names[[2L]][!absent]
  }
  names(species_totals) <- names[[2L]]
  if (name_table && !identical(attr(values, "dimnames", exact = TRUE), names)) {
    dimnames(values) <- names
  }
  if (length(dropped)) attr(values, "dropped_species") <- dropped
  list(values = values, species_totals = species_totals, names = names,
       total_range = c(min(site_totals, species_totals), max(site_totals, species_totals)))
}

# Site scores: numbers, one per site, as a plain double vector (`values`)
# and their names (`names`; of a one-column matrix, its row names). NA is
# left to the caller; NaN and infinite scores are refused.
check_scores <- function(x, nsite, arg = "x") {
  if (!is.numeric(x) || !typeof(x) %in% c("double", "integer")) {
    stop_arg(arg, "must be a numeric vector of site scores")
  }
  x <- unclass(x)
  dims <- attr(x, "dim", exact = TRUE)
  if (length(dims) > 2L || (length(dims) == 2L && dims[2L] != 1L)) {
    stop_arg(arg, "must be a numeric vector of site scores (or a one-column matrix)")
  }
  if (length(x) != nsite) {
    stop_arg(arg, "has ", format(length(x), scientific = FALSE), " scores but `comm` has ",
             nsite, " sites (rows)")
  }
  names <- if (length(dims) == 2L) rownames(x) else names(x)
  values <- as.double(x)
  if (!all(is.finite(values)) && any(is.nan(values) | is.infinite(values))) {
    stop_arg(arg, "must not contain NaN or infinite values")
  }
  list(values = values, names = names)
}

check_finite <- function(x, arg) {
  if (anyNA(x) || any(!is.finite(x))) stop_arg(arg, "must not contain NA, NaN or infinite values")
}

# A single whole number from `lowest` up to the largest integer.
check_count <- function(value, arg, lowest) {
  if (!is.numeric(value) || length(value) != 1L || is.na(value) || value != round(value) ||
      value < lowest || value > .Machine$integer.max) {
    stop_arg(arg, sprintf("must be a single whole number of %d or more", lowest))
  }
  as.integer(value)
}

# Model numbers: 1 to 5 for the curve routine, to 7 for the fits.
check_models <- function(model, arg = "model", highest = 5L) {
  if (!is.numeric(model) || length(model) == 0L || anyNA(model) ||
      any(model != round(model)) || any(model < 1 | model > highest)) {
    stop_arg(arg, sprintf("must be whole numbers from 1 to %d", highest))
  }
  as.integer(model)
}

