// Species weighted averages of the site scores and their tolerances.
#include "strict_fp.h"

#include <cmath>
#include <cstddef>

#include "kernels/kernel_set.h"
#include "kernels/simd.h"
#include "sedge.h"

namespace {

// A rounding residue below zero is cut off; a NaN is kept.
SEDGE_INLINE double tolerance(double variance) {
  return std::sqrt(variance < 0.0 ? 0.0 : variance);
}

// wa and tol from the three one-pass sums of one species.
SEDGE_INLINE void finish_species(double s0, double s1, double s2, double *wa, double *tol) {
  *wa = s1 / s0;
  *tol = tolerance((s2 - (s1 * s1) / s0) / s0);
}

// Species j, sites in order: the three sums wait on each other's adds.
SEDGE_INLINE void one_species(const double *comm, int j, const double *x, int nsite, double *wa,
                              double *tol) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0;
  for (int i = 0; i < nsite; ++i) {
    const double w = comm[static_cast<std::ptrdiff_t>(j) * nsite + i];
    const double wx = w * x[i];
    s0 += w;
    s1 += wx;
    s2 += wx * x[i];
  }
  finish_species(s0, s1, s2, wa, tol);
}

// How a vector V of columns is read a few sites at a time, one site per
// vector: two sites of each column, one column per lane in column order.
template <class V>
struct SiteSteps {
  static constexpr int kSites = 2;
  static SEDGE_INLINE int lane(int column) { return column; }
  static SEDGE_INLINE void read(const double *const col[], int i, V out[kSites]) {
    transposed_pair(col, i, out);
  }
};

// Eight columns four sites at a time, whose lanes hold the columns in the
// order transposed_quad leaves them: fewer instructions per cell.
template <>
struct SiteSteps<v8d> {
  static constexpr int kSites = 4;
  static SEDGE_INLINE int lane(int column) {
    constexpr int kOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    return column / 8 * 8 + kOrder[column % 8];
  }
  static SEDGE_INLINE void read(const double *const col[], int i, v8d out[kSites]) {
    transposed_quad(col, i, out);
  }
};

// Up to kGroups vectors V of species side by side, each lane summing its
// own species in site order. A few sites of the columns are read at a time
// and transposed so that a vector holds one site across its species. A
// block of fewer species repeats its last column in the spare lanes and
// drops their results, so every block runs at full width.
template <class V, int kGroups, bool kPrefetch>
SEDGE_INLINE void species_block(const double *comm, const double *x, int nsite, int lanes,
                                double *wa, double *tol) {
  using Steps = SiteSteps<V>;
  constexpr int kLanes = sizeof(V) / sizeof(double);
  constexpr int kWidth = kLanes * kGroups;
  constexpr int kSites = Steps::kSites;
  const double *col[kWidth];
#pragma GCC unroll 16
  for (int c = 0; c < kWidth; ++c)
    col[c] = comm + static_cast<std::ptrdiff_t>(c < lanes ? c : lanes - 1) * nsite;
  V s0[kGroups] = {}, s1[kGroups] = {}, s2[kGroups] = {};
  int i = 0;
  for (; i + kSites <= nsite; i += kSites) {
    // Once per cache line of the columns.
    if (kPrefetch && i % 8 == 0) {
      const std::ptrdiff_t ahead =
          prefetch_distance(i, nsite, static_cast<std::ptrdiff_t>(kWidth) * nsite);
#pragma GCC unroll 16
      for (int c = 0; c < kWidth; ++c) prefetch_at(col[c] + i, ahead);
    }
    V cells[kGroups][kSites];
#pragma GCC unroll 2
    for (int h = 0; h < kGroups; ++h) Steps::read(col + kLanes * h, i, cells[h]);
#pragma GCC unroll 4
    for (int k = 0; k < kSites; ++k) {
      // The site score in every lane (x - 0 is x to the bit, -0 included,
      // so no subtraction is left).
      const V xi = x[i + k] - V{};
#pragma GCC unroll 2
      for (int h = 0; h < kGroups; ++h) {
        const V wx = cells[h][k] * xi;
        s0[h] += cells[h][k];
        s1[h] += wx;
        s2[h] += wx * xi;
      }
    }
  }
  // The last sites, fewer than a step, continue the sums in the vectors,
  // each vector of cells put together lane by lane (the lanes' order of
  // columns is its own inverse).
  for (; i < nsite; ++i) {
    const V xi = x[i] - V{};
#pragma GCC unroll 2
    for (int h = 0; h < kGroups; ++h) {
      V w;
#pragma GCC unroll 8
      for (int l = 0; l < kLanes; ++l) w[l] = col[kLanes * h + Steps::lane(l)][i];
      const V wx = w * xi;
      s0[h] += w;
      s1[h] += wx;
      s2[h] += wx * xi;
    }
  }
  // The quotients a vector at a time; the cut and the root per species.
  double mean[kWidth], var[kWidth];
  for (int h = 0; h < kGroups; ++h) {
    store(mean + kLanes * h, s1[h] / s0[h]);
    store(var + kLanes * h, (s2[h] - (s1[h] * s1[h]) / s0[h]) / s0[h]);
  }
  for (int c = 0; c < lanes; ++c) {
    wa[c] = mean[Steps::lane(c)];
    tol[c] = tolerance(var[Steps::lane(c)]);
  }
}

