// Site, species and grand totals of the community table.
#include "strict_fp.h"

#include <cstddef>

#include "kernels/simd.h"
#include "sedge.h"

namespace {

constexpr int kBlock = 8;  // species per sweep down the columns

// Adds up to eight species to the site totals, in species order for every
// site, and sums each down its column, one lane per species. A block of
// fewer species repeats its last column in the spare lanes for the column
// sums and drops them; the site totals take only the real columns. Inlined
// into a full block, `lanes` is a constant and the adds are unrolled.
SEDGE_INLINE void species_block(const double *comm, int nsite, int lanes, double *rowsum,
                                double *colsum) {
  const double *col[kBlock];
#pragma GCC unroll 8
  for (int c = 0; c < kBlock; ++c)
    col[c] = comm + static_cast<std::ptrdiff_t>(c < lanes ? c : lanes - 1) * nsite;
  v4d total[2] = {};
  int i = 0;
  for (; i + 4 <= nsite; i += 4) {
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

SEDGE_INLINE void full_block_body(const double *comm, int nsite, double *rowsum, double *colsum) {
  species_block(comm, nsite, kBlock, rowsum, colsum);
}
SEDGE_DISPATCHED(full_block, full_block_body)
SEDGE_DISPATCHED(partial_block, species_block)

// The plain loops, for tables too small to fill a block: there, setting one
// up costs more than it saves.
void tiny_table(const double *comm, int nsp, int nsite, double *rowsum, double *colsum,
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

}  // namespace

extern "C" void Marginals(const double *comm, const int *nsp, const int *nsite, double *rowsum,
                          double *colsum, double *tot) {
  const int ns = *nsp;
  const int nr = *nsite;
  if (nr < 4 && ns < kBlock) {
    tiny_table(comm, ns, nr, rowsum, colsum, tot);
    return;
  }
  for (int j = 0; j < ns; ++j) colsum[j] = 0.0;
  for (int i = 0; i < nr; ++i) rowsum[i] = 0.0;
  // Without sites there are no columns to address.
  for (int j = 0; nr > 0 && j < ns; j += kBlock) {
    const int lanes = ns - j < kBlock ? ns - j : kBlock;
    const double *block = comm + static_cast<std::ptrdiff_t>(j) * nr;
    if (lanes == kBlock)
      full_block(block, nr, rowsum, colsum + j);
    else
      partial_block(block, nr, lanes, rowsum, colsum + j);
  }
  // The grand total is the sum of the site totals, in site order.
  double total = 0.0;
  for (int i = 0; i < nr; ++i) total += rowsum[i];
  *tot = total;
}
