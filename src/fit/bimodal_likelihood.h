// Log-likelihood of the bimodal curves, models 6 and 7, on the gradient
// scaled to [-1/2, 1/2], with their score and observed information:
//   mu = h(s) + g(s - d),  h(t) = 1/(1 + exp(a + b t)) * 1/(1 + exp(c - b t)),
// g = h for model 6 (theta = a, b, c, d), and for model 7 (theta = a, b, c,
// d, f) the second hump skewed by its own slope f of rising,
//   g(t) = 1/(1 + exp(a + b t)) * 1/(1 + exp(c + (f - b) z - f t)),
// z = Sites::x_zero: on the scale of x both humps share c.
#ifndef SEDGE_FIT_BIMODAL_LIKELIHOOD_H
#define SEDGE_FIT_BIMODAL_LIKELIHOOD_H

#include "fit/likelihood.h"

namespace sedgefit {

constexpr bool is_bimodal(int model) { return model >= 6; }

// As log_likelihood(). A sum of two humps can exceed 1: for the binomial
// family a curve above 1 at any site is no fit, and its log-likelihood is
// -inf, so that an ascent never steps there.
double bimodal_log_likelihood(int model, const double *theta, const Sites &sites, Family family,
                              double *score = nullptr, double *info = nullptr);

// mu of model 6 or 7 at scaled position s, x = 0 at z.
double bimodal_mu(int model, const double *theta, double z, double s);

}  // namespace sedgefit

#endif
