#' Fit response curves to every species of a table
#'
#' For every species (column of `comm`), maximum-likelihood fits of the
#' hierarchical logistic response models of Huisman, Olff and Fresco (1993)
#' along the site positions `x`: flat (model 1), monotone sigmoid (2),
#' sigmoid with a plateau (3), symmetric unimodal (4) and skewed unimodal
#' (5), as evaluated by [hof_response()], and when asked for the bimodal
#' models 6 (two humps of one shape) and 7 (the second hump skewed). For
#' each species the model with
#' the lowest information criterion is chosen (or, with `select =
#' "bootstrap"`, the model most resamples choose), and what its curve says
#' (optimum, top, niche limits and more) is reported.
#'
#' @details
#' **Families.** With `family = "binomial"` an entry y is the number of
#' successes out of `M` trials, with mean \eqn{M\mu}{M * mu}: presence-absence with
#' `M = 1`, frequencies in `M` subplots, or percentage cover with `M = 100`.
#' With `family = "poisson"` entries are counts with mean \eqn{M\mu}{M * mu}; as
#' \eqn{\mu} is at most 1, `M` is the largest mean count the curve can
#' reach, and by default it is each species' largest count. Entries that the
#' family cannot take (more than `M` for the binomial, non-integers for the
#' poisson) are an error. With `family = "gaussian"` entries are responses on
#' a continuous scale (biomass, cover measured as a continuous quantity) with
#' mean \eqn{M\mu}{M * mu} and normal errors of one variance, estimated by the
#' mean squared residual; `M` is again the largest mean the curve can reach,
#' each species' largest response by default. Its log-likelihood is the
#' normal one with the variance at its estimate, and the information
#' criteria count the variance as one more parameter of every model.
#'
#' **Decimal data.** Binomial entries need not be whole numbers: decimal
#' percentage cover with `M = 100`, or frequencies as shares with `M = 1`,
#' are fitted by the binomial quasi-likelihood
#' \eqn{\sum y \log\mu + (M - y) \log(1 - \mu)}{sum(y log(mu) + (M - y) log(1 - mu))}
#' (with the binomial coefficient written through the gamma function, so that
#' for whole numbers it is the binomial log-likelihood). The curves are then
#' fitted as the binomial ones would be, but the data are not binomial
#' counts: `loglik` and the information criteria built on it are relative,
#' good for comparing the models of one species (and for the choice of
#' model), not as likelihoods of the data; `print()` says so.
#'
#' **Choice of model.** The criterion's differences give each species'
#' Akaike weights, \eqn{e^{-\Delta_m/2} / \sum_j e^{-\Delta_j/2}}{exp(-delta_m / 2) / sum(exp(-delta_j / 2))},
#' \eqn{\Delta_m}{delta_m} the model's criterion less the species' lowest
#' (for `criterion = "BIC"` they are the weights of BIC). With `bootstrap > 0`
#' every model is refitted on each resample of the sites and the resample
#' chooses by the same criterion; `bootstrap` holds the share of resamples
#' choosing each model. With `select = "bootstrap"` a species whose most
#' frequent model over the resamples is not the criterion's choice gets the
#' most frequent one (where several are as frequent, the criterion's choice
#' if it is among them, else the simplest); `switched` names those species.
#'
#' **Fitting.** Every species is fitted in compiled code (the package's
#' second library), one species at a time, on the gradient scaled to
#' \[-1/2, 1/2\]; coefficients are reported on the scale of `x`. Each fit
#' is a damped Newton ascent (Levenberg-Marquardt, with the analytic score
#' and observed information) that takes a step only where it does not lower
#' the likelihood. The models are fitted in order of nesting. Each starts
#' from the best fits of the models nested in it, translated into its own
#' parameters (model 1 is model 2 with b = 0; model 2 is model 3 or 4 with
#' a second factor of exactly 1; models 3 and 4 are model 5 with d = 0 and
#' d = b), so it never ends below them, and from starts spread over the
#' shapes it can take: sigmoids and humps at several places along the
#' gradient, skewed versions of the symmetric fit, the sigmoid of model 2
#' cut off by a steep second factor; the six best of these by their
#' likelihood are climbed. Steps as steep as allowed (and, beyond the
#' default limit, as steep as it) just outside the species' first and last
#' sites and through them, at the share of trials there, and a hump that
#' steep over its occupied range, are climbed on all sites, where they
#' show. Every family of starts comes with its mirror image, and on the
#' centred gradient reversing `x` only negates the positions, so the fit on
#' `-x` is the fit on `x` mirrored: no log-likelihood changes. The fits are
#' reproducible to a tolerance, not to the bit: the likelihood runs on the
#' processor's widest vector unit, and on each platform's `exp()` (see
#' [sedge-package] for what is exact, and the switch `SEDGE_FIT_BUILD`).
#' Models 4 and 5 are reported in the form with b + d >= 0 (the two factors
#' may trade places without changing the curve), whichever step found them.
#' Sites at the same position count once. With more than 102 distinct positions the
#' search runs on them pooled into 51 stretches of equal counts (successes
#' and trials summed) and stops near its maxima; its best fit, and its best
#' fit whose first factor runs the other way, are then refined on all sites.
#' Finally, wherever rounding on the way to the scale of `x` puts a model
#' below one nested in it, that model's curve, translated exactly, stands in:
#' the reported log-likelihoods always respect the nesting.
#'
#' **Bimodal models.** With \eqn{h(x) = 1/(1 + e^{a + bx}) \cdot 1/(1 + e^{c - bx})}{h(x) = 1/(1 + exp(a + b x)) * 1/(1 + exp(c - b x))},
#' the symmetric hump of model 4, model 6 is \eqn{h(x) + h(x - d)}{h(x) + h(x - d)}:
#' two humps of the same shape, the second shifted by d; model 7 is
#' \eqn{h(x) + 1/(1 + e^{a + b(x - d)}) \cdot 1/(1 + e^{c - f(x - d)})}{h(x) + 1/(1 + exp(a + b (x - d))) * 1/(1 + exp(c - f (x - d)))},
#' the second hump skewed by its own slope f (five parameters). They are
#' fitted only when `models` includes them (the default is 1 to 5), and
#' are evaluated by the package's own code, as sums of two curves of
#' [hof_response()]'s model 5; model 6 is fitted with model 4 and model 7
#' with model 6. Model 7 nests model 6 (f = b), and its log-likelihood is
#' never below model 6's; model 6 does not nest model 4 (its second hump
#' is as high as the first). Model 6 is reported with b >= 0 and d >= 0
#' (the second hump on the right), as the same curve has four forms.
#' Model 6 starts from the fit of model 4 moved onto the two largest
#' clusters of occurrences (the two highest peaks of the share of
#' successes smoothed along the gradient with a gaussian kernel of 1/20 of
#' its range), with the second hump the gap between the clusters away, from
#' humps as wide as a quarter and an eighth of that gap at the clusters,
#' and from model 4's fit with the second hump a whole range away; model 7
#' starts from model 6's fit (f = b, in both of the forms that put either
#' hump second) and from it with f 1.5 and 3 times steeper and less steep.
#' The shift d is bounded by the range of `x`, the slopes b and f by `lim`
#' and the intercepts by `lim + 40` as for the other models.
#'
#' *At most 1 for the binomial family.* A sum of two humps can exceed 1
#' where they overlap, and a binomial curve above 1 is not a probability.
#' The search stays where \eqn{\mu \le 1}{mu <= 1} at every site: the
#' log-likelihood of a curve above 1 at any site is taken as \eqn{-\infty}{-Inf},
#' so the damped Newton ascent, which only takes steps that do not lower the
#' likelihood, refuses every step across (at sites with absences the
#' likelihood falls to \eqn{-\infty}{-Inf} as \eqn{\mu}{mu} nears 1 anyway),
#' and every start above 1 is first lowered, both humps together, until it
#' is not. The constraint holds at the sites (with a bootstrap, at the sites
#' of each resample), not between them, where two overlapping humps may
#' rise a little above 1. A fit that reaches 1 at a site (within 1e-9) is
#' flagged in `at_limit`. The poisson and gaussian families have no such
#' bound: their curve is a mean of \eqn{M\mu}{M * mu}.
#'
#' *Direction and origin.* Reversing `x` mirrors a model 6 curve into a
#' model 6 curve (its humps trade places), and the fit on `-x` is the fit
#' on `x` mirrored, as for models 1 to 5. The mirror image of a model 7
#' curve, a skewed hump followed by a symmetric one, is not a model 7 curve
#' unless f = b, so model 7 fitted on `-x` may reach another likelihood than
#' on `x`. And as both humps share c on the scale of `x`, where c/b places
#' the first hump's rise and d + c/f the second's, model 7 depends on where
#' `x` is 0: shifting `x` by a constant changes the family (no other
#' model's), while stretching `x` by a positive factor changes no model.
#'
#' **Steepness limit.** `lim` bounds the slopes b and d on the scaled
#' gradient (the default 100 makes a curve rise from 0.12 to 0.88 over at
#' least 4% of the gradient), so that a species absent on one side of a gap
#' between sites and present on the other is fitted by a steep sigmoid
#' rather than a vertical cliff; the intercepts, taken at the middle of the
#' gradient, are bounded by `lim + 40`, enough for a curve of the steepest
#' slope to rise or fall anywhere on the gradient and for a factor to be
#' exactly 1 along all of it. A fit with a slope or intercept at its bound
#' is flagged in `at_bound`; one whose likelihood still rises as its curve
#' is made steeper without limit (a step: the data are separated, present
#' on one side of a gap and absent on the other) in `step`, and `at_limit`
#' is either. With `bound = "exclude"` fits at the bound are left out of
#' the choice of model.
#'
#' *Choosing `lim`.* A factor of slope b on the gradient scaled to \[0, 1\]
#' rises from 1/4 to 3/4 of its height over a share 2 log(3) / b of the
#' gradient: 2.2% at the default 100, 22% at 10. Choose `lim` so that this
#' width is the narrowest change along the gradient that the sampling can
#' tell from a step (about the largest gap between neighbouring sites, or a
#' few of them); a fit flagged `at_bound` but not `step` would be steeper
#' with a larger `lim`, one flagged `step` is a step at any `lim`. The
#' limit holds back the likelihood of abrupt responses most in the models
#' that can be steepest (a step fitted by model 2 at the limit, model 4
#' whose two factors share one slope), so with a limit the criterion may
#' prefer a model whose curve is less abrupt than the data; with
#' `lim = Inf` a fit follows a supremum at infinite parameters until the
#' likelihood no longer rises by more than 1e-10 relative, or until the
#' slopes reach 40 over the shortest distance between sites (at least 100,
#' at most 10^6), and is flagged as well.
#'
#' **Parallel work.** Species are fitted in chunks of at most `chunk_size`,
#' each taking every so many species through the table (so that the chunks'
#' work is alike), as futures of the [future::plan()] in use: one future
#' per worker with an equal share of the chunks (their number is rounded up
#' to a multiple of the workers') and only their columns of the table, so a
#' plan such as `multisession` spreads them over local cores, or over the
#' nodes of a cluster. Each species is fitted on its own and draws its
#' bootstrap samples from its own random-number stream, so results are
#' identical under every plan and chunking. The futures cost
#' some tens of milliseconds a call, more than the whole fit of a small
#' table; on local workers, `options(socketOptions = "no-delay")` set
#' before [future::plan()] starts them saves most of that. Progress is reported
#' through \pkg{progressr}: wrap the call in [progressr::with_progress()]
#' to see it.
#'
#' @param comm A community table: sites in rows, species in columns, as a
#'   matrix (also of the Matrix package) or data frame; whole numbers for
#'   the poisson family.
#' @param x Positions of the sites along the gradient, one per site:
#'   anything [rescale_gradient()] takes as its `x` (a numeric vector, a
#'   one-column matrix or data frame, or an ordination result, whose axis
#'   `choices` picks), or a [rescale_gradient()] result, whose rescaled site
#'   scores are then used (and `print()` says so). Their range must lie
#'   between 2^-1000 and the largest double; positions more than 10^6 times
#'   their range from 0 give a warning, as the curves' coefficients on that
#'   scale cannot hold the fits to full precision (subtract a constant
#'   first).
#' @param models The models to fit, whole numbers from 1 to 7 (6 and 7 are
#'   the bimodal models, see Details).
#' @param family `"binomial"` (successes out of `M`), `"poisson"`
#'   (counts) or `"gaussian"` (continuous responses).
#' @param M The number of trials (binomial) or the largest mean (poisson,
#'   gaussian): a single number or one per species. `NULL`, the default,
#'   means 1 for the binomial and each species' largest entry otherwise.
#' @param criterion The information criterion that chooses each species'
#'   model: `"AICc"` (AIC plus \eqn{2k(k+1)/(n-k-1)}{2k(k + 1)/(n - k - 1)} for
#'   k parameters and n sites, infinite where n - k - 1 is not positive),
#'   `"AIC"` or `"BIC"`.
#' @param select `"criterion"`: each species' model is the criterion's
#'   choice; `"bootstrap"` (needs `bootstrap > 0`): the model chosen most
#'   often over the resamples, where that is another (see Details).
#' @param min_occurrences Species at fewer sites than this are listed in
#'   the result but not fitted.
#' @param bootstrap The number of bootstrap samples of the sites; for each,
#'   all models are refitted and their fits kept (56 bytes per species,
#'   model and sample: a number that needs more memory than is free is
#'   refused). 0 for none.
#' @param chunk_size The number of species fitted together in one task.
#' @param choices The axis of an ordination result (or of a matrix or data
#'   frame of axes, or of a `rescale_gradient()` result of several axes)
#'   that gives the positions, by number or name: one axis.
#' @param na.action What to do with sites whose position is `NA`:
#'   [stats::na.omit()] (the default) or `na.exclude` leave them out, and the
#'   result says how many; [stats::na.fail()] refuses them.
#' @param lim The largest slope of the curves on the gradient scaled to
#'   \[-1/2, 1/2\] (or \[0, 1\]: the same), a number above 0 and at most
#'   10^6, or `Inf` for no limit (see Details).
#' @param bound `"allow"` (the default) lets the choice of model take fits
#'   with a slope or intercept at the bound `lim` sets; `"exclude"` leaves
#'   them out (a species with no other fit keeps them all).
#' @return An object of class `"sedge_responses"`, a list with
#'   \describe{
#'     \item{`coefficients`}{species x model x parameter array of a, b, c,
#'       d and f on the scale of `x`, such that [hof_response()] (or the
#'       compiled `HOF`) with them gives the fitted \eqn{\mu} of models 1 to
#'       5 (and the sum of two of its model 5 curves that of models 6 and 7,
#'       see Details); parameters a model does not use are 0, model 4 has d =
#'       b, d is the shift of the second hump for models 6 and 7, and f,
#'       model 7's own, is `NA` for the other models;}
#'     \item{`loglik`, `AIC`, `AICc`, `BIC`}{species x model matrices;}
#'     \item{`npar`}{the number of parameters of each model;}
#'     \item{`chosen`}{the chosen model of each species;}
#'     \item{`chosen_by_criterion`, `switched`}{the criterion's choice, and
#'       the species whose model the bootstrap changed (`select =
#'       "bootstrap"`);}
#'     \item{`weights`}{species x model matrix of Akaike weights from
#'       `criterion`;}
#'     \item{`species`}{a data frame, one row per fitted species, with the
#'       chosen model, its optimum, top and niche limits (see
#'       [summary.sedge_responses()]);}
#'     \item{`at_limit`}{species x model logical matrix: `step` or
#'       `at_bound`;}
#'     \item{`step`}{species x model logical matrix: a step, the
#'       likelihood's supremum at infinite parameters (it still rises as the
#'       curve is made steeper, or a factor closer to 0 or 1);}
#'     \item{`at_bound`}{species x model logical matrix: a slope or
#'       intercept at the bound `lim` sets (never with `lim = Inf`);}
#'     \item{`admissible`}{species x model logical matrix: the fits the
#'       choice of model may take (see `bound`);}
#'     \item{`build`}{the build of the likelihood that ran: `"plain"`,
#'       `"avx2"` or `"avx512"` (see [sedge-package]);}
#'     \item{`bootstrap`}{with `bootstrap > 0`, a species x model matrix of
#'       the share of bootstrap samples in which each model was chosen;}
#'     \item{`resamples`}{with `bootstrap > 0`, the fits of every model on
#'       every resample: `loglik` and `at_limit` (species x model x
#'       resample) and `coefficients` (species x model x parameter x
#'       resample);}
#'     \item{`not_fitted`}{the species with fewer than `min_occurrences`
#'       occurrences (a named vector of their occurrences);}
#'     \item{`raw_mean`}{each fitted species' mean position, weighted by
#'       its entries (named by species);}
#'     \item{`na.action`}{the sites left out for `NA` positions (class
#'       `"omit"`, named by site), or `NULL`;}
#'     \item{`y`, `x`, `M`, `family`, `criterion`, `select`, `models`, `lim`,
#'       `nobs`, `quasi`, `positions`}{the data and settings of the fit
#'       (`quasi`: entries that are not whole numbers were fitted by the
#'       quasi-likelihood; `positions`: where the positions came from, for a
#'       `x` that is not a plain vector).}
#'   }
#' @references
#' Huisman, J., Olff, H. and Fresco, L.F.M. (1993) A hierarchical set of
#' models for species response analysis. *Journal of Vegetation Science*
#' **4**, 37--46. \doi{10.2307/3235732}
#'
#' Oksanen, J. and Minchin, P.R. (2002) Continuum theory revisited: what
#' shape are species responses along ecological gradients? *Ecological
#' Modelling* **157**, 119--129. \doi{10.1016/S0304-3800(02)00190-4}
#'
#' Hurvich, C.M. and Tsai, C.-L. (1989) Regression and time series model
#' selection in small samples. *Biometrika* **76**, 297--307.
#' @seealso [hof_response()] for the curves; [summary.sedge_responses()],
#'   [plot.sedge_responses()], [predict.sedge_responses()] and
#'   [coef.sedge_responses()] for the results.
#' @examples
#' if (requireNamespace("vegan", quietly = TRUE)) {
#'   data(mite, mite.env, package = "vegan")
#'   pa <- (mite > 0) * 1
#'   fit <- fit_responses(pa, mite.env$WatrCont)
#'   print(fit)
#'   print(head(summary(fit)))
#'   plot(fit, species = c("Brachy", "LRUG", "Trhypch1", "ONOV"))
#'   print(predict(fit, newx = c(200, 400, 600), species = "LRUG"))
#' }
#' if (requireNamespace("vegan", quietly = TRUE)) {
#'   # Decimal cover, by the quasi-likelihood, along the first axis of a CA.
#'   data(varespec, package = "vegan")
#'   cover <- fit_responses(varespec, vegan::cca(varespec), M = 100, bootstrap = 5)
#'   print(cover)
#'   plot(cover, what = "stability")
#' }
#' @export
fit_responses <- function(comm, x, models = 1:5, family = c("binomial", "poisson", "gaussian"), M = NULL,
                          criterion = c("AICc", "AIC", "BIC"), select = c("criterion", "bootstrap"),
                          min_occurrences = 5, bootstrap = 0, chunk_size = 50, choices = 1,
                          na.action = stats::na.omit, lim = 100, bound = c("allow", "exclude")) {
  family <- match_choice(family)
  bound <- match_choice(bound)
  criterion <- match_choice(criterion)
  select <- match_choice(select)
  models <- sort(unique(check_models(models, "models", highest = 7L)))
  min_occurrences <- check_count(min_occurrences, "min_occurrences", 1)
  bootstrap <- check_count(bootstrap, "bootstrap", 0)
  chunk_size <- check_count(chunk_size, "chunk_size", 1)
  lim <- check_lim(lim)
  if (select == "bootstrap" && bootstrap == 0) {
    stop_arg("select", "is \"bootstrap\", which needs resamples: set `bootstrap` above 0")
  }
  positions <- gradient_positions(x, choices)
  # Along a gradient a site without any of the species is a set of
  # absences, not a fault.
  gradient <- prepare_gradient(comm, positions$x, na.action, empty_sites = TRUE)
  # The table is held by `y` alone (the caller's own where it needed no
  # conversion): it is not copied again, and no temporary is as large as it.
  y <- gradient$comm
  gradient$comm <- NULL
  x <- gradient$x
  if (max(x) == min(x)) stop_arg("x", "must take at least two different values")
  check_fit_span(x)
  columns <- column_summaries(y, x)
  whole <- all(columns$whole)
  if (!whole && family == "poisson") stop_arg("comm", "must hold whole numbers for the poisson family")
  M <- check_trials(M, columns$largest, family, colnames(y))

  occurrences <- stats::setNames(columns$occurrences, colnames(y))
  fitted <- occurrences >= min_occurrences
  if (!any(fitted)) {
    stop_arg("comm", sprintf("has no species at %d or more sites (`min_occurrences`)",
                             min_occurrences))
  }
  if (!all(fitted)) {
    y <- y[, fitted, drop = FALSE]
  } else if (!is.null(attr(y, "dropped_species"))) {
    attr(y, "dropped_species") <- NULL
  }
  M <- M[fitted]
  check_bootstrap_memory(bootstrap, ncol(y), length(models), nrow(y))

  base <- list(x = unname(x), family = family, lim = lim, whole = whole, criterion = criterion,
               select = select, bound = bound)
  seeds <- if (bootstrap > 0) species_streams(ncol(y)) else NULL

  # Each chunk takes every so many species through the table, so that the
  # chunks' work is alike wherever the costly species lie, and workers
  # given the same number of chunks finish together.
  nchunk <- chunk_count(ncol(y), chunk_size)
  chunks <- unname(split(seq_len(ncol(y)), (seq_len(ncol(y)) - 1L) %% nchunk))
  # Tasks name their species, and take their columns of the table only
  # when they run or are sent: a future is sent its own columns alone.
  tasks <- lapply(chunks, function(k) list(species = k, seeds = seeds[k]))
  take <- function(task) c(task, list(y = y[, task$species, drop = FALSE], M = M[task$species]))
  progress <- progressr::progressor(steps = length(tasks))
  parts <- run_tasks(tasks, fit_chunk, base = base, models = models, bootstrap = bootstrap,
                     progress = progress, take = take)
  # The chunks' rows back in the table's order of species.
  rows <- order(unlist(chunks))
  out <- collect_responses(parts, y, x, M, family, models, rows, bound)
  out$lim <- lim
  out$quasi <- !whole && family == "binomial"
  out$positions <- positions$source
  out$na.action <- omitted_sites(gradient)
  out$not_fitted <- occurrences[!fitted]
  out$raw_mean <- stats::setNames((columns$weighted / columns$total)[fitted], colnames(y))
  join <- function(what) {
    joined <- do.call(rbind, lapply(parts, function(p) p$features[[what]]))
    if (!is.null(joined)) joined[rows, , drop = FALSE]
  }
  choose_models(out, criterion, select,
                computed = list(features = join("features"), intervals = join("intervals")))
}

