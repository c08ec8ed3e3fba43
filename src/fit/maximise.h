// Damped Newton (Levenberg-Marquardt) ascent of a curve's log-likelihood
// from one start, inside a box of parameters.
#ifndef SEDGE_FIT_MAXIMISE_H
#define SEDGE_FIT_MAXIMISE_H

#include "fit/likelihood.h"

namespace sedgefit {

// |theta[k]| <= bound[k] for each of the model's parameters.
struct Box {
  double bound[max_params];
};

struct Tolerances {
  int max_steps;              // Newton steps tried at most, taken or not
  double gain;                // relative gain in log-likelihood below which a step is flat
  double step;                // relative move below which a step is small
  int max_taken = max_steps;  // steps taken at most
};

// The full search: on all sites, to the likelihood's own precision.
constexpr Tolerances tight{100, 1e-10, 1e-7};
// A guide for a later fit on all sites: near the maximum is enough.
constexpr Tolerances loose{30, 1e-7, 1e-4};

struct Optimum {
  double theta[max_params];
  double loglik;
  // Still moving but no longer gaining: the supremum lies at infinite
  // parameters, and this is as close as the likelihood can tell.
  bool unbounded;
  int steps;          // steps taken
  bool out_of_steps;  // stopped by the limit on steps before it settled
};

// Climbs from `start` (clamped into the box); a step is taken only where it
// does not lower the log-likelihood, so the result is never below the start.
Optimum maximise(int model, const double *start, const Sites &sites, Family family, const Box &box,
                 const Tolerances &tol);

// Where the start itself lies, clamped into the box; -inf where undefined.
double start_loglik(int model, double *theta, const Sites &sites, Family family, const Box &box);

}  // namespace sedgefit

#endif
