# The main job of sedge on a real table: vegan's dune meadows (20 sites, 30
# species). Rescales the first correspondence-analysis axis into units of
# within-site standard deviation, reads its diagnostics, places the species
# on the rescaled axis, fits the five response curves to the presences and
# absences of every species along it, and draws the rescaling and the curves
# of the commonest species.
# Usage: Rscript dune.R [output folder]
library(sedge)

args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args)) args[[1]] else "."
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
picture <- function(name, width, height, draw) {
  file <- file.path(out_dir, name)
  grDevices::png(file, width = width, height = height)
  draw()
  invisible(grDevices::dev.off())
  cat(sprintf("Plot written to %s\n", normalizePath(file)))
}

data(dune, package = "vegan")
cat(sprintf("vegan's dune meadows: %d sites x %d species, cover classes 1 to 9\n\n",
            nrow(dune), ncol(dune)))

ca <- vegan::cca(dune)
cat("Lengths of the first four correspondence-analysis axes, rescaled:\n\n")
print(rescale_gradient(dune, ca, choices = 1:4))

cat("\nThe first axis:\n\n")
res <- rescale_gradient(dune, ca, niter = 4)
print(res)

cat("\nHow the length and the unevenness settle over eight cycles:\n")
print(summary(rescale_gradient(dune, ca, niter = 8))$trace, digits = 3, row.names = FALSE)

cat("\nThe commonest species on the rescaled axis (weighted averages and tolerances):\n")
presence <- (dune > 0) * 1
occurrences <- colSums(presence)
commonest <- names(sort(occurrences, decreasing = TRUE))[1:6]
scores <- species_scores(dune, res$scores)[commonest, ]
print(data.frame(sites = occurrences[commonest], round(scores[c("wa", "tol")], 3)))

cat("\nResponse curves of presence and absence along the rescaled axis:\n")
fit <- fit_responses(presence, res$scores, keep_table = TRUE)
print(fit)
cat("\nThe commonest species: chosen model, optimum, top and the limits where the",
    "curve falls to\nexp(-1/2) of its top (NA: not within the sampled range):\n")
curves <- summary(fit)[commonest, c("model", "optimum", "top", "lower1", "upper1")]
curves$sites <- occurrences[commonest]
print(format(curves, digits = 3), quote = FALSE)
cat("\n")

picture("rescale.png", 900, 450, function() plot(res))
picture("responses.png", 900, 600, function() {
  plot(fit, species = commonest, xlab = "Rescaled first axis (within-site SD units)")
})
