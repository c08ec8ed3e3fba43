# Rescaling a simulated gradient: the main job of sedge.
# Usage: Rscript rescale.R [output.png]
library(sedge)

args <- commandArgs(trailingOnly = TRUE)
png_file <- if (length(args)) args[[1]] else "sedge-rescale.png"

sim <- simulate_community(nsite = 80, nsp = 50, seed = 2024)
cat(sprintf("Simulated %d sites x %d species along a gradient of uneven species turnover\n\n",
            nrow(sim$comm), ncol(sim$comm)))

res <- rescale_gradient(sim$comm, sim$x, niter = 4)
print(res)

cat(sprintf("\nGradient length: %.3f (original units) -> %.3f (within-site SD units)\n",
            res$original_length, res$length))
cat("\nWithin-site SD per segment (relative to its mean):\n")
relative <- function(sd) sd / mean(sd)
print(data.frame(segment = 1:20,
                 before = round(relative(res$before$sd), 3),
                 after = round(relative(res$after$sd), 3)), row.names = FALSE)

png(png_file, width = 1000, height = 480)
plot(res)
invisible(dev.off())
cat(sprintf("\nPlot written to %s\n", normalizePath(png_file)))
