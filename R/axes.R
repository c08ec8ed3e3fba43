# Site scores of one or more gradients from what a user may pass as `x`:
# a numeric vector, a matrix or data frame of axes, or an ordination result
# that vegan's scores() understands. Returns a list of named numeric vectors,
# one per chosen axis, named by axis; a plain vector passes through as it is
# so that its names and values reach the checks untouched.
gradient_axes <- function(x, choices = 1, arg = "x") {
  x <- plain_vector(x)
  if (is.numeric(x) && is.null(dim(x)) && !is.object(x)) {
    if (!identical(choices, 1)) check_choices(choices, 1L, "RS1")
    return(list(RS1 = x))
  }
  if (inherits(x, c("Date", "POSIXt", "difftime"))) {
    stop_arg(arg, "is ", describe_object(x), ": pass the positions as numbers, in the unit ",
             "they should have (as.numeric(x) gives days for dates, seconds for times)")
  }
  if (inherits(x, "dist")) {
    stop_arg(arg, "is a \"dist\" object, distances between sites rather than their positions ",
             "along a gradient: ordinate it first (for example with cmdscale() or ",
             "vegan::metaMDS()) and pass the ordination")
  }
  if (is.factor(x) || is.character(x) || (is.list(x) && !is.object(x)) ||
      is.logical(x) || is.complex(x)) {
    stop_arg(arg, "must be a numeric vector of site scores, a matrix or data frame of axes, ",
             "or an ordination result such as vegan::cca(), vegan::metaMDS() or ",
             "prcomp(); it is ", describe_object(x))
  }
  if (!is.matrix(x) && !is.data.frame(x)) {
    numbered <- !is.character(choices)
    if (numbered) choices <- check_choices(choices, Inf, character(0))
    axes <- ordination_scores(x, if (numbered) choices else all_axes(x), arg)
    if (numbered) choices <- seq_len(ncol(axes))
  } else {
    axes <- x
  }
  if (is.data.frame(axes)) {
    # Only the columns chosen need be site scores.
    picked <- check_choices(choices, length(axes), names(axes))
    numeric_cols <- vapply(axes[picked], is.numeric, logical(1))
    if (!all(numeric_cols)) {
      stop_arg(arg, "has columns chosen that are not numeric: ",
               name_list(names(axes)[picked][!numeric_cols]))
    }
    sites <- if (.row_names_info(axes) > 0L) rownames(axes) else NULL
    axes <- matrix(unlist(axes[picked], use.names = FALSE), .row_names_info(axes, 2L),
                   dimnames = list(sites, names(axes)[picked]))
    choices <- seq_along(picked)
  }
  if (!is.numeric(axes)) {
    stop_arg(arg, "is a matrix of type ", typeof(axes), "; it must hold numeric site scores")
  }
  labels <- colnames(axes) %||% paste0("RS", seq_len(ncol(axes)))
  picked <- check_choices(choices, ncol(axes), labels)
  stats::setNames(lapply(picked, function(j) {
    stats::setNames(as.vector(axes[, j]), rownames(axes))
  }), labels[picked])
}

