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
