// Every response model for one species: the search over starting points,
// the refinement on all sites, and log-likelihoods that respect the nesting
// of the models.
#ifndef SEDGE_FIT_FIT_MODELS_H
#define SEDGE_FIT_FIT_MODELS_H

#include "fit/gradient.h"
#include "fit/likelihood.h"
#include "fit/response_curve.h"

namespace sedgefit {

constexpr int nmodels = 7;

struct ModelFit {
  double coef[ncoef];  // on the scale of x, as the compiled curve routine takes them
  double loglik;       // without its constant (see curve_loglik())
  // A step: the likelihood is highest at infinite parameters (it still
  // rises as the curve is made steeper, or a factor closer to 0 or 1: the
  // data are separated).
  bool step;
  bool at_bound;  // a parameter at the bound that a finite `lim` sets
  bool at_limit;  // either
  // The climb that ended the search: its steps taken (none for model 1's
  // closed form), and whether the limit on steps stopped it.
  int steps;
  bool out_of_steps;
};

// How the search of a fit ended, as reported: the codes are those of the
// result's levels, in this order.
enum class SearchEnd : int { converged = 1, at_the_bound = 2, step = 3, step_limit = 4 };

// A fit held at the bound ends there, whether or not it is a step; a step
// followed to where the sites tell no more ends as a step; else the climb
// settled on the tolerance or ran out of steps.
SearchEnd search_end(const ModelFit &fit);

struct SpeciesFit {
  ModelFit model[nmodels];  // model k + 1 at index k
};

// Fits the models marked in `wanted` (index k for model k + 1) and those
// nested in them, to successes (or counts) y of each site out of M trials
// (or with largest mean M); `weight` (may be null) counts each site, as in
// a bootstrap sample. Every model's log-likelihood is at least that of each
// model nested in it.
void fit_species(const Gradient &gradient, const double *y, double M, const double *weight,
                 Family family, const bool *wanted, SpeciesFit &out);

}  // namespace sedgefit

#endif
