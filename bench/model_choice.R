# Which models fit_responses() chooses with models = 1:7 on four real
# tables, by the criterion and after a bootstrap of 100: per table, the
# number of species choosing each model and how many of the chosen fits lie
# at the bound (`at_limit`), with the species the bootstrap switched.
#
#   Rscript bench/model_choice.R [workers, default 3]
#
# Run it against the package as installed (R CMD INSTALL), with R_LIBS
# pointing at the library it went into, so that two versions can be run
# side by side. Each call runs with the package's defaults but for
# `models`, `bootstrap` and `select` (and, where the installed version has
# it, every rule of replacing the criterion's choice by the resamples'),
# with the same seed, so that runs of two versions draw the same resamples.
#
# model_choice-before.txt and model_choice-after.txt hold the runs of the
# versions before and after the rules of admissibility, QAICc, the
# bootstrap's rules and the bimodal models on the unit range came (models
# 1 to 7 chosen, chosen fits at the bound):
#
#                                        models chosen           at the
#                                    1   2   3   4   5   6   7  bound
#   dune, CA1       criterion before   3   9   0   4   1   2   0     6
#                             after    4   9   0   4   2   0   0     5
#                   bootstrap before   2   8   0   3   0   6   0     6
#                             after    4   9   2   4   0   0   0     5
#   mite, presence  criterion before   1  20   4   5   2   2   1     5
#                             after    1  21   4   6   3   0   0     4
#                   bootstrap before   0  19   2   1   2   8   3     5
#                             after    1  21   5   5   3   0   0     4
#   mite, counts    criterion before   0   7   3   4   7   3  11    12
#                             after    2  15  10   7   0   0   1     4
#                   bootstrap before   0   5   0   0   3   6  21    13
#                             after    2  16  12   5   0   0   0     5
#   doubs, dfs      criterion before   1  10   2   1   0   9   4    13
#                             after    1  10   2   2   2   8   2    13
#                   bootstrap before   0  11   0   2   0  14   0    10
#                             after    1  14   0   3   1   8   0     9
#   bryceveg, elev  criterion before   5  10  15  16   7  30  17    34
#                             after    5  10  19  27  20   9  10    40
#                   bootstrap before   2   7  11  16   1  40  23    23
#                             after    6  14  33  20  17   4   6    44
#
# The bootstrap after: its default rule, "simpler"; mite's counts after: by QAICc.

suppressPackageStartupMessages({
  library(sedge)
  library(future)
})
args <- commandArgs(trailingOnly = TRUE)
workers <- if (length(args)) as.integer(args[[1]]) else 3L
plan(multisession, workers = workers)

data(dune, mite, mite.env, package = "vegan")
data(doubs, package = "ade4")
data(bryceveg, brycesite, package = "labdsv")
tables <- list(
  `dune, presence along CA1` = list(comm = (dune > 0) * 1,
                                     x = vegan::scores(vegan::cca(dune), display = "sites",
                                                       choices = 1)[, 1]),
  `mite, presence along WatrCont` = list(comm = (mite > 0) * 1, x = mite.env$WatrCont),
  `mite, counts (poisson) along WatrCont` = list(comm = as.matrix(mite), x = mite.env$WatrCont,
                                                 family = "poisson"),
  `doubs, presence along dfs` = list(comm = (doubs$fish > 0) * 1, x = doubs$env$dfs),
  `bryceveg, presence along elev` = list(comm = (as.matrix(bryceveg) > 0) * 1,
                                         x = brycesite$elev)
)

# The rules of the installed version for replacing the criterion's choice
# by the resamples' (none before the argument came).
rule_argument <- intersect(c("rule", "switch_rule", "bootstrap_rule"), names(formals(fit_responses)))
rules <- if (length(rule_argument)) eval(formals(fit_responses)[[rule_argument]]) else "(only rule)"

counts <- function(fit) {
  chosen <- factor(fit$chosen, levels = 1:7)
  at_bound <- fit$at_limit[cbind(seq_along(fit$chosen), match(fit$chosen, fit$models))]
  c(table(chosen), bound = sum(at_bound), switched = length(fit$switched))
}

rows <- list()
for (name in names(tables)) {
  t <- tables[[name]]
  family <- if (is.null(t$family)) "binomial" else t$family
  started <- proc.time()[["elapsed"]]
  fit <- suppressWarnings(fit_responses(t$comm, t$x, models = 1:7, family = family))
  rows[[length(rows) + 1L]] <- c(table = name, criterion = fit$criterion, setting = "criterion",
                                 counts(fit))
  cat(sprintf("%s: %d species, %s, %.1f s\n", name, length(fit$chosen), fit$criterion,
              proc.time()[["elapsed"]] - started))
  if (!is.null(fit$admissible)) {
    flagged <- !fit$admissible[, colnames(fit$admissible) %in% 4:7, drop = FALSE]
    cat(sprintf("  fits of models 4-7 not admissible: %s\n",
                paste(sprintf("%s: %d", colnames(flagged), colSums(flagged)), collapse = ", ")))
  }
  for (rule in rules) {
    set.seed(29)
    started <- proc.time()[["elapsed"]]
    call <- list(t$comm, t$x, models = 1:7, family = family, bootstrap = 100, select = "bootstrap")
    if (length(rule_argument)) call[[rule_argument]] <- rule
    boot <- suppressWarnings(do.call(fit_responses, call))
    rows[[length(rows) + 1L]] <- c(table = name, criterion = boot$criterion,
                                   setting = paste("bootstrap 100,", rule), counts(boot))
    cat(sprintf("  bootstrap 100, %s: %.1f s; switched: %s\n", rule,
                proc.time()[["elapsed"]] - started,
                if (length(boot$switched)) {
                  paste(sprintf("%s %d->%d", boot$switched, boot$chosen_by_criterion[boot$switched],
                                boot$chosen[boot$switched]), collapse = ", ")
                } else "none"))
  }
}
cat("\nChosen models (1 to 7), chosen fits at the bound, species switched by the resamples:\n")
out <- as.data.frame(do.call(rbind, rows), stringsAsFactors = FALSE)
options(width = 200)
print(out, row.names = FALSE, right = FALSE)
