#include "strict_fp.h"

#include "fit/response_curve.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "response/curve_value.h"

namespace sedgefit {

double curve_value(int model, const double *coef, double x) {
  if (model >= 6) {
    // Two humps, each as the curve routine computes model 5's.
    const double a = coef[0], b = coef[1], c = coef[2], d = coef[3];
    return sedge_response::curve_value(5, a, b, c, b, x) +
           sedge_response::curve_value(5, a, b, c, model == 7 ? coef[4] : b, x - d);
  }
  return sedge_response::curve_value(static_cast<unsigned>(model), coef[0], coef[1], coef[2],
                                     coef[3], x);
}

void unscale(int model, const double *theta, double mid, double range, double *coef) {
  for (int k = 0; k < ncoef; ++k) coef[k] = 0.0;
  if (model == 1) {
    coef[0] = theta[0];
    return;
  }
  // a + b s = (a - b mid / range) + (b / range) x, c - d s likewise.
  const double b = theta[1] / range;
  coef[1] = b;
  coef[0] = theta[0] - b * mid;
  if (model == 3) coef[2] = theta[2];
  if (model >= 6) {
    // On t = s + 1/2: a + b s = (a - b/2) + b t, and both humps rise from
    // c + b/2 at their own origin.
    coef[0] = theta[0] - theta[1] / 2;
    coef[1] = theta[1];
    coef[2] = theta[2] + theta[1] / 2;
    coef[3] = theta[3];
    if (model == 7) coef[4] = theta[4];
    return;
  }
  if (model >= 4) {
    const double d = model == 4 ? b : theta[3] / range;
    coef[3] = d;
    coef[2] = theta[2] + d * mid;
  }
}

void nest_coefficients(int from, int to, const double *coef, const double *x, int n, double *out) {
  for (int k = 0; k < ncoef; ++k) out[k] = coef[k];
  if (from == 1) out[1] = 0.0;
  if (from <= 2 && to == 3) out[2] = -vanishing;
  if (from <= 2 && to >= 4) {
    // (-d) x + c stays at or below -40 at every position: the factor is 1.
    out[3] = out[1];
    double lowest = INFINITY;
    for (int i = 0; i < n; ++i) lowest = std::fmin(lowest, out[1] * x[i]);
    out[2] = -vanishing + lowest;
  }
  if (from == 3 && to == 5) out[3] = 0.0;
  if (from == 6 && to == 7) out[4] = out[1];
}

double curve_loglik(int model, const double *coef, const double *x, const double *y,
                    const double *m, int n, Family family) {
  double ll = 0.0;
  for (int i = 0; i < n; ++i) {
    const double mu = curve_value(model, coef, x[i]);
    if (family == Family::binomial) {
      if (y[i] > 0) ll += y[i] * std::log(mu);
      if (m[i] > y[i]) ll += (m[i] - y[i]) * std::log1p(-mu);
    } else {
      if (y[i] > 0) ll += y[i] * std::log(mu);
      ll -= m[i] * mu;
    }
  }
  return ll;
}

double gaussian_loglik(int model, const double *coef, const Gradient &g, const double *y, double M,
                       const double *weight) {
  std::vector<double> mu(g.x.size());
  for (size_t k = 0; k < g.x.size(); ++k) {
    const double at = model >= 6 ? unit_position(g.x[k], g.x.front(), g.x.back()) : g.x[k];
    mu[k] = curve_value(model, coef, at);
  }
  double rss = 0.0, n = 0.0;
  for (int i = 0; i < g.nsite; ++i) {
    const double w = weight ? weight[i] : 1.0;
    if (w == 0) continue;
    const double r = y[i] - M * mu[g.position[i]];
    rss += w * r * r;
    n += w;
  }
  if (n == 0) return 0.0;
  // A curve through every response: the variance as small as a double holds.
  const double variance = std::fmax(rss / n, DBL_MIN);
  return -0.5 * n * std::log(variance);
}

}  // namespace sedgefit
