/*
 * Computes table totals, weighted averages with their spreads, and summaries per site, one entry
 * at a time, and wraps these loops as a kernel set. A table is stored by columns, one species
 * after another. The order of the additions and the grouping of the products are part of the
 * result, so rearranging a loop can change the last bits.
 */
#include "strict_fp.h"

#include "reference_kernels.h"

#include <cmath>
#include <cstddef>

extern "C" void ref_Marginals(const double *comm, const int *nsp, const int *nsite, double *rowsum,
                              double *colsum, double *tot) {
  const int ns = *nsp;
  const int nr = *nsite;
  for (int j = 0; j < ns; ++j) colsum[j] = 0.0;
  for (int i = 0; i < nr; ++i) rowsum[i] = 0.0;
  for (int j = 0; j < ns; ++j) {
    for (int i = 0; i < nr; ++i) {
      // The index is widened before multiplying: 50,000 species by 50,000 sites is 2.5e9 entries,
      // more than a 32-bit int holds.
      const double c = comm[static_cast<std::ptrdiff_t>(j) * nr + i];
      colsum[j] += c;
      rowsum[i] += c;
    }
  }
  // The grand total is the sum of the site totals, in site order.
  double total = 0.0;
  for (int i = 0; i < nr; ++i) total += rowsum[i];
  *tot = total;
}

extern "C" void ref_GetWA(const double *comm, const double *x, const int *nsp, const int *nsite,
                          double *wa, double *tol) {
  const int ns = *nsp;
  const int nr = *nsite;
  for (int j = 0; j < ns; ++j) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < nr; ++i) {
      const double w = comm[static_cast<std::ptrdiff_t>(j) * nr + i];
      // Reused for s2, which fixes the grouping as (w * x) * x; w * (x * x) can round differently.
      const double wx = w * x[i];
      s0 += w;
      s1 += wx;
      s2 += wx * x[i];
    }
    // Weights 1 and 1 at x = 1 and 3 give s0 = 2, s1 = 4, s2 = 10, hence wa = 2 and v = (10 -
    // 16/2) / 2 = 1. A species with all weights zero gives 0/0, so both results are NaN.
    wa[j] = s1 / s0;
    double v = (s2 - (s1 * s1) / s0) / s0;
    // A rounding residue below zero is cut off; a NaN is kept.
    if (v < 0.0) v = 0.0;
    tol[j] = std::sqrt(v);
  }
}

extern "C" void ref_GetHill(const double *comm, const double *wa, const double *tol,
                            const double * /* x: never read */, const int *nsp, const int *nsite,
                            double *meantol, double *sitevar) {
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

const sedge::KernelSet &plain_kernel_set() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const sedge::KernelSet plain{
      "plain",
      [](const double *comm, int nsp, int nsite, double *rowsum, double *colsum, double *tot) {
        ref_Marginals(comm, &nsp, &nsite, rowsum, colsum, tot);
      },
      [](const double *comm, const double *x, int nsp, int nsite, double *wa, double *tol) {
        ref_GetWA(comm, x, &nsp, &nsite, wa, tol);
      },
      [](const double *comm, const double *wa, const double *tol, int nsp, int nsite,
         double *meantol,
         double *sitevar) { ref_GetHill(comm, wa, tol, nullptr, &nsp, &nsite, meantol, sitevar); },
      [](double *v, int n, double d) {
        for (int i = 0; i < n; ++i) v[i] = v[i] / d;
      }};
  return plain;
}
