// Site, species and grand totals of the community table.
#include "strict_fp.h"

#include <cstddef>

#include "kernels/simd.h"
#include "sedge.h"

namespace {

constexpr int kBlock = 8;  // species per sweep down the columns

// Adds eight species to the site totals, in species order for every site,
// and sums each of the eight down its column, one lane per species.
SEDGE_VECTOR_CLONES
void eight_species(const double *comm, int nsite, double *rowsum, double *colsum) {
  const double *col[kBlock];
  for (int c = 0; c < kBlock; ++c) col[c] = comm + static_cast<std::ptrdiff_t>(c) * nsite;
  v4d total[2] = {};
  int i = 0;
  for (; i + 4 <= nsite; i += 4) {
    v4d rows[2][4];
    v4d site = load4(rowsum + i);
    for (int h = 0; h < 2; ++h) {
      for (int k = 0; k < 4; ++k) {
        rows[h][k] = load4(col[4 * h + k] + i);
        site += rows[h][k];
      }
    }
    store4(rowsum + i, site);
    for (int h = 0; h < 2; ++h) {
      transpose4(rows[h]);
      for (int k = 0; k < 4; ++k) total[h] += rows[h][k];
    }
  }
  double t[kBlock];
  store4(t, total[0]);
  store4(t + 4, total[1]);
  for (; i < nsite; ++i) {
    for (int c = 0; c < kBlock; ++c) {
      rowsum[i] += col[c][i];
      t[c] += col[c][i];
    }
  }
  for (int c = 0; c < kBlock; ++c) colsum[c] = t[c];
}

// One species; the local total keeps the compiler from reloading colsum[j]
// after every store to rowsum, which it must assume could alias it.
void one_species(const double *column, int nsite, double *rowsum, double *colsum) {
  double total = 0.0;
  for (int i = 0; i < nsite; ++i) {
    total += column[i];
    rowsum[i] += column[i];
  }
  *colsum = total;
}

}  // namespace

extern "C" void Marginals(const double *comm, const int *nsp, const int *nsite,
                          double *rowsum, double *colsum, double *tot) {
  const int ns = *nsp;
  const int nr = *nsite;
  for (int j = 0; j < ns; ++j) colsum[j] = 0.0;
  for (int i = 0; i < nr; ++i) rowsum[i] = 0.0;
  int j = 0;
  for (; j + kBlock <= ns; j += kBlock)
    eight_species(comm + static_cast<std::ptrdiff_t>(j) * nr, nr, rowsum, colsum + j);
  for (; j < ns; ++j) one_species(comm + static_cast<std::ptrdiff_t>(j) * nr, nr, rowsum, colsum + j);
  // The grand total is the sum of the site totals, in site order.
  double total = 0.0;
  for (int i = 0; i < nr; ++i) total += rowsum[i];
  *tot = total;
}
