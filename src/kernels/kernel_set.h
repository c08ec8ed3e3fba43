// The vectorised kernels of one instruction set, behind typed pointers.
//
// Each exported routine takes one set when it is called and uses it
// throughout: kernels_for_this_processor() names the best set the processor
// runs. Every set gives the same bits (each vector lane does the plain
// loop's operations on its own data, in the same order); the tests run
// every set this processor can run on the same inputs.
#ifndef SEDGE_KERNEL_SET_H
#define SEDGE_KERNEL_SET_H

namespace sedge {

struct KernelSet {
  const char *name;
  // Site, species and grand totals (as Marginals).
  void (*marginals)(const double *comm, int nsp, int nsite, double *rowsum, double *colsum,
                    double *tot);
  // Species weighted averages and tolerances (as GetWA).
  void (*getwa)(const double *comm, const double *x, int nsp, int nsite, double *wa, double *tol);
  // Per-site mean tolerance and within-site variance (as GetHill).
  void (*gethill)(const double *comm, const double *wa, const double *tol, int nsp, int nsite,
                  double *meantol, double *sitevar);
  // v[i] = v[i] / d for i in 0..n-1, a true division for every entry.
  void (*divide_each)(double *v, int n, double d);
};

// The best set this processor runs.
const KernelSet &kernels_for_this_processor();

// Every set compiled into this build that this processor runs, the best
// first; returns how many there are (at most kMaxKernelSets).
constexpr int kMaxKernelSets = 3;
int runnable_kernel_sets(const KernelSet *sets[kMaxKernelSets]);

// The kernels of each instruction set, defined next to the kernel they
// compile (kernels/marginals.cpp, getwa.cpp, gethill.cpp, scale.cpp) and
// gathered into sets in kernels/kernel_sets.cpp. The AVX2 and AVX-512 ones
// exist in builds that define SEDGE_DISPATCH_AVX2 (kernels/simd.h).
void marginals_baseline(const double *comm, int nsp, int nsite, double *rowsum, double *colsum,
                        double *tot);
void getwa_baseline(const double *comm, const double *x, int nsp, int nsite, double *wa,
                    double *tol);
void gethill_baseline(const double *comm, const double *wa, const double *tol, int nsp, int nsite,
                      double *meantol, double *sitevar);
void divide_each_baseline(double *v, int n, double d);

void marginals_avx2(const double *comm, int nsp, int nsite, double *rowsum, double *colsum,
                    double *tot);
void getwa_avx2(const double *comm, const double *x, int nsp, int nsite, double *wa, double *tol);
void gethill_avx2(const double *comm, const double *wa, const double *tol, int nsp, int nsite,
                  double *meantol, double *sitevar);
void divide_each_avx2(double *v, int n, double d);

void getwa_avx512(const double *comm, const double *x, int nsp, int nsite, double *wa, double *tol);
void gethill_avx512(const double *comm, const double *wa, const double *tol, int nsp, int nsite,
                    double *meantol, double *sitevar);

}  // namespace sedge

#endif
