// The bimodal curves, models 6 and 7, on the gradient scaled to
// [-1/2, 1/2]: two humps,
//   mu = h(s) + g(s - d),  h(u) = 1/(1 + exp(a + b u)) * 1/(1 + exp(c - b u)),
// g = h for model 6 (theta = a, b, c, d), and for model 7 (theta = a, b, c,
// d, f) the second hump skewed by its own slope f of rising,
//   g(u) = 1/(1 + exp(a + b u)) * 1/(1 + exp(c + (b - f)/2 - f u)):
// on the scale t = s + 1/2, which runs from 0 at the lowest site to 1 at
// the highest, both humps rise from c at their own origin (t = 0 and
// t = d), which makes the family the same whatever the origin and the unit
// of x. Their log-likelihood runs in the loop of fit/bimodal_loop.h.
#ifndef SEDGE_FIT_BIMODAL_LIKELIHOOD_H
#define SEDGE_FIT_BIMODAL_LIKELIHOOD_H

#include "fit/likelihood.h"

namespace sedgefit {

constexpr bool is_bimodal(int model) { return model >= 6; }

// mu of model 6 or 7 at scaled position s.
double bimodal_mu(int model, const double *theta, double s);

// Whether the curve rises above `level` anywhere on the sampled range,
// s in [-1/2, 1/2], not only at the sites: each hump is log-concave, so the
// sum is highest between the humps' peaks, where it is bounded on each
// piece of a fine grid by the left hump's value at its left end plus the
// right hump's at its right end; pieces that bound cannot clear are
// searched for their highest point.
bool bimodal_above(int model, const double *theta, double level);

// A binomial curve stays this far below 1 on the sampled range: a sum of
// two humps can exceed 1 between the sites, where no site's likelihood
// holds it back.
constexpr double below_one = 1e-10;

}  // namespace sedgefit

#endif
