// Per-site weighted mean tolerance and within-site variance of species scores.
#include "strict_fp.h"

#include <cstddef>

#include "kernels/kernel_set.h"
#include "kernels/simd.h"
#include "sedge.h"

namespace {

// A site's cells lie nsite apart, so a plain sweep across the species for
// one site touches a new cache line and, on tall tables, a new page per
// cell. Instead the sites are taken in panels whose per-site sums stay in
// cache; each panel walks a few species at a time down their columns, and
// every site still adds its species in order, so the sums are the plain
// ones bit for bit.
//
// A panel's four sums take four doubles per site, and the longer the runs
// down the columns the closer the reads come to the memory bus. Two sums
// live in the panel's own entries of meantol and sitevar. The other two live
// in the entries of the sites after it, which later panels overwrite, while
// at least as many sites remain; only a last panel of at most 3840 sites
// keeps them on the stack (60 KiB, and the whole call within 64 KiB), so
// the routine is safe on small thread stacks. A shorter last panel would
// cost more than it saves: one of 2048 sites made tables of 2500 to 4000
// sites a fifth slower when they are larger than the cache.
constexpr int kPanel = 8192;       // sites per panel whose sums (256 KiB) stay in cache
constexpr int kStackPanel = 3840;  // sites of a last panel, two sums on the stack
constexpr int kChunk = 8;          // species walked together down their columns

// Running sums of the sites of a panel.
struct PanelSums {
  double *s0, *s1, *s2, *st;
};

// Adds species j's cells at kVectors vectors of sites to their sums (wa
// and tol point to its score and tolerance), prefetching the cells `ahead`
// of them, as lines read once when kOnce.
template <class V, int kVectors, bool kOnce>
SEDGE_INLINE void add_species(const double *cell, std::ptrdiff_t ahead, const double *wa,
                              const double *tol, V s0[], V s1[], V s2[], V st[]) {
  constexpr int kLanes = sizeof(V) / sizeof(double);
  // Once per cache line of the column (eight doubles).
#pragma GCC unroll 2
  for (int at = 0; at < kLanes * kVectors; at += 8) {
    if (kOnce)
      prefetch_once_at(cell + at, ahead);
    else
      prefetch_at(cell + at, ahead);
  }
  // The score and tolerance in every lane: x - 0 is x to the bit (-0
  // included), so this is a broadcast with no subtraction left in it.
  const V u = *wa - V{}, t = *tol - V{};
#pragma GCC unroll 2
  for (int h = 0; h < kVectors; ++h) {
    V w;
    load(cell + kLanes * h, &w);
    const V wu = w * u;
    s0[h] += w;
    s1[h] += wu;
    s2[h] += wu * u;
    st[h] += w * t;
  }
}

// Sums of `width` sites (a multiple of a block's kVectors vectors) over all
// species, in blocks whose sums stay in registers while a chunk of species
// is added. A whole chunk is unrolled, so that each of its columns is read
// by a load of its own.
template <class V, int kVectors, bool kOnce>
SEDGE_INLINE void sum_panel(const double *panel, std::ptrdiff_t stride, const double *wa,
                            const double *tol, int nsp, int width, PanelSums sums) {
  constexpr int kLanes = sizeof(V) / sizeof(double);
  constexpr int kSites = kLanes * kVectors;
  for (int i = 0; i < width; ++i) sums.s0[i] = sums.s1[i] = sums.s2[i] = sums.st[i] = 0.0;
  for (int j0 = 0; j0 < nsp; j0 += kChunk) {
    const int j1 = nsp - j0 < kChunk ? nsp : j0 + kChunk;
    // The runs walked next: the next chunk's columns or, after the last
    // chunk, the first chunk's in the next panel.
    const std::ptrdiff_t next = j1 < nsp ? kChunk * stride : width - j0 * stride;
    for (int at = 0; at < width; at += kSites) {
      const std::ptrdiff_t ahead = prefetch_distance(at, width, next);
      V s0[kVectors], s1[kVectors], s2[kVectors], st[kVectors];
#pragma GCC unroll 2
      for (int h = 0; h < kVectors; ++h) {
        load(sums.s0 + at + kLanes * h, &s0[h]);
        load(sums.s1 + at + kLanes * h, &s1[h]);
        load(sums.s2 + at + kLanes * h, &s2[h]);
        load(sums.st + at + kLanes * h, &st[h]);
      }
      const double *cells = panel + at;
      if (j1 - j0 == kChunk) {
#pragma GCC unroll 8
        for (int j = j0; j < j0 + kChunk; ++j)
          add_species<V, kVectors, kOnce>(cells + j * stride, ahead, wa + j, tol + j, s0, s1, s2,
                                          st);
      } else {
        for (int j = j0; j < j1; ++j)
          add_species<V, kVectors, kOnce>(cells + j * stride, ahead, wa + j, tol + j, s0, s1, s2,
                                          st);
      }
#pragma GCC unroll 2
      for (int h = 0; h < kVectors; ++h) {
        store(sums.s0 + at + kLanes * h, s0[h]);
        store(sums.s1 + at + kLanes * h, s1[h]);
        store(sums.s2 + at + kLanes * h, s2[h]);
        store(sums.st + at + kLanes * h, st[h]);
      }
    }
  }
}

// The same two quotients for one site or, with vectors, four.
template <class T>
SEDGE_INLINE void finish_sites(const T &s0, const T &s1, const T &s2, const T &st, T *meantol,
                               T *sitevar) {
  *meantol = st / s0;
  // Not cut at zero: a small negative residue is part of the result.
  *sitevar = (s2 - (s1 * s1) / s0) / s0;
}

// Results of the first `width` sites of a panel (a multiple of the vector
// V). Each vector of sums is read before the results are written: the first
// two may share their place with them.
template <class V>
SEDGE_INLINE void finish_panel(PanelSums sums, int width, double *meantol, double *sitevar) {
  constexpr int kLanes = sizeof(V) / sizeof(double);
  for (int i = 0; i < width; i += kLanes) {
    V s0, s1, s2, st, m, v;
    load(sums.s0 + i, &s0);
    load(sums.s1 + i, &s1);
    load(sums.s2 + i, &s2);
    load(sums.st + i, &st);
    finish_sites(s0, s1, s2, st, &m, &v);
    store(meantol + i, m);
    store(sitevar + i, v);
  }
}

// Site i across all species: the sites left over after the blocks.
SEDGE_INLINE void one_site(const double *comm, const double *wa, const double *tol, int nsp,
                           std::ptrdiff_t stride, int i, double *meantol, double *sitevar) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, st = 0.0;
  for (int j = 0; j < nsp; ++j) {
    const double w = comm[j * stride + i];
    const double wu = w * wa[j];
    s0 += w;
    s1 += wu;
    s2 += wu * wa[j];
    st += w * tol[j];
  }
  finish_sites(s0, s1, s2, st, meantol, sitevar);
}

