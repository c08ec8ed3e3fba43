// Expansion of species scores and tolerances to the spread of the site scores.
#include "strict_fp.h"

#include <cmath>

#include "sedge.h"

extern "C" void WAexpand(const double *x, double *wa, double *tol, const double *rowsum,
                         const double *colsum, const double *tot, const int *nsp,
                         const int *nsite) {
  const int ns = *nsp;
  const int nr = *nsite;
  double p1 = 0.0, p2 = 0.0;
  for (int i = 0; i < nr; ++i) {
    const double rx = rowsum[i] * x[i];
    p1 += rx;
    p2 += rx * x[i];
  }
  if (ns <= 0) return;
  double q1 = 0.0, q2 = 0.0;
  for (int j = 0; j < ns; ++j) {
    const double cw = colsum[j] * wa[j];
    q1 += cw;
    q2 += cw * wa[j];
  }
  // The grand total serves as the weight sum on both sides.
  const double t = *tot;
  const double vx = (p2 - (p1 * p1) / t) / t;
  const double vw = (q2 - (q1 * q1) / t) / t;
  const double m = q1 / t;
  const double k = vx / vw;
  const double root_k = std::sqrt(k);
  // Deviations scale by the variance ratio itself, tolerances by its root.
  for (int j = 0; j < ns; ++j) {
    wa[j] = (wa[j] - m) * k + m;
    tol[j] = tol[j] * root_k;
  }
}
