// Per-site weighted mean tolerance and within-site variance of species scores.
#include "strict_fp.h"

#include <cstddef>

#include "sedge.h"

extern "C" void GetHill(const double *comm, const double *wa, const double *tol,
                        const double * /* x: never read */, const int *nsp,
                        const int *nsite, double *meantol, double *sitevar) {
  const int ns = *nsp;
  const int nr = *nsite;
  for (int i = 0; i < nr; ++i) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, st = 0.0;
    for (int j = 0; j < ns; ++j) {
      const double w = comm[static_cast<std::ptrdiff_t>(j) * nr + i];
      const double wu = w * wa[j];
      s0 += w;
      s1 += wu;
      s2 += wu * wa[j];
      st += w * tol[j];
    }
    meantol[i] = st / s0;
    // Not cut at zero: a small negative residue is part of the result.
    sitevar[i] = (s2 - (s1 * s1) / s0) / s0;
  }
}
