// Plain transcriptions of the vectorised kernels: every loop in the order
// the arithmetic is defined, no blocking, no vectors. The library's kernels
// must agree with these bit for bit; the benchmark times both. (The
// routines that are not vectorised are checked against their definitions,
// tests/native/support/rescale_oracle.h.)
#ifndef SEDGE_REFERENCE_KERNELS_H
#define SEDGE_REFERENCE_KERNELS_H

#include "kernels/kernel_set.h"

extern "C" {

void ref_Marginals(const double *comm, const int *nsp, const int *nsite, double *rowsum,
                   double *colsum, double *tot);
void ref_GetWA(const double *comm, const double *x, const int *nsp, const int *nsite, double *wa,
               double *tol);

void ref_GetHill(const double *comm, const double *wa, const double *tol, const double *x,
                 const int *nsp, const int *nsite, double *meantol, double *sitevar);
}

// The plain transcriptions as a kernel set, with a plain loop for the
// division: the library's rescaling run over it is the benchmark's
// baseline for hillstrtch and hill0.
const sedge::KernelSet &plain_kernel_set();

#endif