# The site positions of `x`: a vector of scores, anything rescale_gradient()
# takes as `x` (an axis of an ordination by `choices`, a one-column data
# frame or matrix), or a rescale_gradient() result, whose rescaled scores
# are used. `source` says which, for print().
gradient_positions <- function(x, choices) {
  if (inherits(x, "sedge_rescale_axes")) {
    picked <- check_choices(choices, length(x), names(x))
    if (length(picked) != 1L) stop_arg("choices", "must pick one axis of `x`")
    x <- x[[picked]]
  }
  if (inherits(x, "sedge_rescale")) {
    axis <- if (is.null(x$axis)) "" else paste0(" (axis ", x$axis, ")")
    return(list(x = x$scores, source = paste0("rescaled site scores of rescale_gradient()", axis)))
  }
  axes <- gradient_axes(x, choices)
  if (length(axes) != 1L) stop_arg("choices", "must pick one axis of `x`")
  plain <- is.numeric(x) && is.null(dim(x)) && !is.object(x)
  list(x = axes[[1L]], source = if (!plain) paste("axis", names(axes)))
}

# The sites left out for NA positions, named, as na.omit() marks them.
omitted_sites <- function(gradient) {
  if (!length(gradient$omitted)) return(NULL)
  structure(stats::setNames(gradient$omitted, gradient$sites[gradient$omitted]), class = "omit")
}

