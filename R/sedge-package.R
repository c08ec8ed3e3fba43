#' sedge: rescaling ecological gradients to even species turnover
#'
#' Numerical routines for gradient analysis of community tables: sites in
#' rows, species in columns, and site scores along one gradient.
#'
#' \itemize{
#'   \item [rescale_gradient()]: the main task, a nonlinear rescaling of the
#'     gradient into units of within-site standard deviation, so that
#'     within-site variance becomes even along it;
#'   \item [segment_profile()]: how even the within-site variance is along an
#'     unrescaled gradient;
#'   \item [species_scores()], [community_totals()], [site_statistics()]:
#'     weighted-average species scores and tolerances, totals, and per-site
#'     mean tolerance and within-site variance;
#'   \item [hof_response()]: value and slope of five logistic response curves;
#'   \item [simulate_community()]: community tables for trying it out.
#' }
#'
#' Results are reproducible to the last bit: the compiled routines round
#' every operation to double in a fixed order and never use fused
#' multiply-add, whatever the machine or compiler flags.
#'
#' @keywords internal
#' @useDynLib sedge
"_PACKAGE"
