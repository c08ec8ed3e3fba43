// Every species of a table, and every bootstrap sample of its sites: the
// engine's entry point, over caller-owned arrays.
#ifndef SEDGE_FIT_FIT_TABLE_H
#define SEDGE_FIT_FIT_TABLE_H

#include <functional>

#include "fit/fit_models.h"

namespace sedgefit {

struct TableInput {
  const double *x;  // nsite positions, at least two distinct, all finite
  int nsite;
  const double *y;  // nsite x nsp successes or counts, column-major
  int nsp;
  const double *M;       // trials (binomial) or largest mean (poisson), per species
  const double *weight;  // nsite x nrep counts of each site per sample, or null (nrep 1)
  int nrep;
  Family family;
  bool wanted[nmodels];  // index k for model k + 1
  double lim;            // largest slope on the scaled gradient; infinite for none
};

// Results per fit, fit u = species + nsp * sample, column-major: coef is
// units x nmodels x ncoef, loglik, the flags of ModelFit (1 or 0), the
// steps of the search's last climb and how the search ended (the codes of
// SearchEnd) units x nmodels; models not wanted are left as they were.
struct TableOutput {
  double *coef;
  double *loglik;
  int *at_limit;
  int *step;
  int *at_bound;
  int *search_steps;
  int *search_end;
};

// `poll` is called before each fit and may throw to abandon the work.
void fit_table(const TableInput &in, const TableOutput &out, const std::function<void()> &poll);

}  // namespace sedgefit

#endif
