# The main job of sedge on a real table: vegan's dune meadows (20 sites, 30
# species). Rescales the first correspondence-analysis axis into units of
# within-site standard deviation, reads its diagnostics, places the species
# on the rescaled axis, and draws the rescaling.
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
axis1 <- vegan::scores(ca, display = "sites", choices = 1)[, 1]
res <- rescale_gradient(dune, axis1, niter = 4)
print(res)

cat("\nHow the length settles with the number of rescaling cycles:\n")
lengths <- vapply(1:8, function(n) rescale_gradient(dune, axis1, niter = n)$length, 0)
print(data.frame(niter = 1:8, length = round(lengths, 3)), row.names = FALSE)

cat("\nThe commonest species on the rescaled axis (weighted averages and tolerances):\n")
occurrences <- colSums(dune > 0)
commonest <- names(sort(occurrences, decreasing = TRUE))[1:6]
scores <- species_scores(dune, res$scores)[commonest, ]
print(data.frame(sites = occurrences[commonest], round(scores[c("wa", "tol")], 3)))
cat("\n")

picture("rescale.png", 900, 450, function() plot(res))
