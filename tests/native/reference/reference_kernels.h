// Plain transcriptions of the kernels: every loop in the order the
// arithmetic is defined, no blocking, no vectors. The library's optimised
// kernels must agree with these bit for bit; the benchmark times both.
#ifndef SEDGE_REFERENCE_KERNELS_H
#define SEDGE_REFERENCE_KERNELS_H

// C linkage, so that the library's own rescaling sources can be built a
// second time over these kernels (see tests/native/CMakeLists.txt).
extern "C" {

void ref_Marginals(const double *comm, const int *nsp, const int *nsite, double *rowsum,
                   double *colsum, double *tot);
void ref_GetWA(const double *comm, const double *x, const int *nsp, const int *nsite, double *wa,
               double *tol);
void ref_WAexpand(const double *x, double *wa, double *tol, const double *rowsum,
                  const double *colsum, const double *tot, const int *nsp, const int *nsite);
void ref_GetHill(const double *comm, const double *wa, const double *tol, const double *x,
                 const int *nsp, const int *nsite, double *meantol, double *sitevar);
void ref_segmnt(const double *val1, const double *val2, const double *x, int n, int nseg,
                double *sum1, double *sum2, double *count);
void ref_smooth(double *z, int n);

// The rescaling routines built over the reference kernels.
void ref_hillstrtch(const double *comm, double *x, const int *nsp, const int *nsite,
                    const int *niter, double *meantol, double *sitevar, double *ticks,
                    double *segtol, double *segvar, double *segn);
void ref_hill0(const double *comm, const double *x, const int *nsp, const int *nsite,
               double *meantol, double *sitevar, double *segtol, double *segvar);
}

#endif
