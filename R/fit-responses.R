#' Fit response curves to every species of a table
#'
#' For every species (column of `comm`), maximum-likelihood fits of the
#' hierarchical logistic response models of Huisman, Olff and Fresco (1993)
#' along the site positions `x`: flat (model 1), monotone sigmoid (2),
#' sigmoid with a plateau (3), symmetric unimodal (4) and skewed unimodal
#' (5), as evaluated by [hof_response()], and when asked for the bimodal
#' models 6 (two humps of one shape) and 7 (the second hump skewed). The
#' literature names the models I to VII (I to V after Huisman, Olff and
#' Fresco; VI and VII, the bimodal ones, after Jansen and Oksanen 2013);
#' `print()`, `summary()` and the plots give those names beside the
#' numbers. For each species the model with the lowest information
#' criterion among the fits that the data support is chosen (with `select =
#' "bootstrap"`, the resamples may replace it by a simpler one), and what its curve says
#' (optimum, top, niche limits and more) is reported.
#'
#' @details
#' **Families.** With `family = "binomial"` an entry y is the number of
#' successes out of `M` trials, with mean \eqn{M\mu}{M * mu}: presence-absence with
#' `M = 1`, frequencies in `M` subplots, or percentage cover with `M = 100`.
#' With `family = "poisson"` entries are counts with mean \eqn{M\mu}{M * mu}; as
#' \eqn{\mu} is at most 1, `M` is the largest mean count the curve can
#' reach, and by default it is each species' largest count. Entries that the
#' family cannot take (more than `M`, non-integers for the poisson) are an
#' error. With `family = "gaussian"` entries are responses on
#' a continuous scale (biomass, cover measured as a continuous quantity) with
#' mean \eqn{M\mu}{M * mu} and normal errors of one variance, estimated by the
#' mean squared residual; `M` is again the largest mean the curve can reach,
#' each species' largest response by default. Its log-likelihood is the
#' normal one with the variance at its estimate, and the information
#' criteria count the variance as one more parameter of every model. Each
#' species' responses are fitted divided by the power of two just below its
#' `M` (and their log-likelihood lowered by n times the log of that power
#' back), so that the fits hold at every scale of the data from 1e-300 to
#' 1e300: multiplying the responses by s changes no curve and lowers every
#' log-likelihood by n log(s).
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
#' **Choice of model.** Each species' model is the one of lowest
#' `criterion` among its admissible fits (below). With `"QAICc"`, the
#' default for counts and for successes out of `M` > 1 trials, and
#' `"QAIC"`, the log-likelihood is divided by the species' dispersion
#' \eqn{\hat c}{c}, the Pearson \eqn{\chi^2}{chi-squared} of its most complex
#' fitted model (the most parameters; of two as many, the higher
#' likelihood) over its residual degrees of freedom n - k, taken as at
#' least 1, and \eqn{\hat c}{c} counts as one parameter more:
#' \eqn{QAIC = -2 \log L / \hat c + 2k'}{QAIC = -2 logLik / c + 2k'} with
#' k' = k + 1, and QAICc adds \eqn{2k'(k'+1)/(n-k'-1)}{2k'(k' + 1)/(n - k' - 1)}
#' (Burnham and Anderson 2002). Counts and cover commonly vary far more
#' than the poisson and binomial families allow; AICc then takes every
#' excess of a site as information and prefers curves that follow it (a
#' skewed hump, a rise or fall at the first or last sites), where QAICc
#' weighs the models by the variation the data show. Presences and
#' absences keep AICc: their variance follows from their mean, so
#' \eqn{\hat c}{c} cannot be estimated from them (it is `NA`, as for the
#' gaussian family, whose variance is estimated, and taken as 1). The
#' dispersion is in `dispersion` and in `summary()`, and a warning of class
#' `"sedge_overdispersed"` names the species whose \eqn{\hat c}{c} is above
#' 4. The criterion's differences give each species' Akaike weights,
#' \eqn{e^{-\Delta_m/2} / \sum_j e^{-\Delta_j/2}}{exp(-delta_m / 2) / sum(exp(-delta_j / 2))}
#' over its admissible fits (0 for the others), \eqn{\Delta_m}{delta_m} the
#' model's criterion less the species' lowest (for `criterion = "BIC"` they
#' are the weights of BIC).
#'
#' *Admissible fits.* A fit of models 4 to 7 may be chosen only where each
#' of its humps rests on at least `min_support` occurrences (sites where
#' the species is present) within its central limits, where the curve is at
#' least \eqn{e^{-1/2}}{exp(-1/2)} of the hump's top: this keeps a spike on
#' one or two sites out of the choice in every family. A fit of model 6 or 7
#' needs moreover two peaks inside the sampled range (the curve rises to
#' each and falls from it, so a rise to an end of the range is no peak),
#' with a dip between them below `max_dip` times the lower peak; each hump
#' is then the curve on its side of the dip. Humps and peaks are read from
#' the curve as [predict.sedge_responses()] evaluates it, on a grid of 1024
#' intervals over the sampled range and at the sites. A fit that fails is
#' still reported: `flags` says why ("few occurrences", "one peak",
#' "shallow dip") and `admissible` is `FALSE`. Models 1 to 3 are always
#' admissible; were no fitted model admissible (only where model 1 is not
#' fitted), the simplest fitted model is chosen.
#'
#' *The bootstrap.* With `bootstrap > 0` every model is refitted on each
#' resample of the sites, and the resample chooses by the same criterion
#' (with the species' dispersion from the table) among its own admissible
#' fits, judged on the sites it drew; `bootstrap` holds the share of
#' resamples choosing each model and `resample_weights` each model's
#' Akaike weight averaged over them. With `select = "bootstrap"`,
#' `bootstrap_rule` says when the resamples replace the criterion's choice:
#' `"simpler"` (the default), the model most resamples choose where it is
#' simpler (a lower model number) and chosen more often than the
#' criterion's (a tie keeps the criterion's choice); `"always"`, the model
#' most resamples choose wherever it is chosen more often than the
#' criterion's; `"weight"`, the model of highest mean weight where it is
#' simpler and of higher mean weight than the criterion's. Of models equally
#' supported the simplest counts, and only admissible models replace the
#' choice. The conservative rule is the default because resamples favour
#' complex models: each repeats some sites and leaves others out, and more
#' complex curves follow the noise of each of them, so the most frequent
#' model of the resamples is more often a more complex one than the
#' table supports. Allowed only to simplify the choice, the resamples
#' guard against overfitting without licensing it. `switched` names the
#' species whose model the resamples changed, and `print()` lists them.
#'
#' **Fitting.** Every species is fitted in compiled code (the package's
#' second library), one species at a time, on the gradient scaled to
#' \[-1/2, 1/2\]; coefficients are reported on the scale of `x` (those of
#' the bimodal models on its range scaled to \[0, 1\]). Each fit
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
#' **Bimodal models.** Models 6 and 7 are defined on the sampled range
#' scaled to \[0, 1\], \eqn{t = (x - lo)/(hi - lo)}{t = (x - lo) / (hi - lo)}
#' from the lowest site to the highest, as Jansen and Oksanen (2013)
#' publish them, and their coefficients are reported on that scale (see
#' [bimodal_response()], which evaluates them on `x`). With
#' \eqn{h(t) = 1/(1 + e^{a + bt}) \cdot 1/(1 + e^{c - bt})}{h(t) = 1/(1 + exp(a + b t)) * 1/(1 + exp(c - b t))},
#' the symmetric hump of model 4, model 6 is \eqn{h(t) + h(t - d)}{h(t) + h(t - d)}:
#' two humps of the same shape, the second shifted by d; model 7 is
#' \eqn{h(t) + 1/(1 + e^{a + b(t - d)}) \cdot 1/(1 + e^{c - f(t - d)})}{h(t) + 1/(1 + exp(a + b (t - d))) * 1/(1 + exp(c - f (t - d)))},
#' the second hump skewed by its own slope f (five parameters); both humps
#' rise from c at their own origin (0 and d). They are fitted only when
#' `models` includes them (the default is 1 to 5); model 6 is fitted with
#' model 4 and model 7 with model 6. Model 7 nests model 6 (f = b), and its
#' log-likelihood is never below model 6's; model 6 does not nest model 4
#' (its second hump is as high as the first). Model 6 is reported with
#' b >= 0 and d >= 0 (the second hump on the right), as the same curve has
#' four forms. Model 6 starts from the fit of model 4 moved onto the two
#' largest clusters of occurrences (the two highest peaks of the share of
#' successes smoothed along the gradient with a gaussian kernel of 1/20 of
#' its range), with the second hump the gap between the clusters away, from
#' humps as wide as a quarter and an eighth of that gap at the clusters,
#' from model 4's fit with the second hump a whole range away, and from
#' model 4's hump split into two halves that hand over in its middle (for
#' species present nearly everywhere); model 7
#' starts from model 6's fit (f = b, in both of the forms that put either
#' hump second) and from it with f 1.5 and 3 times steeper and less steep,
#' the second hump where it was and moved to rise where it rose.
#' Every start first climbs three steps; the climbs to the tops then run in
#' the order of where those steps got. Their log-likelihood runs over the
#' sites in vectors, as that of models 1 to 5. The shift d is bounded by
#' the range (|d| <= 1), the slopes b and f by `lim` and the intercepts by
#' `lim + 40` as for the other models.
#'
#' *At most 1 for the binomial family.* A sum of two humps can exceed 1
#' where they overlap, and a binomial curve above 1 is not a probability.
#' The search stays where \eqn{\mu \le 1}{mu <= 1} over the whole sampled
#' range, between the sites as well as at them (to within 1e-10): a curve
#' above that anywhere has a log-likelihood of \eqn{-\infty}{-Inf}, so the
#' damped Newton ascent, which only takes steps that do not lower the
#' likelihood, refuses every step across, and every start above 1 is first
#' lowered, both humps together, until it is not. Each hump is log-concave,
#' so the sum is highest between the two humps' peaks, where it is bounded
#' piece by piece of a fine grid and searched where the bound does not
#' decide. A fit that reaches 1 (within 1e-9) is flagged in `at_limit`.
#' The poisson and gaussian families have no such bound: their curve is a
#' mean of \eqn{M\mu}{M * mu}.
#'
#' *Direction and origin.* On the unit scale, shifting `x` or changing its
#' unit changes neither bimodal model, and the same fit results up to
#' rounding. Reversing `x` mirrors a model 6 curve into a model 6 curve
#' (its humps trade places); the mirror image of a model 7 curve, a
#' symmetric hump followed by a skewed one, is not a model 7 curve unless
#' f = b, so model 7 fitted on `-x` may reach another likelihood than on
#' `x`. Where a fit follows the bound of 1 between the sites, the ascent
#' stops where its damped steps no longer gain, which rounding moves: such
#' fits (flagged in `at_limit`) may differ a little under a shift or a
#' reversal of `x`.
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
#' **Problems raised.** The fit's problems are warnings of class
#' `"sedge_fit_warning"` and of a class of their own for each kind, one of
#' each kind a call, naming in its `species` element every species it
#' concerns; the result keeps them in `warnings` and `print()` shows them:
#' \describe{
#'   \item{`sedge_fit_step`}{a species' chosen curve is a step: the data
#'     are separated and the likelihood is highest at infinite steepness
#'     (see `step`);}
#'   \item{`sedge_fit_at_limit`}{a species' chosen curve, no step, is held
#'     at the steepness limit `lim` (see `at_bound`);}
#'   \item{`sedge_fit_reaches_one`}{a chosen bimodal binomial curve reaches
#'     1 at a site (within 1e-9);}
#'   \item{`sedge_fit_quasi`}{binomial entries that are not all whole
#'     numbers were fitted by the quasi-likelihood (see Decimal data);}
#'   \item{`sedge_fit_ties`}{no criterion of a species' models is finite (too
#'     few sites for even model 1's AICc), so its Akaike weights are not
#'     defined and the simplest model fitted was chosen by the order of ties;}
#'   \item{`sedge_overdispersed`}{the data of a species vary more than its family
#'     allows (see Choice of model);}
#'   \item{`sedge_fit_offset`}{the positions lie more than 10^6 times their
#'     range from 0 (see `x`).}
#' }
#' Species left out for fewer than `min_occurrences` occurrences are said
#' in a message (class `"sedge_fit_not_fitted"`), not a warning. Under a
#' plan of several workers each condition reaches the caller once.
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
#'   matrix (also of the Matrix package) or data frame of numeric columns
#'   (list columns are refused), or one species as a numeric vector (named
#'   after the argument); whole numbers for the poisson family.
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
#'   (counts) or `"gaussian"` (continuous responses): the name, the family
#'   function (`binomial`, as [stats::glm()] takes it) or a family object
#'   (`poisson()`), with the family's default link only (the curves are the
#'   models' own; any other link is an error).
#' @param M The number of trials (binomial) or the largest mean (poisson,
#'   gaussian): a single number, or one per species, matched by name where
#'   named (every species fitted named once, names of no species an error),
#'   else in order, one per species kept or one per column of `comm`
#'   (species that never occur included). Entries above it are an error.
#'   `NULL`, the default, means 1 for the binomial and each species'
#'   largest entry otherwise.
#' @param criterion The information criterion that chooses each species'
#'   model: `"AICc"` (AIC plus \eqn{2k(k+1)/(n-k-1)}{2k(k + 1)/(n - k - 1)} for
#'   k parameters and n sites, infinite where n - k - 1 is not positive),
#'   `"AIC"`, `"BIC"`, or `"QAICc"` and `"QAIC"`, which allow for each
#'   species' dispersion (see Details). `NULL`, the default, means `"QAICc"`
#'   for the poisson family and for the binomial with `M` above 1, `"AICc"`
#'   otherwise.
#' @param select `"criterion"`: each species' model is the criterion's
#'   choice; `"bootstrap"` (needs `bootstrap > 0`): the resamples may
#'   replace it, by `bootstrap_rule`.
#' @param bootstrap_rule With `select = "bootstrap"`, when the resamples
#'   replace the criterion's choice: `"simpler"` (the default), by the model
#'   most of them choose where it is simpler; `"always"`, by the model most
#'   of them choose; `"weight"`, by the model of highest mean Akaike weight
#'   over them where it is simpler (see Details).
#' @param min_support The fewest occurrences on which each hump of a fit of
#'   models 4 to 7 must rest, within its central limits, for the fit to be
#'   chosen (0 for no such rule).
#' @param max_dip A fit of model 6 or 7 is chosen only where the dip
#'   between its two peaks is below `max_dip` times the lower peak: a number
#'   above 0 and at most 1.
#' @param min_occurrences Species at fewer sites than this are listed in
#'   the result (and a message) but not fitted.
#' @param bootstrap The number of bootstrap samples of the sites; for each,
#'   all models are refitted and their fits kept (56 bytes per species,
#'   model and sample, and while the fits are made about 12 per site and
#'   800 more per sample: a number that needs more memory than is free is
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
#' @param keep_table Whether the result keeps the table (as `y`), which
#'   [residuals()][residuals.sedge_responses()], [deviance()][deviance.sedge_responses()]
#'   and [plot()][plot.sedge_responses()] need; without it they say so.
#'   `fitted()`, `predict()`, `summary()` and the criteria need only the
#'   curves.
#' @return An object of class `"sedge_responses"`, a list with
#'   \describe{
#'     \item{`coefficients`}{species x model x parameter array of a, b, c,
#'       d and f on the scale of `x`, such that [hof_response()] (or the
#'       compiled `HOF`) with them gives the fitted \eqn{\mu} of models 1 to
#'       5; those of models 6 and 7 on the sampled range scaled to \[0, 1\],
#'       where [bimodal_response()] evaluates them (see Details); parameters a model does not use are 0, model 4 has d =
#'       b, d is the shift of the second hump for models 6 and 7, and f,
#'       model 7's own, is `NA` for the other models;}
#'     \item{`loglik`, `AIC`, `AICc`, `BIC`, `QAIC`, `QAICc`}{species x model
#'       matrices;}
#'     \item{`dispersion`}{each species' dispersion \eqn{\hat c}{c} (before it
#'       is taken as at least 1; `NA` where it is not estimated);}
#'     \item{`flags`, `admissible`}{species x model matrices: why a fit may
#'       not be chosen (`""` where it may), and whether it may;}
#'     \item{`npar`}{the number of parameters of each model;}
#'     \item{`chosen`}{the chosen model of each species;}
#'     \item{`chosen_by_criterion`, `switched`}{the criterion's choice, and
#'       the species whose model the bootstrap changed (`select =
#'       "bootstrap"`);}
#'     \item{`weights`}{species x model matrix of Akaike weights from
#'       `criterion` over the admissible fits;}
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
#'     \item{`search_steps`, `search_end`}{species x model matrices of
#'       how each fit's search ended: the steps taken by the climb it ended
#'       with (integer; 0 where that climb, often a refinement on all
#'       sites of a search on pooled ones, started at the top, and for
#'       model 1, fitted in closed form; a nested model's where its curve
#'       stands in), and
#'       (character) `"at the bound"` where the fit is `at_bound`, else
#'       `"step"` where it is a `step`, else `"step limit"` where the limit
#'       on steps stopped the climb before it settled, else `"converged"`,
#'       settled on the tolerance;}
#'     \item{`admissible`}{species x model logical matrix: the fits the
#'       choice of model may take (see `bound`);}
#'     \item{`build`}{the build of the likelihood that ran: `"plain"`,
#'       `"avx2"` or `"avx512"` (see [sedge-package]);}
#'     \item{`bootstrap`}{with `bootstrap > 0`, a species x model matrix of
#'       the share of bootstrap samples in which each model was chosen;}
#'     \item{`resample_weights`}{with `bootstrap > 0`, a species x model
#'       matrix of each model's Akaike weight averaged over the resamples;}
#'     \item{`resamples`}{with `bootstrap > 0`, the fits of every model on
#'       every resample: `loglik`, `at_limit` and `admissible` (species x
#'       model x resample) and `coefficients` (species x model x parameter x
#'       resample);}
#'     \item{`warnings`}{the problems of the fit, as raised (see Details),
#'       a list of conditions;}
#'     \item{`occurrences`, `abundance`}{each fitted species' number of
#'       sites and the sum of its entries (named by species);}
#'     \item{`not_fitted`}{the species with fewer than `min_occurrences`
#'       occurrences (a named vector of their occurrences);}
#'     \item{`raw_mean`}{each fitted species' mean position, weighted by
#'       its entries (named by species);}
#'     \item{`na.action`}{the sites left out for `NA` positions (class
#'       `"omit"`, named by site), or `NULL`;}
#'     \item{`y`, `x`, `M`, `family`, `criterion`, `select`, `rule`,
#'       `min_support`, `max_dip`, `models`, `lim`, `nobs`, `quasi`,
#'       `positions`, `gradient_name`}{the data and settings of the fit
#'       (`y`, the table, with `keep_table = TRUE` only; `rule`: the
#'       `bootstrap_rule`; `quasi`: entries that are not whole numbers were
#'       fitted by the
#'       quasi-likelihood; `positions`: where the positions came from, for a
#'       `x` that is not a plain vector; `gradient_name`: the name of the
#'       positions, an axis or the expression given, which labels the
#'       plots).}
#'   }
#' @references
#' Huisman, J., Olff, H. and Fresco, L.F.M. (1993) A hierarchical set of
#' models for species response analysis. *Journal of Vegetation Science*
#' **4**, 37--46. \doi{10.2307/3235732}
#'
#' Jansen, F. and Oksanen, J. (2013) How to model species responses along
#' ecological gradients -- Huisman-Olff-Fresco models revisited. *Journal of
#' Vegetation Science* **24**, 1108--1117. \doi{10.1111/jvs.12050}
#'
#' Oksanen, J. and Minchin, P.R. (2002) Continuum theory revisited: what
#' shape are species responses along ecological gradients? *Ecological
#' Modelling* **157**, 119--129. \doi{10.1016/S0304-3800(02)00190-4}
#'
#' Burnham, K.P. and Anderson, D.R. (2002) *Model Selection and Multimodel
#' Inference: A Practical Information-Theoretic Approach*, 2nd ed.
#' Springer, New York.
#' Jansen, F. and Oksanen, J. (2013) How to model species responses along
#' ecological gradients -- Huisman-Olff-Fresco models revisited. *Journal of
#' Vegetation Science* **24**, 1108--1117. \doi{10.1111/jvs.12050}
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
#'   fit <- fit_responses(pa, mite.env$WatrCont, keep_table = TRUE)
#'   print(fit)
#'   print(head(summary(fit)))
#'   plot(fit, species = c("Brachy", "LRUG", "Trhypch1", "ONOV"))
#'   print(predict(fit, newdata = c(200, 400, 600), species = "LRUG"))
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
                          criterion = NULL, select = c("criterion", "bootstrap"),
                          bootstrap_rule = c("simpler", "always", "weight"), min_support = 3,
                          max_dip = 3 / 4, min_occurrences = 5, bootstrap = 0, chunk_size = 50, choices = 1,
                          na.action = stats::na.omit, lim = 100, bound = c("allow", "exclude"),
                          keep_table = FALSE) {
  comm_name <- deparse1(substitute(comm))
  x_name <- deparse1(substitute(x))
  family <- response_family(family)
  bound <- match_choice(bound)
  if (!is.null(criterion)) criterion <- match_choice(criterion, criterion_names)
  select <- match_choice(select)
  bootstrap_rule <- match_choice(bootstrap_rule)
  min_support <- check_count(min_support, "min_support", 0)
  if (!is.numeric(max_dip) || length(max_dip) != 1L || is.na(max_dip) || max_dip <= 0 ||
      max_dip > 1) {
    stop_arg("max_dip", "must be a single number above 0 and at most 1")
  }
  models <- sort(unique(check_models(models, "models", highest = 7L)))
  min_occurrences <- check_count(min_occurrences, "min_occurrences", 1)
  bootstrap <- check_count(bootstrap, "bootstrap", 0)
  chunk_size <- check_count(chunk_size, "chunk_size", 1)
  lim <- check_lim(lim)
  check_flag(keep_table, "keep_table")
  if (select == "bootstrap" && bootstrap == 0) {
    stop_arg("select", "is \"bootstrap\", which needs resamples: set `bootstrap` above 0")
  }
  # One species given as a vector is a table of one column, named after it.
  if ((is.numeric(comm) || is.logical(comm)) && is.null(dim(comm))) {
    comm <- matrix(comm, ncol = 1L, dimnames = list(names(comm), comm_name))
  }
  positions <- gradient_positions(x, choices, x_name)
  given_species <- table_species(comm)
  # Along a gradient a site without any of the species is a set of
  # absences, not a fault.
  gradient <- prepare_gradient(comm, positions$x, na.action, empty_sites = TRUE)
  rm(comm)
  # The table is held by `y` alone (the caller's own where it needed no
  # conversion): it is not copied again, and no temporary is as large as it.
  y <- gradient$comm
  gradient$comm <- NULL
  x <- gradient$x
  if (max(x) == min(x)) stop_arg("x", "must take at least two different values")
  offset <- check_fit_span(x)
  columns <- column_summaries(y, x)
  whole <- all(columns$whole)
  if (!whole && family == "poisson") stop_arg("comm", "must hold whole numbers for the poisson family")
  M <- check_trials(M, columns$largest, family, colnames(y), given_species)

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
  check_bootstrap_memory(bootstrap, ncol(y), models, nrow(y))

  criterion <- criterion %||% default_criterion(family, M)
  rules <- list(min_support = min_support, max_dip = max_dip, positions = hump_positions(x),
                bound = bound)
  base <- list(x = unname(x), family = family, lim = lim, whole = whole,
               choice = list(family = family, whole = whole, models = models,
                             criterion = criterion, select = select, rule = bootstrap_rule,
                             rules = rules))
  seeds <- if (bootstrap > 0) species_streams(ncol(y)) else NULL
  scale <- response_scales(M, family)

  # Each chunk takes every so many species through the table, so that the
  # chunks' work is alike wherever the costly species lie, and workers
  # given the same number of chunks finish together.
  nchunk <- chunk_count(ncol(y), chunk_size)
  chunks <- unname(split(seq_len(ncol(y)), (seq_len(ncol(y)) - 1L) %% nchunk))
  # Tasks name their species, and take their columns of the table only
  # when they run or are sent: a future is sent its own columns alone.
  tasks <- lapply(chunks, function(k) list(species = k, seeds = seeds[k]))
  take <- function(task) {
    k <- task$species
    if (is.null(scale)) return(c(task, list(y = y[, k, drop = FALSE], M = M[k])))
    c(task, list(y = sweep(y[, k, drop = FALSE], 2L, scale[k], "/"), M = M[k] / scale[k],
                 shift = -length(x) * log(scale[k])))
  }
  progress <- progressr::progressor(steps = length(tasks))
  parts <- run_tasks(tasks, fit_chunk, base = base, models = models, bootstrap = bootstrap,
                     progress = progress, take = take)
  # The chunks' rows back in the table's order of species.
  build <- attr(parts[[1L]], "build")
  out <- bind_parts(parts, order(unlist(chunks)))
  rm(parts)
  computed <- list(features = out$features, intervals = out$intervals)
  out$features <- out$intervals <- NULL
  species <- colnames(y)
  out <- c(out, list(npar = response_npar[as.character(models)] + (family == "gaussian"),
                     y = if (keep_table) y, x = x, M = stats::setNames(M, species),
                     family = family, models = models, nobs = length(x), criterion = criterion,
                     select = select, rule = bootstrap_rule, min_support = min_support,
                     max_dip = max_dip, lim = lim, build = build,
                     switched = species[out$chosen != out$chosen_by_criterion]))
  rm(y)
  out$quasi <- !whole && family == "binomial"
  out$positions <- positions$source
  out$gradient_name <- positions$name
  out$na.action <- omitted_sites(gradient)
  out$not_fitted <- occurrences[!fitted]
  out$occurrences <- occurrences[fitted]
  out$abundance <- stats::setNames(columns$total[fitted], species)
  out$raw_mean <- stats::setNames((columns$weighted / columns$total)[fitted], species)
  out$warnings <- offset
  overdispersed <- species[which(out$dispersion > 4)]
  if (length(overdispersed)) {
    out <- add_fit_warning(out, "sedge_overdispersed", paste0(
      "the counts vary far more than the family allows (dispersion above 4): ",
      name_list(overdispersed),
      if (startsWith(criterion, "Q")) "; the criterion allows for it" else
        "; criterion = \"QAICc\" allows for it"), overdispersed)
  }
  class(out) <- "sedge_responses"
  out$species <- response_table(out, computed = computed)
  raise_fit_problems(fit_problems(out))
}

