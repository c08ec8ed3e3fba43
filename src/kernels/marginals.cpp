// Site, species and grand totals of the community table.
#include "strict_fp.h"

#include <cstddef>

#include "sedge.h"

extern "C" void Marginals(const double *comm, const int *nsp, const int *nsite,
                          double *rowsum, double *colsum, double *tot) {
  const int ns = *nsp;
  const int nr = *nsite;
  for (int j = 0; j < ns; ++j) colsum[j] = 0.0;
  for (int i = 0; i < nr; ++i) rowsum[i] = 0.0;
  for (int j = 0; j < ns; ++j) {
    const double *column = comm + static_cast<std::ptrdiff_t>(j) * nr;
    for (int i = 0; i < nr; ++i) {
      colsum[j] += column[i];
      rowsum[i] += column[i];
    }
  }
  // The grand total is the sum of the site totals, in site order.
  double total = 0.0;
  for (int i = 0; i < nr; ++i) total += rowsum[i];
  *tot = total;
}
