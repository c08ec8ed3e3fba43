// One measurement of an unrescaled gradient: per-site statistics and their
// smoothed 20-segment means.
#include "strict_fp.h"

#include "host/scratch.h"
#include "rescale/with_kernels.h"
#include "sedge.h"

void sedge::hill0_with(const KernelSet &kernels, const double *comm, const double *x,
                       const int *nsp, const int *nsite, double *meantol, double *sitevar,
                       double *segtol, double *segvar) {
  // Without a site there is no x[0] to bin from.
  if (*nsite < 1) return;
  constexpr int kSegments = 20;
  double *wa = scratch_doubles(*nsp);
  double *tol = scratch_doubles(*nsp);
  double *rowsum = scratch_doubles(*nsite);
  double *colsum = scratch_doubles(*nsp);
  double tot;
  double counts[kSegments];

  kernels.getwa(comm, x, *nsp, *nsite, wa, tol);
  kernels.marginals(comm, *nsp, *nsite, rowsum, colsum, &tot);
  WAexpand(x, wa, tol, rowsum, colsum, &tot, nsp, nsite);
  kernels.gethill(comm, wa, tol, *nsp, *nsite, meantol, sitevar);
  segmnt(meantol, sitevar, x, *nsite, kSegments, segtol, segvar, counts);
  smooth(segtol, kSegments);
  smooth(segvar, kSegments);
  smooth(counts, kSegments);
  // Smoothed sums over smoothed counts: means per site.
  for (int k = 0; k < kSegments; ++k) {
    segtol[k] /= counts[k];
    segvar[k] /= counts[k];
  }
}

extern "C" void hill0(const double *comm, const double *x, const int *nsp, const int *nsite,
                      double *meantol, double *sitevar, double *segtol, double *segvar) {
  sedge::hill0_with(sedge::kernels_for_this_processor(), comm, x, nsp, nsite, meantol, sitevar,
                    segtol, segvar);
}
