// Sums of two per-site values and of the site count over equal segments of
// the range of the site positions.
#include "strict_fp.h"

#include "sedge.h"
#include "segments/segment_index.h"

extern "C" void segmnt(const double *val1, const double *val2, const double *x,
                       int n, int nseg, double *sum1, double *sum2, double *count) {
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
