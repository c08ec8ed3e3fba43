// Value and slope of the five logistic response curves.
#include "strict_fp.h"

#include <cmath>

#include "response/curve_value.h"
#include "sedge.h"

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
  *slope = sedge_response::curve_slope(static_cast<unsigned>(m_model), par[0], par[1], par[2],
                                       par[3], *x, *mu);
  return 0;
}