# The curves' coefficients are reported on the scale of x, where their
# slopes are the fitted ones over the range of x: a range beyond the
# largest double or below 2^-1000 would overflow them. Where x lies far
# from 0 for its range, b x cancels against a in a + b x, so the curves on
# the scale of x, and their log-likelihoods, fall short of the fits.
check_fit_span <- function(x) {
  span <- max(x) - min(x)
  if (span == Inf || span < 2^-1000) {
    stop_arg("x", "must span from 2^-1000 to the largest double (it spans ",
             format(span, digits = 3), "); rescale it")
  }
  offset <- max(abs(x)) / span
  if (offset > 1e6) {
    warning(sprintf(paste0("`x` lies %s times its range from 0: the curves' coefficients ",
                           "on its scale lose precision; subtract a constant from `x`"),
                    format(offset, digits = 2)), call. = FALSE)
  }
}

# One task: all models for a chunk of species, and for each species its
# bootstrap refits, all in one call of the engine: species by species
# fitted x models (x 5 coefficients) x samples.
fit_chunk <- function(task, base, models, bootstrap, progress) {
  y <- task$y
  M <- task$M
  fit <- engine_fits(base$x, y, M, base$family, models, base$lim, base$whole)
  boot <- NULL
  if (bootstrap > 0) {
    nsp <- ncol(y)
    nmod <- length(models)
    boot <- list(ll = array(NA_real_, c(nsp, nmod, bootstrap)),
                 par = array(NA_real_, c(nsp, nmod, length(response_parameters), bootstrap)),
                 bound = array(NA, c(nsp, nmod, bootstrap)))
    for (j in seq_len(nsp)) {
      weight <- bootstrap_weights(task$seeds[[j]], length(base$x), bootstrap)
      refit <- engine_fits(base$x, y[, j, drop = FALSE], M[j], base$family, models,
                           base$lim, base$whole, weight)
      for (k in seq_len(nmod)) {
        boot$ll[j, k, ] <- refit$ll[[k]]
        boot$bound[j, k, ] <- refit$bound[[k]]
        boot$par[j, k, , ] <- t(refit$par[[k]])
      }
    }
  }
  # The features of each species' chosen curve, the slowest part of the
  # result after the fits, are computed here too: a task's species are all
  # they need.
  part <- list(fit = fit, boot = boot)
  chosen <- with_choices(collect_responses(list(part), y, base$x, M, base$family, models,
                                           bound = base$bound),
                         base$criterion, base$select)
  part$features <- species_features(chosen, match(chosen$chosen, models))
  progress()
  part
}

