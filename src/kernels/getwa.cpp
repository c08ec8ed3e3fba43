// Species weighted averages of the site scores and their tolerances.
#include "strict_fp.h"

#include <cmath>
#include <cstddef>

#include "sedge.h"

extern "C" void GetWA(const double *comm, const double *x, const int *nsp,
                      const int *nsite, double *wa, double *tol) {
  const int ns = *nsp;
  const int nr = *nsite;
  for (int j = 0; j < ns; ++j) {
    const double *w = comm + static_cast<std::ptrdiff_t>(j) * nr;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < nr; ++i) {
      const double wx = w[i] * x[i];
      s0 += w[i];
      s1 += wx;
      s2 += wx * x[i];
    }
    wa[j] = s1 / s0;
    double v = (s2 - (s1 * s1) / s0) / s0;
    // A rounding residue below zero is cut off; a NaN is kept.
    if (v < 0.0) v = 0.0;
    tol[j] = std::sqrt(v);
  }
}
