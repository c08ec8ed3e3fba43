// Dividing a whole vector by one number, four lanes at a time: the O(nsite)
// step that every measurement of a long gradient repeats for its site
// scores and statistics.
#include "strict_fp.h"

#include "kernels/kernel_set.h"
#include "kernels/simd.h"

namespace {

// A true division for every entry, never a multiplication by 1/d, which
// would round differently.
SEDGE_INLINE void divide_each(double *v, int n, double d) {
  const v4d by = {d, d, d, d};
  int i = 0;
  for (; i + 4 <= n; i += 4) *vec4(v + i) = *vec4(v + i) / by;
  for (; i < n; ++i) v[i] /= d;
}

}  // namespace

namespace sedge {

void divide_each_baseline(double *v, int n, double d) { divide_each(v, n, d); }

#ifdef SEDGE_DISPATCH_AVX2
SEDGE_TARGET_AVX2 void divide_each_avx2(double *v, int n, double d) { divide_each(v, n, d); }
#endif

}  // namespace sedge
