// hillstrtch and hill0 over a given kernel set: what the exported routines
// run with the set this processor takes, and what the tests run with each.
#ifndef SEDGE_RESCALE_WITH_KERNELS_H
#define SEDGE_RESCALE_WITH_KERNELS_H

#include "kernels/kernel_set.h"

namespace sedge {

void hillstrtch_with(const KernelSet &kernels, const double *comm, double *x, const int *nsp,
                     const int *nsite, const int *niter, double *meantol, double *sitevar,
                     double *ticks, double *segtol, double *segvar, double *segn);

void hill0_with(const KernelSet &kernels, const double *comm, const double *x, const int *nsp,
                const int *nsite, double *meantol, double *sitevar, double *segtol, double *segvar);

}  // namespace sedge

#endif
