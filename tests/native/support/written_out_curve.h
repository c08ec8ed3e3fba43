// The response curves on the fitting engine's scaled gradient, written out
// from their definition: the reference the engine's tests compare with.
#ifndef SEDGE_TEST_WRITTEN_OUT_CURVE_H
#define SEDGE_TEST_WRITTEN_OUT_CURVE_H

#include <cmath>

// mu of model 1 to 5 at position s with parameters th (a, b, c, d).
inline double written_out_curve(int model, const double *th, double s) {
  const double first = 1 / (1 + std::exp(th[0] + th[1] * s));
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
