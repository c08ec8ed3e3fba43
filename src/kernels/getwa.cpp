// Species weighted averages of the site scores and their tolerances.
#include "strict_fp.h"

#include <cmath>
#include <cstddef>

#include "kernels/simd.h"
#include "sedge.h"

namespace {

// wa and tol from the three one-pass sums of one species.
inline void finish_species(double s0, double s1, double s2, double *wa, double *tol) {
  *wa = s1 / s0;
  double v = (s2 - (s1 * s1) / s0) / s0;
  // A rounding residue below zero is cut off; a NaN is kept.
  if (v < 0.0) v = 0.0;
  *tol = std::sqrt(v);
}

// One species, sites in order: the three sums wait on each other's adds.
void one_species(const double *w, const double *x, int nsite, double *wa, double *tol) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0;
  for (int i = 0; i < nsite; ++i) {
    const double wx = w[i] * x[i];
    s0 += w[i];
    s1 += wx;
    s2 += wx * x[i];
  }
  finish_species(s0, s1, s2, wa, tol);
}

constexpr int kBlock = 8;  // species per sweep down the columns

// Up to eight species side by side, each lane summing its own species in
// site order. Two sites of the columns are read at a time and transposed so
// that a vector holds one site across four species. A block of fewer than
// eight species repeats its last column in the spare lanes and drops their
// results, so every block runs at full width.
SEDGE_VECTOR_CLONES
void species_block(const double *comm, const double *x, int nsite, int lanes, double *wa,
                   double *tol) {
  const double *col[kBlock];
  for (int c = 0; c < kBlock; ++c)
    col[c] = comm + static_cast<std::ptrdiff_t>(c < lanes ? c : lanes - 1) * nsite;
  v4d s0[2] = {}, s1[2] = {}, s2[2] = {};
  int i = 0;
  for (; i + 2 <= nsite; i += 2) {
    v4d cells[2][2];
    transposed_pair(col, i, cells[0]);
    transposed_pair(col + 4, i, cells[1]);
    for (int k = 0; k < 2; ++k) {
      const v4d xi = splat4(x[i + k]);
      for (int h = 0; h < 2; ++h) {
        const v4d wx = cells[h][k] * xi;
        s0[h] += cells[h][k];
        s1[h] += wx;
        s2[h] += wx * xi;
      }
    }
  }
  double t0[kBlock], t1[kBlock], t2[kBlock];
  for (int h = 0; h < 2; ++h) {
    store4(t0 + 4 * h, s0[h]);
    store4(t1 + 4 * h, s1[h]);
    store4(t2 + 4 * h, s2[h]);
  }
  // The last site continues each species' sums where the vectors left them.
  for (; i < nsite; ++i) {
    for (int c = 0; c < lanes; ++c) {
      const double wx = col[c][i] * x[i];
      t0[c] += col[c][i];
      t1[c] += wx;
      t2[c] += wx * x[i];
    }
  }
  for (int c = 0; c < lanes; ++c) finish_species(t0[c], t1[c], t2[c], wa + c, tol + c);
}

}  // namespace

extern "C" void GetWA(const double *comm, const double *x, const int *nsp,
                      const int *nsite, double *wa, double *tol) {
  const int ns = *nsp;
  const int nr = *nsite;
  // With a site or two there is nothing to run side by side.
  if (nr < 2) {
    for (int j = 0; j < ns; ++j)
      one_species(comm + static_cast<std::ptrdiff_t>(j) * nr, x, nr, wa + j, tol + j);
    return;
  }
  for (int j = 0; j < ns; j += kBlock) {
    const int lanes = ns - j < kBlock ? ns - j : kBlock;
    species_block(comm + static_cast<std::ptrdiff_t>(j) * nr, x, nr, lanes, wa + j, tol + j);
  }
}
