// Value and slope of the five logistic response curves.
#include "strict_fp.h"

#include <cmath>

#include "sedge.h"

namespace {

// The double just below log(DBL_MAX): capped exponentials stay finite.
constexpr double EXPCAP = 709.782712893384;

// exp with its argument capped at EXPCAP; a NaN argument passes through
// (std::fmin would turn it into the cap).
inline double capped_exp(double v) { return std::exp(v > EXPCAP ? EXPCAP : v); }

}  // namespace

extern "C" int HOF(const int *model, const double *par, const double *x, double *mu) {
  // Read as unsigned, 0 and every negative number are out of range as well.
  const unsigned m = static_cast<unsigned>(*model);
  if (m == 0 || m > 5) return -1;
  const double a = par[0], b = par[1], c = par[2], d = par[3];
  const double u = capped_exp(*x * b + a);
  switch (m) {
    case 1:
      *mu = 1.0 / (capped_exp(a) + 1.0);
      break;
    case 2:
      *mu = 1.0 / (u + 1.0);
      break;
    case 3:
      *mu = (1.0 / (capped_exp(c) + 1.0)) / (u + 1.0);
      break;
    default:  // 4 and 5: model 4 is model 5 evaluated with the d it is given
      *mu = (1.0 / (capped_exp((-d) * *x + c) + 1.0)) / (u + 1.0);
      break;
  }
  return 0;
}

extern "C" int dHOF(const int *model, const double *par, const double *x, const double *mu,
                    double *slope) {
  const int m_model = *model;
  // The flat curve: the slope is left as it was, not set to 0.
  if (m_model == 1) return 0;
  const double a = par[0], b = par[1], c = par[2], d = par[3];
  const double xv = *x;
  const double m = *mu * *mu;
  const double u = capped_exp(xv * b + a);
  // Absent terms are +0.0 and still added, so the slope is never -0.0.
  double f = 0.0, g = 0.0;
  switch (m_model) {
    case 3:
      f = capped_exp((a + c) + xv * b) * ((-b) * m);
      break;
    case 5:
      g = ((d - b) * m) * capped_exp((a + c) + (b - d) * xv);
      [[fallthrough]];
    case 4:  // model 4's slope leaves out g: it assumes d == b
      f = (d * m) * capped_exp(c - xv * d);
      break;
    default:  // 2 and every number other than 1, 3, 4, 5
      break;
  }
  *slope = u * ((-b) * m) + f + g;
  return 0;
}
