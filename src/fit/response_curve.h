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
// model 4); for models 6 and 7, d is the shift of the second hump and f
// (the fifth) its slope of rising in model 7.
constexpr int ncoef = 5;

// mu at x, as the compiled curve routine computes it.
double curve_value(int model, const double *coef, double x);

// Scaled parameters theta (s = (x - mid) / range) as coefficients on the
// scale of x.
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
// weights), from curve_value() at the sites' positions.
double gaussian_loglik(int model, const double *coef, const Gradient &g, const double *y, double M,
                       const double *weight);

}  // namespace sedgefit

#endif
