// Sums of two per-site values and of the site count over equal segments of
// the range of the site positions.
#include "strict_fp.h"

#include "sedge.h"
#include "segments/segment_index.h"

extern "C" void segmnt(const double *val1, const double *val2, const double *x, int n, int nseg,
                       double *sum1, double *sum2, double *count) {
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
  // Sites in gradient order fall into the same segment many times in a row:
  // the sums of the current segment stay in registers until the segment
  // changes, instead of going through memory for every site. Each segment
  // still adds its sites in site order.
  int k = segment_index((x[0] - lo) / width, nseg);
  double s1 = 0.0, s2 = 0.0, c = 0.0;
  for (int i = 0; i < n; ++i) {
    const int next = segment_index((x[i] - lo) / width, nseg);
    if (next != k) {
      sum1[k] = s1;
      sum2[k] = s2;
      count[k] = c;
      k = next;
      s1 = sum1[k];
      s2 = sum2[k];
      c = count[k];
    }
    s1 += val1[i];
    s2 += val2[i];
    c += 1.0;
  }
  sum1[k] = s1;
  sum2[k] = s2;
  count[k] = c;
}
