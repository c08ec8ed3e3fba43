#include "strict_fp.h"

#include "reference_kernels.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "segments/segment_index.h"
#include "segments/smooth_limits.h"

extern "C" void ref_Marginals(const double *comm, const int *nsp, const int *nsite, double *rowsum,
                              double *colsum, double *tot) {
  const int ns = *nsp;
  const int nr = *nsite;
  for (int j = 0; j < ns; ++j) colsum[j] = 0.0;
  for (int i = 0; i < nr; ++i) rowsum[i] = 0.0;
  for (int j = 0; j < ns; ++j) {
    for (int i = 0; i < nr; ++i) {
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
      const double wx = w * x[i];
      s0 += w;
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

extern "C" void ref_WAexpand(const double *x, double *wa, double *tol, const double *rowsum,
                             const double *colsum, const double *tot, const int *nsp,
                             const int *nsite) {
  const int ns = *nsp;
  const int nr = *nsite;
  double p1 = 0.0, p2 = 0.0;
  for (int i = 0; i < nr; ++i) {
    p1 += rowsum[i] * x[i];
    p2 += (rowsum[i] * x[i]) * x[i];
  }
  if (ns <= 0) return;
  double q1 = 0.0, q2 = 0.0;
  for (int j = 0; j < ns; ++j) {
    q1 += colsum[j] * wa[j];
    q2 += (colsum[j] * wa[j]) * wa[j];
  }
  const double t = *tot;
  const double vx = (p2 - (p1 * p1) / t) / t;
  const double vw = (q2 - (q1 * q1) / t) / t;
  const double m = q1 / t;
  const double k = vx / vw;
  for (int j = 0; j < ns; ++j) {
    wa[j] = (wa[j] - m) * k + m;
    tol[j] = tol[j] * std::sqrt(k);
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

extern "C" void ref_segmnt(const double *val1, const double *val2, const double *x, int n, int nseg,
                           double *sum1, double *sum2, double *count) {
  // Nothing to bin; x[0] does not exist.
  if (n < 1 || nseg < 1) return;
  // A NaN position compares false, so it never becomes an end of the range.
  double lo = x[0], hi = x[0];
  for (int i = 1; i < n; ++i) {
    if (x[i] < lo) lo = x[i];
    if (x[i] > hi) hi = x[i];
  }
  for (int k = 0; k < nseg; ++k) {
    sum1[k] = 0.0;
    sum2[k] = 0.0;
    count[k] = 0.0;
  }
  const double width = (hi - lo) / nseg;
  for (int i = 0; i < n; ++i) {
    const int k = segment_index((x[i] - lo) / width, nseg);
    sum1[k] += val1[i];
    sum2[k] += val2[i];
    count[k] += 1.0;
  }
}

extern "C" void ref_smooth(double *z, int n) {
  if (n < 2) return;
  int clean = 1;
  for (long pass = 0; clean <= 4 && pass < kSmoothMaxPasses; ++pass) {
    // The start-of-pass values of the two neighbours travel along.
    double prev = z[0], cur = z[1];
    bool nonpositive = false, changed = false;
    const double first = 0.75 * prev + 0.25 * cur;
    changed = changed || std::memcmp(&first, &z[0], sizeof first) != 0;
    z[0] = first;
    for (int i = 1; i < n - 1; ++i) {
      const double next = z[i + 1];
      if (next <= 0.0) nonpositive = true;
      const double inner = ((prev + next) * 0.5 + cur) * 0.5;
      changed = changed || std::memcmp(&inner, &z[i], sizeof inner) != 0;
      z[i] = inner;
      prev = cur;
      cur = next;
    }
    const double last = 0.25 * prev + 0.75 * cur;
    changed = changed || std::memcmp(&last, &z[n - 1], sizeof last) != 0;
    z[n - 1] = last;
    if (nonpositive) {
      // A profile that a pass leaves as it was would stay so for ever.
      if (!changed) return;
      clean = 0;
    }
    ++clean;
  }
}

const sedge::KernelSet &plain_kernel_set() {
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
