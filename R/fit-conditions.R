# Problems of a fit are warnings of a class of their own (one per kind of
# problem) under the common class "sedge_fit_warning", each naming the
# species it concerns in `species`. A fit collects them in `$warnings`,
# raises each once and print() shows them.

fit_warning <- function(subclass, message, species = character(0)) {
  structure(class = c(subclass, "sedge_fit_warning", "warning", "condition"),
            list(message = message, call = NULL, species = species))
}

# Appends a problem to the fit's list.
add_fit_warning <- function(out, subclass, message, species = character(0)) {
  out$warnings <- c(out$warnings, list(fit_warning(subclass, message, species)))
  out
}

# The fit's own problems, added to those its steps collected (the position
# warning, the choice's): chosen steps and curves held at the bound, bimodal
# binomial curves that reach 1, the quasi-likelihood of decimal data, and
# models chosen by the order of ties where no criterion is finite.
fit_problems <- function(out) {
  species <- names(out$chosen)
  k <- match(out$chosen, out$models)
  chosen_flag <- function(flags) species[flags[cbind(seq_along(species), k)]]
  # A step where the data are separated; the steepness limit where it
  # binds on a curve that is no step.
  step <- chosen_flag(out$step)
  held <- setdiff(chosen_flag(out$at_bound), step)
  if (length(step)) {
    out <- add_fit_warning(out, "sedge_fit_step", paste0(
      "the chosen curve of ", count_of(length(step), "species", "species"), " is a step (the ",
      "data are separated: the likelihood is highest at infinite steepness): ",
      name_list(step)), step)
  }
  if (length(held)) {
    out <- add_fit_warning(out, "sedge_fit_at_limit", paste0(
      "the chosen curve of ", count_of(length(held), "species", "species"), " is held at the ",
      "steepness limit lim = ", format(out$lim), ": ", name_list(held)), held)
  }
  one <- reaching_one(out, k)
  if (length(one)) {
    out <- add_fit_warning(out, "sedge_fit_reaches_one", paste0(
      "the chosen bimodal curve reaches 1 at a site (the most a binomial curve may be) for ",
      count_of(length(one), "species", "species"), ": ", name_list(one)), one)
  }
  if (isTRUE(out$quasi)) {
    out <- add_fit_warning(out, "sedge_fit_quasi", paste(
      "entries are not all whole numbers: fitted by the binomial quasi-likelihood, so the",
      "log-likelihoods and information criteria are relative (they compare the models of one",
      "species, not fits to other data)"), species)
  }
  none <- species[rowSums(is.finite(out[[out$criterion]])) == 0L]
  if (length(none)) {
    out <- add_fit_warning(out, "sedge_fit_ties", paste0(
      "no ", out$criterion, " is finite (", count_of(out$nobs, "site"), " for ",
      length(out$models), " models), so the Akaike weights are not defined and the simplest ",
      "model was chosen by the order of ties for ", count_of(length(none), "species", "species"),
      ": ",
      name_list(none)), none)
  }
  out
}

# The species whose chosen model is bimodal and whose binomial curve is 1
# at a site (within 1e-9).
reaching_one <- function(out, k) {
  if (out$family != "binomial") return(character(0))
  rows <- which(out$models[k] >= 6L)
  top <- vapply(rows, function(j) {
    max(curve_values(out, j, out$models[k[j]], response_curve, out$x, NULL)) / out$M[[j]]
  }, 0)
  names(out$chosen)[rows[top >= 1 - 1e-9]]
}

# Raises each of the fit's warnings once, and says which species were not
# fitted (a message: leaving out rare species is what was asked); returns
# the fit.
raise_fit_problems <- function(out) {
  for (problem in out$warnings) warning(problem)
  if (length(out$not_fitted)) {
    left <- names(out$not_fitted)
    message(structure(class = c("sedge_fit_not_fitted", "message", "condition"), list(
      message = paste0(count_of(length(left), "species", "species"), " at fewer sites than ",
                       "`min_occurrences` left out: ", name_list(left), "\n"),
      call = NULL, species = left)))
  }
  out
}
