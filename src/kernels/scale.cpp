// Division of a vector by one number, the O(nsite) step that every
// measurement of a long gradient repeats for its site scores and statistics.
#include "strict_fp.h"

#include "kernels/scale.h"

#include "kernels/simd.h"

SEDGE_VECTOR_CLONES
void divide_each(double *v, int n, double d) {
  const v4d by = splat4(d);
  int i = 0;
  for (; i + 4 <= n; i += 4) store4(v + i, load4(v + i) / by);
  for (; i < n; ++i) v[i] /= d;
}
