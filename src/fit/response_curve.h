// The response curves on the scale of the positions, with the arithmetic of
// the package's compiled curve routine, so that log-likelihoods reported
// with the coefficients are those that the curve routine reproduces.
#ifndef SEDGE_FIT_RESPONSE_CURVE_H
#define SEDGE_FIT_RESPONSE_CURVE_H

#include "fit/gradient.h"
#include "fit/likelihood.h"

namespace sedgefit {

// An exponent this far below 0 makes 1 + exp() exactly 1: a factor with it
// is exactly 1, in the fits and in the curve routine.
constexpr double vanishing = 40.0;

// Coefficients a, b, c, d on the scale of x (unused ones 0, d = b for
// model 4); for models 6 and 7 on the sampled range scaled to [0, 1] (see
// unit_position()), d the shift of the second hump and f (the fifth) its
// slope of rising in model 7.
constexpr int ncoef = 5;

// The position of the bimodal models' curves: x on the sampled range
// [lo, hi] scaled to [0, 1], which shifting x or changing its unit leaves
// as it is.
inline double unit_position(double x, double lo, double hi) { return (x - lo) / (hi - lo); }

// mu at x (models 6 and 7: at the unit position of x), as the compiled
// curve routine computes it: the bimodal curves as two humps of model 5's
// form, the second at t - d,
//   1/(1 + exp(a + b t)) / (1 + exp(c - b t)) +
//   1/(1 + exp(a + b (t - d))) / (1 + exp(c - f (t - d))),
// f = b for model 6.
double curve_value(int model, const double *coef, double x);

// Scaled parameters theta (s = (x - mid) / range) as coefficients on the
// scale of x; those of models 6 and 7 on the unit scale t = s + 1/2.
void unscale(int model, const double *theta, double mid, double range, double *coef);

// The coefficients of model `from` as those of model `to` that give the same
// curve at every position of x[0..n-1], bit for bit.
void nest_coefficients(int from, int to, const double *coef, const double *x, int n, double *out);

// Log-likelihood without its constant, from curve_value(), of successes y
// out of m trials (binomial) or counts y of mean m mu (poisson) at positions
// x: the sum of y log(mu) + (m - y) log(1 - mu), or of y log(mu) - m mu.
double curve_loglik(int model, const double *coef, const double *x, const double *y,
                    const double *m, int n, Family family);

// The gaussian log-likelihood without its constant, -n/2 log(variance), of
// responses y with mean M mu and the variance estimated (the mean squared
// residual), counting each site by its weight (null: once, n the sum of the
// weights), from curve_value() at the sites' positions (unit positions for
// models 6 and 7).
double gaussian_loglik(int model, const double *coef, const Gradient &g, const double *y, double M,
                       const double *weight);

}  // namespace sedgefit

#endif