// In blocks of two vectors V of sites, then one vector, then site by site;
// the cells prefetched as lines read once when kOnce.
template <class V, bool kOnce>
SEDGE_INLINE void sum_sites(const double *comm, const double *wa, const double *tol, int ns, int nr,
                            double *meantol, double *sitevar) {
  constexpr int kLanes = sizeof(V) / sizeof(double);
  constexpr int kBlock = 2 * kLanes;
  const std::ptrdiff_t stride = nr;
  const int blocked = nr - nr % kBlock;
  double stack_sums[2][kStackPanel];
  for (int p0 = 0; p0 < blocked;) {
    const int left = blocked - p0;
    int width;
    PanelSums sums{meantol + p0, sitevar + p0, stack_sums[0], stack_sums[1]};
    if (left > kStackPanel) {
      // Half of what is left at most, so that the next sites' outputs have
      // room for the other two sums.
      const int half = left / 2 - left / 2 % kBlock;
      width = half < kPanel ? half : kPanel;
      sums.s2 = meantol + p0 + width;
      sums.st = sitevar + p0 + width;
    } else {
      width = left;
    }
    sum_panel<V, 2, kOnce>(comm + p0, stride, wa, tol, ns, width, sums);
    finish_panel<V>(sums, width, meantol + p0, sitevar + p0);
    p0 += width;
  }
  int i = blocked;
  if (nr - i >= kLanes) {
    const PanelSums sums{meantol + i, sitevar + i, stack_sums[0], stack_sums[1]};
    sum_panel<V, 1, kOnce>(comm + i, stride, wa, tol, ns, kLanes, sums);
    finish_panel<V>(sums, kLanes, meantol + i, sitevar + i);
    i += kLanes;
  }
  for (; i < nr; ++i) one_site(comm, wa, tol, ns, nr, i, meantol + i, sitevar + i);
}

// The cells of a table larger than the cache are prefetched as lines read
// once, which leaves the panel's sums in the cache.
template <class V>
SEDGE_INLINE void gethill(const double *comm, const double *wa, const double *tol, int ns, int nr,
                          double *meantol, double *sitevar) {
  // Without species the table may be empty and its address null, so there
  // is nothing to offset into: every site gets the quotients of empty sums.
  if (ns <= 0) {
    for (int i = 0; i < nr; ++i) finish_sites(0.0, 0.0, 0.0, 0.0, meantol + i, sitevar + i);
    return;
  }
  if (prefetch_pays(nr, ns))
    sum_sites<V, true>(comm, wa, tol, ns, nr, meantol, sitevar);
  else
    sum_sites<V, false>(comm, wa, tol, ns, nr, meantol, sitevar);
}

}  // namespace

namespace sedge {

void gethill_baseline(const double *comm, const double *wa, const double *tol, int nsp, int nsite,
                      double *meantol, double *sitevar) {
  gethill<vbaseline>(comm, wa, tol, nsp, nsite, meantol, sitevar);
}

#ifdef SEDGE_DISPATCH_AVX2
SEDGE_TARGET_AVX2 void gethill_avx2(const double *comm, const double *wa, const double *tol,
                                    int nsp, int nsite, double *meantol, double *sitevar) {
  gethill<v4d>(comm, wa, tol, nsp, nsite, meantol, sitevar);
}

SEDGE_TARGET_AVX512 void gethill_avx512(const double *comm, const double *wa, const double *tol,
                                        int nsp, int nsite, double *meantol, double *sitevar) {
  gethill<v8d>(comm, wa, tol, nsp, nsite, meantol, sitevar);
}
#endif

}  // namespace sedge

extern "C" void GetHill(const double *comm, const double *wa, const double *tol,
                        const double * /* x: never read */, const int *nsp, const int *nsite,
                        double *meantol, double *sitevar) {
  sedge::kernels_for_this_processor().gethill(comm, wa, tol, *nsp, *nsite, meantol, sitevar);
}
