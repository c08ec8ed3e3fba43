// What the fits' checks and their result need of each species, from one
// pass over its column of the table: a few numbers a column, where the
// same in R would take a pass (and a temporary) each.
#ifndef SEDGE_FIT_COLUMN_SUMMARIES_H
#define SEDGE_FIT_COLUMN_SUMMARIES_H

#include <cstddef>

namespace sedgefit {

// One entry per column, written by summarise_columns().
struct ColumnSummaries {
  double *occurrences;  // sites with an entry above 0
  double *largest;      // the largest entry
  double *total;        // the sum of the entries, in site order
  double *weighted;     // the sum of the entries times the sites' positions x
  int *whole;           // 1 where every entry is a whole number, else 0
};

// Columns first to last - 1 of the nsite x nsp table y (column-major), its
// entries finite and not negative, as the caller has checked; x holds the
// sites' positions. Column j's results go to index j of each array.
void summarise_columns(const double *y, std::size_t nsite, std::size_t first, std::size_t last,
                       const double *x, const ColumnSummaries &out);

}  // namespace sedgefit

#endif