# The family as a name: the strings, the family functions (binomial, as
# glm() takes them) and family objects (poisson()), the latter with their
# default link only, as the models' curves are logistic curves of their own.
response_family <- function(family) {
  families <- c("binomial", "poisson", "gaussian")
  if (is.function(family)) {
    family <- tryCatch(family(), error = function(e) NULL)
    if (!inherits(family, "family")) stop_arg("family", "is a function that makes no family object")
  }
  if (inherits(family, "family")) {
    if (!family$family %in% families) {
      stop_arg("family", "is ", family$family, "; the models are fitted for the binomial, ",
               "poisson and gaussian families")
    }
    own <- do.call(getExportedValue("stats", family$family), list())$link
    if (!identical(family$link, own)) {
      stop_arg("family", "has the ", family$link, " link; the response models have their own ",
               "(their mean is M times a curve of hof_response()), so the family is taken with ",
               "its default link (", own, ") alone")
    }
    return(family$family)
  }
  match_choice(family, families)
}

# The species (column) names of the table as given, species that never
# occur included, in its order; NULL where its columns are not its species
# one for one (a data frame with matrix columns).
table_species <- function(comm) {
  given <- if (is.data.frame(comm)) names(comm) else dimnames(comm)[[2L]]
  if (is.null(given) && !is.data.frame(comm) && length(dim(comm)) == 2L) {
    given <- paste0("sp", seq_len(dim(comm)[2L]))
  }
  if (is.data.frame(comm) && any(vapply(comm, function(column) is.matrix(column), NA))) NULL
  else given
}

