// The five response curves and their slopes written out from their
// definitions, term by term: what HOF and dHOF are checked against.
#ifndef SEDGE_TEST_RESPONSE_ORACLE_H
#define SEDGE_TEST_RESPONSE_ORACLE_H

#include "strict_fp.h"

#include <cmath>

namespace oracle {

// e^v with v capped at 709.782712893384; a NaN stays NaN.
inline double E(double v) {
  if (v > 709.782712893384) v = 709.782712893384;
  return std::exp(v);
}

// The value of model 1..5 at x (the caller checks the model number).
inline double response(int model, const double par[4], double x) {
  const double a = par[0], b = par[1], c = par[2], d = par[3];
  const double u = E(x * b + a);
  if (model == 1) return 1 / (E(a) + 1);
  if (model == 2) return 1 / (u + 1);
  if (model == 3) return (1 / (E(c) + 1)) / (u + 1);
  return (1 / (E((-d) * x + c) + 1)) / (u + 1);
}

// The slope from the value mu, for any model number but 1.
inline double slope(int model, const double par[4], double x, double mu) {
  const double a = par[0], b = par[1], c = par[2], d = par[3];
  const double m = mu * mu;
  const double u = E(x * b + a);
  double f = 0.0, g = 0.0;
  if (model == 3) f = E((a + c) + x * b) * ((-b) * m);
  if (model == 4 || model == 5) f = (d * m) * E(c - x * d);
  if (model == 5) g = ((d - b) * m) * E((a + c) + (b - d) * x);
  return u * ((-b) * m) + f + g;
}

}  // namespace oracle

#endif
