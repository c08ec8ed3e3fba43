// The response curves on the fitting engine's scaled gradient, written out
// from their definition: the reference the engine's tests compare with.
#ifndef SEDGE_TEST_WRITTEN_OUT_CURVE_H
#define SEDGE_TEST_WRITTEN_OUT_CURVE_H

#include <cmath>

// mu of model 1 to 7 at position s with parameters th (a, b, c, d[, f]);
// the bimodal humps on t = s + 1/2, which is 0 at the lowest site, each
// rising from c at its own origin (t = 0 and t = d).
inline double written_out_curve(int model, const double *th, double s) {
  const double first = 1 / (1 + std::exp(th[0] + th[1] * s));
  if (model >= 6) {
    // On t: intercepts a - b/2 and c + b/2.
    const double a = th[0] - th[1] / 2, b = th[1], c = th[2] + th[1] / 2, t = s + 0.5;
    const double f = model == 7 ? th[4] : b, u = t - th[3];
    return 1 / (1 + std::exp(a + b * t)) / (1 + std::exp(c - b * t)) +
           1 / (1 + std::exp(a + b * u)) / (1 + std::exp(c - f * u));
  }
  switch (model) {
    case 1:
      return 1 / (1 + std::exp(th[0]));
    case 2:
      return first;
    case 3:
      return first / (1 + std::exp(th[2]));
    case 4:
      return first / (1 + std::exp(th[2] - th[1] * s));
    default:
      return first / (1 + std::exp(th[2] - th[3] * s));
  }
}

#endif