# Site scores of an ordination result through vegan's scores(), which covers
# vegan's ordinations, princomp() and the like: the axes numbered in
# `choices`, or its default axes when they are picked by name.
ordination_scores <- function(x, choices, arg) {
  if (inherits(x, "prcomp")) {
    if (!is.null(choices) && max(choices) > ncol(x$x)) {
      stop_arg("choices", sprintf("asks for axis %d but `%s` has %d axes", max(choices), arg,
                                  ncol(x$x)))
    }
    axes <- if (is.null(choices)) x$x else x$x[, choices[choices <= ncol(x$x)], drop = FALSE]
  } else {
    if (!requireNamespace("vegan", quietly = TRUE)) {
      stop_arg(arg, "is ", describe_object(x), "; reading its site scores needs the ",
               "vegan package: install it, or pass the site scores as a numeric vector")
    }
    site_scores <- function(choices) {
      tryCatch({
        axes <- if (is.null(choices)) vegan::scores(x, display = "sites")
                else vegan::scores(x, display = "sites", choices = choices)
        if (is.numeric(axes) && is.null(dim(axes))) as.matrix(axes) else axes
      }, error = function(e) conditionMessage(e))
    }
    usable <- function(axes) is.matrix(axes) && is.numeric(axes)
    axes <- site_scores(choices)
    if (!usable(axes)) {
      # Scores of the first axis alone: then only the axes asked for are amiss.
      if (!is.null(choices) && !identical(choices, 1L) && usable(site_scores(1L))) {
        stop_arg("choices", "asks for axes that `", arg, "` (", describe_object(x),
                 ") does not have: vegan's scores() says \"", axes, "\"")
      }
      stop_arg(arg, "is ", describe_object(x), ", from which vegan's scores() gives no ",
               "site scores; pass numeric site scores or an ordination result")
    }
  }
  if (!is.null(choices) && ncol(axes) < length(choices)) {
    stop_arg("choices", sprintf("asks for axis %d but `%s` has %d", max(choices), arg, ncol(axes)))
  }
  axes
}

# Numbers that are one vector whatever they wear as the plain vector, names
# kept: a vector with a class (a time series, I(), a class of the user's;
# dates and times are not numeric), a one-dimensional array, or an array
# all of whose dimensions but one are 1 (a two-dimensional one is a matrix
# of one axis, read as such).
plain_vector <- function(x) {
  if (!is.numeric(x) || !typeof(x) %in% c("double", "integer") || inherits(x, "dist")) return(x)
  dims <- attr(x, "dim", exact = TRUE)
  if (is.null(dims)) {
    return(if (is.object(x)) stats::setNames(as.vector(unclass(x)), names(x)) else x)
  }
  long <- which(dims != 1L)
  if (length(dims) == 2L || length(long) > 1L) return(x)
  along <- if (length(long)) long else 1L
  stats::setNames(as.vector(unclass(x)), attr(x, "dimnames", exact = TRUE)[[along]])
}

# All the axes of an ordination, by number, where vegan says how many it has
# (NULL otherwise: its default axes).
all_axes <- function(x) {
  if (inherits(x, "prcomp")) return(NULL)
  n <- tryCatch(length(vegan::eigenvals(x)), error = function(e) 0L)
  if (n > 0L) seq_len(n)
}

check_choices <- function(choices, naxes, labels, arg = "choices") {
  if (is.character(choices) && length(choices) && !anyNA(choices)) {
    picked <- match(choices, labels)
    if (anyNA(picked)) {
      stop_arg(arg, "names axes that `x` does not have: ", name_list(choices[is.na(picked)]),
               "; it has ", name_list(labels))
    }
    return(picked)
  }
  if (!is.numeric(choices) || !length(choices) || anyNA(choices) ||
      any(choices != round(choices)) || any(choices < 1) || anyDuplicated(choices)) {
    stop_arg(arg, "must be distinct axis numbers (whole numbers of 1 or more) or axis names")
  }
  if (any(choices > naxes)) {
    stop_arg(arg, sprintf("asks for axis %s but `x` has %d ax%s%s", max(choices), naxes,
                          if (naxes == 1L) "is" else "es",
                          if (length(labels) == naxes) paste0(": ", name_list(labels)) else ""))
  }
  as.integer(choices)
}

describe_object <- function(x) {
  if (is.factor(x)) return("a factor (categories, not positions)")
  if (is.character(x)) return("a character vector")
  if (is.object(x)) return(sprintf("an object of class \"%s\"", class(x)[[1]]))
  if (is.list(x)) return("a list")
  if (is.atomic(x)) return(sprintf("a %s vector", typeof(x)))
  type <- typeof(x)
  sprintf("%s %s", if (grepl("^[aeiou]", type)) "an" else "a", type)
}