// In blocks of kGroups vectors V of species, a last block of a vector's
// species or fewer at the width of one vector.
template <class V, int kGroups, bool kPrefetch>
SEDGE_INLINE void species_blocks(const double *comm, const double *x, int ns, int nr, double *wa,
                                 double *tol) {
  constexpr int kLanes = sizeof(V) / sizeof(double);
  constexpr int kBlock = kGroups * kLanes;
  for (int j = 0; j < ns; j += kBlock) {
    const int lanes = ns - j < kBlock ? ns - j : kBlock;
    // A species alone, or a few species at a few sites, one at a time.
    if (lanes == 1 || (nr < 4 && lanes <= kLanes)) {
      for (int c = j; c < j + lanes; ++c) one_species(comm, c, x, nr, wa + c, tol + c);
      continue;
    }
    const double *block = comm + static_cast<std::ptrdiff_t>(j) * nr;
    if (lanes <= kLanes)
      species_block<V, 1, true>(block, x, nr, lanes, wa + j, tol + j);
    else
      species_block<V, kGroups, kPrefetch>(block, x, nr, lanes, wa + j, tol + j);
  }
}

// Two vectors V of species side by side (sixteen species with AVX-512,
// eight with AVX2, four on SSE2). A table larger than the cache is read
// eight columns at a time at most, prefetched: more streams than that
// read it more slowly (AVX-512 over sixteen columns took a fifth longer).
template <class V>
SEDGE_INLINE void getwa(const double *comm, const double *x, int ns, int nr, double *wa,
                        double *tol) {
  constexpr int kLanes = sizeof(V) / sizeof(double);
  // A site or two: nothing worth running side by side. (This also covers
  // nsite <= 0, where no column may be addressed at all.)
  if (nr < 2) {
    for (int j = 0; j < ns; ++j) one_species(comm, j, x, nr, wa + j, tol + j);
    return;
  }
  if (prefetch_pays(nr, ns))
    species_blocks<V, kLanes >= 8 ? 1 : 2, true>(comm, x, ns, nr, wa, tol);
  else
    species_blocks<V, 2, false>(comm, x, ns, nr, wa, tol);
}

}  // namespace

namespace sedge {

void getwa_baseline(const double *comm, const double *x, int nsp, int nsite, double *wa,
                    double *tol) {
  getwa<vbaseline>(comm, x, nsp, nsite, wa, tol);
}

#ifdef SEDGE_DISPATCH_AVX2
SEDGE_TARGET_AVX2 void getwa_avx2(const double *comm, const double *x, int nsp, int nsite,
                                  double *wa, double *tol) {
  getwa<v4d>(comm, x, nsp, nsite, wa, tol);
}

SEDGE_TARGET_AVX512 void getwa_avx512(const double *comm, const double *x, int nsp, int nsite,
                                      double *wa, double *tol) {
  // On a few sites a block's setup and its divisions outweigh its width.
  if (nsite < 16)
    getwa<v4d>(comm, x, nsp, nsite, wa, tol);
  else
    getwa<v8d>(comm, x, nsp, nsite, wa, tol);
}
#endif

}  // namespace sedge

extern "C" void GetWA(const double *comm, const double *x, const int *nsp, const int *nsite,
                      double *wa, double *tol) {
  sedge::kernels_for_this_processor().getwa(comm, x, *nsp, *nsite, wa, tol);
}
