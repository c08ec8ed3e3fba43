#' sedge: rescaling ecological gradients to even species turnover
#'
#' Routines for gradient analysis of community tables (sites in rows,
#' species in columns) along one gradient given by site scores.
#'
#' @keywords internal
"_PACKAGE"
