#include "fit/column_summaries.h"

namespace sedgefit {

void summarise_columns(const double *y, std::size_t nsite, std::size_t first, std::size_t last,
                       const double *x, const ColumnSummaries &out) {
  // Added to an entry in [0, 2^52), 2^52 rounds it to a whole number, and
  // taking 2^52 away again gives the entry back only if it was one; every
  // double from 2^52 up is whole.
  constexpr double whole_above = 0x1p52;
  for (std::size_t j = first; j < last; ++j) {
    const double *column = y + j * nsite;
    double occurrences = 0, largest = 0, total = 0, weighted = 0;
    bool whole = true;
    for (std::size_t i = 0; i < nsite; ++i) {
      const double v = column[i];
      occurrences += v > 0;
      largest = v > largest ? v : largest;
      total += v;
      weighted += v * x[i];
      whole = whole && (v >= whole_above || (v + whole_above) - whole_above == v);
    }
    out.occurrences[j] = occurrences;
    out.largest[j] = largest;
    out.total[j] = total;
    out.weighted[j] = weighted;
    out.whole[j] = whole;
  }
}

}  // namespace sedgefit
