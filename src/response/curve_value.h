// The value and slope of the five logistic response curves, the one place
// their arithmetic is written: the curve routines, the fitting library's
// reported log-likelihoods and its curve features use it alike, so they
// agree to the last bit.
#ifndef SEDGE_RESPONSE_CURVE_VALUE_H
#define SEDGE_RESPONSE_CURVE_VALUE_H

#include <cmath>

namespace sedge_response {

// The double just below log(DBL_MAX): capped exponentials stay finite.
constexpr double EXPCAP = 709.782712893384;

// exp with its argument capped at EXPCAP; a NaN argument passes through
// (std::fmin would turn it into the cap).
inline double capped_exp(double v) { return std::exp(v > EXPCAP ? EXPCAP : v); }

// mu of model 1 to 5 (models 4 and 5 alike, with the d given) at x.
inline double curve_value(unsigned model, double a, double b, double c, double d, double x) {
  const double u = capped_exp(x * b + a);
  switch (model) {
    case 1:
      return 1.0 / (capped_exp(a) + 1.0);
    case 2:
      return 1.0 / (u + 1.0);
    case 3:
      return (1.0 / (capped_exp(c) + 1.0)) / (u + 1.0);
    default:  // 4 and 5: model 4 is model 5 evaluated with the d it is given
      return (1.0 / (capped_exp((-d) * x + c) + 1.0)) / (u + 1.0);
  }
}

// The slope of model 2 to 5 at x, where the curve is mu; model 4's slope
// leaves out the term in d - b: it takes d == b.
inline double curve_slope(unsigned model, double a, double b, double c, double d, double x,
                          double mu) {
  const double m = mu * mu;
  const double u = capped_exp(x * b + a);
  // Absent terms are +0.0 and still added, so the slope is never -0.0.
  double f = 0.0, g = 0.0;
  switch (model) {
    case 3:
      f = capped_exp((a + c) + x * b) * ((-b) * m);
      break;
    case 5:
      g = ((d - b) * m) * capped_exp((a + c) + (b - d) * x);
      [[fallthrough]];
    case 4:
      f = (d * m) * capped_exp(c - x * d);
      break;
    default:  // 2 and every number other than 3, 4, 5
      break;
  }
  return u * ((-b) * m) + f + g;
}

}  // namespace sedge_response

#endif
