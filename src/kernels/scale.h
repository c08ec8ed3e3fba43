// Dividing a whole vector by one number, four lanes at a time: the O(nsite)
// step that every measurement of a long gradient repeats for its site
// scores and statistics.
#ifndef SEDGE_SCALE_H
#define SEDGE_SCALE_H

#include "strict_fp.h"

#include "kernels/simd.h"

namespace {

// v[i] = v[i] / d for i in 0..n-1: a true division for every entry, never a
// multiplication by 1/d, which would round differently.
SEDGE_INLINE void divide_each_body(double *v, int n, double d) {
  const v4d by = {d, d, d, d};
  int i = 0;
  for (; i + 4 <= n; i += 4) *vec4(v + i) = *vec4(v + i) / by;
  for (; i < n; ++i) v[i] /= d;
}
SEDGE_DISPATCHED(divide_each, divide_each_body)

}  // namespace

#endif