# A random-number stream per species, drawn from the caller's random state,
# so that bootstrap samples do not depend on how species are split up.
species_streams <- function(nsp) {
  start <- c(10407L, sample.int(.Machine$integer.max, 6L, replace = TRUE))
  streams <- vector("list", nsp)
  for (j in seq_len(nsp)) {
    start <- parallel::nextRNGStream(start)
    streams[[j]] <- start
  }
  streams
}

# Site counts of `bootstrap` resamples (sites x samples) from a species'
# own stream; the caller's random state is left as it was.
bootstrap_weights <- function(seed, nsite, bootstrap) {
  restore <- saved_random_state()
  on.exit(restore())
  assign(".Random.seed", seed, envir = globalenv())
  vapply(seq_len(bootstrap), function(b) {
    as.double(tabulate(sample.int(nsite, nsite, replace = TRUE), nsite))
  }, numeric(nsite))
}

information_criteria <- function(ll, npar, n) {
  k <- matrix(npar, nrow(ll), length(npar), byrow = TRUE)
  aic <- -2 * ll + 2 * k
  correction <- ifelse(n - k - 1 > 0, 2 * k * (k + 1) / (n - k - 1), Inf)
  list(AIC = aic, AICc = aic + correction, BIC = -2 * ll + log(n) * k)
}

