// Value and slope of the five logistic response curves.
#include "strict_fp.h"

#include <cmath>

#include "response/curve_value.h"
#include "sedge.h"

using sedge_response::capped_exp;

extern "C" int HOF(const int *model, const double *par, const double *x, double *mu) {
  // Read as unsigned, 0 and every negative number are out of range as well.
  const unsigned m = static_cast<unsigned>(*model);
  if (m == 0 || m > 5) return -1;
  *mu = sedge_response::curve_value(m, par[0], par[1], par[2], par[3], *x);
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
