// Site, species and grand totals of the community table.
#include "strict_fp.h"

#include <cstddef>

#include "kernels/kernel_set.h"
#include "kernels/simd.h"
#include "sedge.h"

namespace {

constexpr int kBlock = 8;  // species per sweep down the columns

// Adds up to eight species to the site totals, in species order for every
// site, and sums each down its column, one lane per species. A block of
// fewer species repeats its last column in the spare lanes for the column
// sums and drops them; the site totals take only the real columns. Inlined
// into a full block, `lanes` is a constant and the adds are unrolled.
template <bool kPrefetch>
SEDGE_INLINE void species_block(const double *comm, int nsite, int lanes, double *rowsum,
                                double *colsum) {
  const double *col[kBlock];
#pragma GCC unroll 8
  for (int c = 0; c < kBlock; ++c)
    col[c] = comm + static_cast<std::ptrdiff_t>(c < lanes ? c : lanes - 1) * nsite;
  v4d total[2] = {};
  int i = 0;
  for (; i + 4 <= nsite; i += 4) {
    // Once per cache line of the columns.
    if (kPrefetch && i % 8 == 0) {
      const std::ptrdiff_t ahead =
          prefetch_distance(i, nsite, static_cast<std::ptrdiff_t>(kBlock) * nsite);
#pragma GCC unroll 8
      for (int c = 0; c < kBlock; ++c) prefetch_at(col[c] + i, ahead);
    }
    v4d rows[2][4];
#pragma GCC unroll 8
    for (int c = 0; c < kBlock; ++c) rows[c / 4][c % 4] = *vec4(col[c] + i);
    v4d site = *vec4(rowsum + i);
#pragma GCC unroll 8
    for (int c = 0; c < lanes; ++c) site += rows[c / 4][c % 4];
    *vec4(rowsum + i) = site;
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
      transpose4(rows[h]);
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) total[h] += rows[h][k];
    }
  }
  double t[kBlock];
  *vec4(t) = total[0];
  *vec4(t + 4) = total[1];
  for (; i < nsite; ++i) {
    for (int c = 0; c < lanes; ++c) {
      rowsum[i] += col[c][i];
      t[c] += col[c][i];
    }
  }
  for (int c = 0; c < lanes; ++c) colsum[c] = t[c];
}

// The plain loops, for tables too small to fill a block: there, setting one
// up costs more than it saves.
SEDGE_INLINE void tiny_table(const double *comm, int nsp, int nsite, double *rowsum, double *colsum,
                             double *tot) {
  for (int j = 0; j < nsp; ++j) colsum[j] = 0.0;
  for (int i = 0; i < nsite; ++i) rowsum[i] = 0.0;
  for (int j = 0; j < nsp; ++j)
    for (int i = 0; i < nsite; ++i) {
      colsum[j] += comm[static_cast<std::ptrdiff_t>(j) * nsite + i];
      rowsum[i] += comm[static_cast<std::ptrdiff_t>(j) * nsite + i];
    }
  double total = 0.0;
  for (int i = 0; i < nsite; ++i) total += rowsum[i];
  *tot = total;
}

// Every block of species, prefetching their columns or not.
template <bool kPrefetch>
SEDGE_INLINE void species_blocks(const double *comm, int ns, int nr, double *rowsum,
                                 double *colsum) {
  for (int j = 0; j < ns; j += kBlock) {
    const int lanes = ns - j < kBlock ? ns - j : kBlock;
    const double *block = comm + static_cast<std::ptrdiff_t>(j) * nr;
    if (lanes == kBlock)
      species_block<kPrefetch>(block, nr, kBlock, rowsum, colsum + j);
    else
      species_block<kPrefetch>(block, nr, lanes, rowsum, colsum + j);
  }
}

SEDGE_INLINE void marginals(const double *comm, int ns, int nr, double *rowsum, double *colsum,
                            double *tot) {
  if (nr < 4 && ns < kBlock) {
    tiny_table(comm, ns, nr, rowsum, colsum, tot);
    return;
  }
  for (int j = 0; j < ns; ++j) colsum[j] = 0.0;
  for (int i = 0; i < nr; ++i) rowsum[i] = 0.0;
  // Without sites there are no columns to address.
  if (nr > 0) {
    if (prefetch_pays(nr, ns))
      species_blocks<true>(comm, ns, nr, rowsum, colsum);
    else
      species_blocks<false>(comm, ns, nr, rowsum, colsum);
  }
  // The grand total is the sum of the site totals, in site order.
  double total = 0.0;
  for (int i = 0; i < nr; ++i) total += rowsum[i];
  *tot = total;
}

}  // namespace

namespace sedge {

void marginals_baseline(const double *comm, int nsp, int nsite, double *rowsum, double *colsum,
                        double *tot) {
  marginals(comm, nsp, nsite, rowsum, colsum, tot);
}

#ifdef SEDGE_DISPATCH_AVX2
SEDGE_TARGET_AVX2 void marginals_avx2(const double *comm, int nsp, int nsite, double *rowsum,
                                      double *colsum, double *tot) {
  marginals(comm, nsp, nsite, rowsum, colsum, tot);
}
#endif

}  // namespace sedge

extern "C" void Marginals(const double *comm, const int *nsp, const int *nsite, double *rowsum,
                          double *colsum, double *tot) {
  sedge::kernels_for_this_processor().marginals(comm, *nsp, *nsite, rowsum, colsum, tot);
}