# The parts' fits joined, their species (rows) in the order `rows` puts
# them. `admissible`: the fits the choice may take, all of them or, with
# `bound = "exclude"`, those not at the bound.
collect_responses <- function(parts, y, x, M, family, models, rows = seq_len(ncol(y)),
                              bound = "allow") {
  species <- colnames(y)
  labels <- as.character(models)
  stack <- function(what) {
    out <- do.call(rbind, lapply(parts, function(p) do.call(cbind, p$fit[[what]])))
    out <- out[rows, , drop = FALSE]
    dimnames(out) <- list(species, labels)
    out
  }
  loglik <- stack("ll")
  at_limit <- stack("bound")
  at_bound <- stack("at_bound")
  coefficients <- array(NA_real_, c(length(species), length(models), length(response_parameters)),
                        list(species, labels, response_parameters))
  for (k in seq_along(models)) {
    par <- do.call(rbind, lapply(parts, function(p) p$fit$par[[k]]))
    coefficients[, k, ] <- par[rows, , drop = FALSE]
  }
  # The gaussian family's variance is one more parameter of every model.
  npar <- response_npar[labels] + (family == "gaussian")
  ic <- information_criteria(loglik, npar, length(x))
  for (name in names(ic)) dimnames(ic[[name]]) <- dimnames(loglik)
  out <- list(coefficients = coefficients, loglik = loglik, npar = npar, AIC = ic$AIC,
              AICc = ic$AICc, BIC = ic$BIC, at_limit = at_limit, step = stack("step"),
              at_bound = at_bound, admissible = if (bound == "allow") !is.na(at_bound) else !at_bound,
              y = y, x = x, M = stats::setNames(M, species), family = family, models = models,
              nobs = length(x), build = parts[[1]]$fit$build)
  if (!is.null(parts[[1]]$boot)) out$resamples <- bind_resamples(parts, species, labels, rows)
  out
}