# Gaussian responses are fitted divided by a power of two per species, the
# one nearest below `M`, so that the search's squares neither overflow nor
# vanish at any scale of the data (1e-300 to 1e300); the scale leaves the
# curves' coefficients as they are, and lowers the log-likelihoods by
# n log(scale), which the tasks add back. NULL for the other families,
# whose likelihoods do not depend on the scale of M.
response_scales <- function(M, family) {
  if (family != "gaussian") return(NULL)
  2^floor(log2(M))
}

# The site positions of `x`: a vector of scores, anything rescale_gradient()
# takes as `x` (an axis of an ordination by `choices`, a one-column data
# frame or matrix), or a rescale_gradient() result, whose rescaled scores
# are used. `source` says which, for print().
gradient_positions <- function(x, choices, x_name = "x") {
  if (inherits(x, "sedge_rescale_axes")) {
    picked <- check_choices(choices, length(x), names(x))
    if (length(picked) != 1L) stop_arg("choices", "must pick one axis of `x`")
    x <- x[[picked]]
  }
  if (inherits(x, "sedge_rescale")) {
    axis <- if (is.null(x$axis)) "" else paste0(" (axis ", x$axis, ")")
    return(list(x = x$scores, source = paste0("rescaled site scores of rescale_gradient()", axis),
                name = paste("Rescaled", x$axis %||% "gradient")))
  }
  axes <- gradient_axes(x, choices)
  if (length(axes) != 1L) stop_arg("choices", "must pick one axis of `x`")
  plain <- is.numeric(x) && is.null(dim(x)) && !is.object(x)
  list(x = axes[[1L]], source = if (!plain) paste("axis", names(axes)),
       name = if (plain) x_name else names(axes))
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
# the scale of x, and their log-likelihoods, fall short of the fits: the
# warning for that is returned, to be raised with the fit's others.
check_fit_span <- function(x) {
  span <- max(x) - min(x)
  if (span == Inf || span < 2^-1000) {
    stop_arg("x", "must span from 2^-1000 to the largest double (it spans ",
             format(span, digits = 3), "); rescale it")
  }
  offset <- max(abs(x)) / span
  if (offset > 1e6) {
    list(fit_warning("sedge_fit_offset",
                     sprintf(paste0("`x` lies %s times its range from 0: the curves' coefficients ",
                                    "on its scale lose precision; subtract a constant from `x`"),
                             format(offset, digits = 2))))
  }
}

# One task: all models for a chunk of species, and for each species its
# bootstrap refits, each species' choice of model and the features of its
# chosen curve (the slowest part of the result after the fits): a task's
# species are all they need. Returns the species' parts of the result.
fit_chunk <- function(task, base, models, bootstrap, progress) {
  y <- task$y
  M <- task$M
  fit <- task_fits(task, base, models)
  part <- model_arrays(fit, colnames(y), models)
  if (bootstrap > 0) part$resamples <- refit_resamples(task, base, models, bootstrap)
  part <- c(part, choose_models(part, y, base$x, M, base$choice))
  features <- species_features(c(part, list(x = base$x, models = models)),
                               match(part$chosen, models))
  part$features <- features$features
  part$intervals <- features$intervals
  attr(part, "build") <- fit$build
  progress()
  part
}

# The engine's fits as species x model matrices (log-likelihoods, flags at
# the limit, how the searches ended) and a species x model x parameter
# array of coefficients.
model_arrays <- function(fit, species, models) {
  labels <- as.character(models)
  by_model <- function(what) {
    matrix(unlist(fit[[what]]), length(species), dimnames = list(species, labels))
  }
  coefficients <- array(NA_real_, c(length(species), length(models), length(response_parameters)),
                        list(species, labels, response_parameters))
  for (k in seq_along(models)) coefficients[, k, ] <- fit$par[[k]]
  list(coefficients = coefficients, loglik = by_model("ll"), at_limit = by_model("bound"),
       step = by_model("step"), at_bound = by_model("at_bound"),
       search_steps = by_model("search_steps"), search_end = by_model("search_end"))
}

# Every model refitted on each resample of the sites, species by species,
# with the fits' admissibility in each (on the sites drawn): species x
# model (x parameter) x resample.
refit_resamples <- function(task, base, models, bootstrap) {
  y <- task$y
  nsp <- ncol(y)
  nmod <- length(models)
  names <- list(colnames(y), as.character(models))
  resample <- seq_len(bootstrap)
  out <- list(loglik = array(NA_real_, c(nsp, nmod, bootstrap), c(names, list(resample))),
              coefficients = array(NA_real_, c(nsp, nmod, length(response_parameters), bootstrap),
                                   c(names, list(response_parameters, resample))),
              at_limit = array(NA, c(nsp, nmod, bootstrap), c(names, list(resample))),
              admissible = array(NA, c(nsp, nmod, bootstrap), c(names, list(resample))))
  for (j in seq_len(nsp)) {
    weight <- bootstrap_weights(task$seeds[[j]], length(base$x), bootstrap)
    refit <- task_fits(task, base, models, j, weight)
    coef <- array(NA_real_, c(bootstrap, nmod, length(response_parameters)))
    for (k in seq_len(nmod)) {
      out$loglik[j, k, ] <- refit$ll[[k]]
      out$at_limit[j, k, ] <- refit$bound[[k]]
      coef[, k, ] <- refit$par[[k]]
    }
    out$coefficients[j, , , ] <- aperm(coef, c(2, 3, 1))
    occupied <- y[, j] > 0 & weight > 0
    held <- do.call(cbind, refit$at_bound)
    flags <- fit_flags(coef, occupied, models, base$choice$rules, held)
    out$admissible[j, , ] <- t(flags == "")
  }
  out
}

# The chunks' parts of the result joined, their species (first dimension
# of every part) in the order `rows` puts them.
bind_parts <- function(parts, rows) {
  join <- function(pieces) {
    first <- pieces[[1L]]
    if (is.null(first)) return(NULL)
    if (is.list(first)) {
      return(stats::setNames(lapply(names(first), function(n) join(lapply(pieces, `[[`, n))),
                             names(first)))
    }
    if (is.null(dim(first))) return(unlist(pieces)[rows])
    rank <- length(dim(first))
    # Species last, so that each species' values are one run.
    values <- unlist(lapply(pieces, function(p) aperm(p, c(seq_len(rank)[-1L], 1L))))
    values <- matrix(values, ncol = length(rows))[, rows, drop = FALSE]
    out <- aperm(array(values, c(dim(first)[-1L], length(rows))), c(rank, seq_len(rank - 1L)))
    species <- if (!is.null(rownames(first))) unlist(lapply(pieces, rownames))[rows]
    dimnames(out) <- c(list(species), dimnames(first)[-1L])
    out
  }
  stats::setNames(lapply(names(parts[[1L]]), function(n) join(lapply(parts, `[[`, n))),
                  names(parts[[1L]]))
}

# The engine's fits of a task's species (or of its species j on the
# resamples `weight`), with the log-likelihoods of responses that the task
# took scaled (see response_scales()) put back on the scale of the data.
task_fits <- function(task, base, models, j = NULL, weight = NULL) {
  y <- if (is.null(j)) task$y else task$y[, j, drop = FALSE]
  j <- j %||% seq_len(ncol(y))
  fit <- engine_fits(base$x, y, task$M[j], base$family, models, base$lim, base$whole, weight)
  if (!is.null(task$shift)) {
    shift <- rep(task$shift[j], if (is.null(weight)) 1L else ncol(weight))
    fit$ll <- lapply(fit$ll, `+`, shift)
  }
  fit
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

# Trials (binomial) or largest means per species; the table is checked
# against them through each species' largest entry. `species` are the
# species of the table kept, `given` all its columns as given (NULL where
# they are not known one for one).
check_trials <- function(M, largest, family, species, given = NULL) {
  if (is.null(M)) {
    if (family != "binomial") return(largest)
    M <- 1
  }
  if (!is.numeric(M) || length(M) == 0L || anyNA(M) || any(!is.finite(M)) || any(M <= 0) ||
      (family == "binomial" && any(M != round(M)))) {
    stop_arg("M", "must be ", if (family == "binomial") "positive whole numbers" else
             "positive finite numbers", ": one, or one per species")
  }
  M <- per_species(as.double(M), names(M), species, given)
  above <- largest > M
  if (any(above)) {
    stop_arg("comm", "has entries above `M` (", name_list(species[above]), "): ",
             if (family == "binomial") "the binomial family counts successes out of M trials"
             else "`M` is the largest mean the curve can reach")
  }
  M
}

# `M` for each species kept: one value for all, or one per species by name
# (every species named, no other names), or in order one per species kept
# or one per column of the table as given.
per_species <- function(M, labels, species, given) {
  nsp <- length(species)
  if (!is.null(labels)) {
    known <- c(species, given)
    unknown <- unique(labels[!labels %in% known])
    if (length(unknown)) stop_arg("M", "names no species of `comm`: ", name_list(unknown))
    if (anyDuplicated(labels)) {
      stop_arg("M", "names species more than once: ", name_list(unique(labels[duplicated(labels)])))
    }
    lacking <- setdiff(species, labels)
    if (length(lacking)) stop_arg("M", "is named, but names no value for ", name_list(lacking))
    return(unname(M[match(species, labels)]))
  }
  if (length(M) == 1L) return(rep(M, nsp))
  if (length(M) == nsp) return(M)
  dropped <- setdiff(given, species)
  if (length(M) == length(given) && length(dropped)) return(M[match(species, given)])
  stop_arg("M", sprintf("has %d values: give one, or one per species (%d%s)", length(M), nsp,
                        if (length(dropped)) {
                          sprintf(paste0(" fitted, or %d, one per column of `comm`; never ",
                                         "occurring, so dropped: %s"),
                                  length(given), name_list(dropped))
                        } else ""))
}

# The memory a bootstrap holds at its peak, as measured (gc()'s "max
# used" in a fresh process, bench/fit_memory.R): per resample, while a
# species is refitted, its site counts (and the integers they are counted
# in, 12 bytes a site) and the engine's fits of all seven models with their
# copies (784 bytes and 48 a model fitted); the fits kept, five
# coefficients, a log-likelihood and two flags (at the limit, admissible)
# per species and model (56 bytes), as the task holds them, as they are
# joined and as they are put in order (three times); and the humps of
# every bimodal refit, found on the curve over the range (about 1000 bytes
# a species and bimodal model). R's own working memory of the call, the
# namespaces it loads included, adds about 36 MB. Refused before any work
# where that is more than the memory free.
check_bootstrap_memory <- function(bootstrap, nsp, models, nsite) {
  if (bootstrap == 0) return(invisible())
  needed <- bootstrap_memory(bootstrap, nsp, models, nsite)
  available <- memory_available()
  if (needed > available) {
    stop_arg("bootstrap", sprintf(paste("of %d resamples keeps about %.1f GB (fits and working",
                                        "memory) for %d species",
                                        "and %d models; %.1f GB are free"),
                                  bootstrap, needed / 2^30, nsp, length(models),
                                  available / 2^30))
  }
}

bootstrap_memory <- function(bootstrap, nsp, models, nsite) {
  nmodels <- length(models)
  36 * 2^20 + bootstrap * (12 * nsite + 784 + 48 * nmodels + 3 * 56 * nsp * nmodels +
                             1000 * nsp * sum(models >= 6))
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
