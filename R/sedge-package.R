#' sedge: rescaling ecological gradients and fitting species responses
#'
#' Gradient analysis of community tables: sites in rows, species in columns,
#' and the positions of the sites along one gradient, such as an ordination
#' axis, an environmental variable or a transect.
#'
#' A typical session takes a community table and site scores, for example
#' the first axis of a correspondence analysis from \pkg{vegan}, and
#' \itemize{
#'   \item measures how evenly the species turn over along the gradient with
#'     [segment_profile()];
#'   \item rescales it with [rescale_gradient()] into units of the mean
#'     within-site standard deviation of species scores, so that within-site
#'     variance becomes even along it and its length tells how many such
#'     units the gradient spans (the rescaling of detrended correspondence
#'     analysis, Hill and Gauch 1980);
#'   \item places the species on it with [species_scores()] (weighted
#'     averages and tolerances) and looks at the sites with
#'     [site_statistics()] and [community_totals()];
#'   \item fits to every species, with [fit_responses()], the hierarchical
#'     logistic response models of Huisman, Olff and Fresco (1993), five
#'     from flat to skewed unimodal (I to V in the literature) and when
#'     asked two bimodal ones (VI and VII, after Jansen and Oksanen 2013),
#'     chooses one per species and gives its optimum, niche limits and
#'     inflection points; [hof_response()] evaluates the curves of models
#'     1 to 5 themselves.
#' }
#' Tables with many species or axes are fitted and rescaled through the
#' \pkg{future} framework, so a [future::plan()] spreads the work over
#' cores or machines with the same results, and \pkg{progressr} reports the
#' progress.
#'
#' [simulate_community()] draws tables along a gradient of known, uneven
#' turnover for trying these out. The vignette,
#' `vignette("sedge", package = "sedge")`, walks through one analysis of a
#' real table.
#'
#' **What is exact.** The ten compiled routines of the rescaling (the
#' table's marginals, weighted averages, segments, smoothing and
#' stretching, and the response curve) round every operation to double in
#' a fixed order and never use fused multiply-add, even when a user's
#' compiler flags for GCC turn it on (clang lets an explicit
#' `-ffp-contract=fast` through, so leave that flag out). The tests find the
#' same results to the last bit with GCC and clang on x86-64 Linux and,
#' under qemu and wine, on ARM64, big-endian s390x and 64-bit Windows.
#' [hof_response()] calls each platform's `exp()`, whose last bit may
#' differ between math libraries.
#'
#' **What is reproducible to a tolerance.** The fits of [fit_responses()]
#' run the likelihood's loop over the sites on the widest vector unit the
#' processor has (plain, AVX2 or AVX-512, the latter two with fused
#' multiply-adds), and each platform's `exp()` and `log1p()`; the sums and
#' the functions differ in their last bits, and a fit follows them: where
#' the likelihood is flat near its top, a difference of 1e-16 in the
#' likelihood moves the optimum by about its square root. The tests hold
#' every build and platform to the same chosen models, log-likelihoods
#' within 1e-10 relative and curves at the sites within 1e-6 of 1 + their
#' value; coefficients of flat directions (a step's intercept, say) may
#' differ more. The environment variable `SEDGE_FIT_BUILD=plain`, set when
#' the package loads, makes every fit run the plain build, as on processors
#' without vector units; the result's `build` says which build ran.
#'
#' @references
#' Hill, M.O. and Gauch, H.G. (1980) Detrended correspondence analysis: an
#' improved ordination technique. *Vegetatio* **42**, 47--58.
#' \doi{10.1007/BF00048870}
#'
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
#' Modelling* **157**, 119--129.
#'
#' @seealso [rescale_gradient()], [segment_profile()], [species_scores()],
#'   [fit_responses()], [hof_response()], [simulate_community()].
#' @useDynLib sedge
#' @useDynLib sedgefit
"_PACKAGE"