# The chunks' refits on the resamples joined species by species, in the
# order `rows` puts them.
bind_resamples <- function(parts, species, labels, rows) {
  join <- function(what) {
    arrays <- lapply(parts, function(p) p$boot[[what]])
    dims <- dim(arrays[[1]])
    out <- array(NA, c(length(species), dims[-1]))
    storage.mode(out) <- storage.mode(arrays[[1]])
    row <- 0L
    for (a in arrays) {
      these <- row + seq_len(dim(a)[1])
      if (length(dims) == 3L) out[these, , ] <- a else out[these, , , ] <- a
      row <- row + dim(a)[1]
    }
    if (length(dims) == 3L) out[rows, , , drop = FALSE] else out[rows, , , , drop = FALSE]
  }
  named <- function(what, ...) {
    out <- join(what)
    dimnames(out) <- list(species, labels, ...)
    out
  }
  resample <- seq_len(dim(parts[[1]]$boot$ll)[3])
  list(loglik = named("ll", resample), coefficients = named("par", response_parameters, resample),
       at_limit = named("bound", resample))
}

# Each species' model: the lowest criterion, or with select = "bootstrap"
# the model chosen most often over the resamples where that is another
# (ties go to the criterion's choice, then to the simpler model). Adds the
# Akaike weights, the shares of resamples choosing each model and the
# table of curve features (see response_table() for `computed`).
choose_models <- function(out, criterion, select, computed) {
  out <- with_choices(out, criterion, select)
  out$species <- response_table(out, computed = computed)
  out
}

