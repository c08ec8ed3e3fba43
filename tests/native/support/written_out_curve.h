// The response curves on the fitting engine's scaled gradient, written out
// from their definition: the reference the engine's tests compare with.
#ifndef SEDGE_TEST_WRITTEN_OUT_CURVE_H
#define SEDGE_TEST_WRITTEN_OUT_CURVE_H

#include <cmath>

// mu of model 1 to 7 at position s with parameters th (a, b, c, d[, f]);
// for model 7, x = 0 lies at s = z, where the two humps share c.
inline double written_out_curve(int model, const double *th, double s, double z = 0) {
  const double first = 1 / (1 + std::exp(th[0] + th[1] * s));
  if (model >= 6) {
    // The humps on the scale u = s - z: intercepts a + b z and c - b z.
    const double a = th[0] + th[1] * z, b = th[1], c = th[2] - th[1] * z, u = s - z;
    const double f = model == 7 ? th[4] : b, t = u - th[3];
    return 1 / (1 + std::exp(a + b * u)) / (1 + std::exp(c - b * u)) +
           1 / (1 + std::exp(a + b * t)) / (1 + std::exp(c - f * t));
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