# The fits with each species' model chosen: all but the table of features.
with_choices <- function(out, criterion, select) {
  ic <- out[[criterion]]
  # Fits the choice may not take count as infinitely bad, unless a
  # species has no other.
  barred <- !out$admissible & rowSums(out$admissible) > 0
  ic[barred] <- Inf
  species <- rownames(ic)
  by_criterion <- out$models[max.col(-ic, ties.method = "first")]
  chosen <- stats::setNames(by_criterion, species)
  out$criterion <- criterion
  out$select <- select
  out$weights <- akaike_weights(ic)
  if (!is.null(out$resamples)) {
    out$bootstrap <- resample_shares(out, criterion)
    if (select == "bootstrap") {
      shares <- out$bootstrap
      own <- shares[cbind(seq_along(species), match(by_criterion, out$models))]
      most <- max.col(shares, ties.method = "first")
      switch_to <- shares[cbind(seq_along(species), most)] > own
      chosen[switch_to] <- out$models[most[switch_to]]
    }
  }
  out$chosen <- chosen
  out$chosen_by_criterion <- stats::setNames(by_criterion, species)
  out$switched <- species[chosen != by_criterion]
  class(out) <- "sedge_responses"
  out
}

# exp(-delta / 2) normalised over the models of each species, delta the
# difference to the species' lowest criterion.
akaike_weights <- function(ic) {
  delta <- ic - apply(ic, 1, min)
  w <- exp(-delta / 2)
  w / rowSums(w)
}

# Species x model shares of the resamples in which each model has the
# lowest criterion (resamples have as many sites as the table).
resample_shares <- function(out, criterion) {
  ll <- out$resamples$loglik
  counts <- matrix(0, dim(ll)[1], dim(ll)[2], dimnames = dimnames(ll)[1:2])
  for (b in seq_len(dim(ll)[3])) {
    ic <- information_criteria(matrix(ll[, , b], dim(ll)[1]), out$npar, out$nobs)[[criterion]]
    pick <- cbind(seq_len(nrow(counts)), max.col(-ic, ties.method = "first"))
    counts[pick] <- counts[pick] + 1
  }
  counts / dim(ll)[3]
}

# Trials per species; the table is checked against them through each
# species' largest entry.
check_trials <- function(M, largest, family, species) {
  nsp <- length(largest)
  if (is.null(M)) M <- if (family == "binomial") rep(1, nsp) else largest
  if (!is.numeric(M) || !(length(M) %in% c(1L, nsp)) || anyNA(M) || any(!is.finite(M)) ||
      any(M <= 0) || (family == "binomial" && any(M != round(M)))) {
    stop_arg("M", sprintf("must be %s, one or one per species (%d)",
                          if (family == "binomial") "positive whole numbers" else "positive numbers",
                          nsp))
  }
  M <- rep_len(as.double(M), nsp)
  if (family == "binomial" && any(largest > M)) {
    stop_arg("comm", "has entries above `M` (", name_list(species[largest > M]),
             "): the binomial family counts successes out of M trials")
  }
  M
}

# The resamples' fits are kept: five coefficients, a log-likelihood and a
# flag per species, model and resample, and each species' site counts of
# all its resamples while it is fitted. Refused before any work where that
# is more than the memory free.
check_bootstrap_memory <- function(bootstrap, nsp, nmodels, nsite) {
  if (bootstrap == 0) return(invisible())
  needed <- 8 * bootstrap * (7 * nsp * nmodels + nsite)
  available <- memory_available()
  if (needed > available) {
    stop_arg("bootstrap", sprintf(paste("of %d resamples keeps about %.1f GB of fits for %d species",
                                        "and %d models; %.1f GB are free"),
                                  bootstrap, needed / 2^30, nsp, nmodels, available / 2^30))
  }
}

# The steepness limit: slopes on the gradient scaled to [0, 1] of at most
# 1e6 (steeper ones overflow on the scale of a short gradient), or none.
check_lim <- function(lim) {
  if (!is.numeric(lim) || length(lim) != 1L || is.na(lim) || !(lim > 0) ||
      (is.finite(lim) && lim > 1e6)) {
    stop_arg("lim", "must be a single number above 0 and at most 1e6, or Inf")
  }
  as.double(lim)
}
