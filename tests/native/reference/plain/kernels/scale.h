// Found before the library's kernels/scale.h when the rescaling sources are
// built over the plain kernels (see tests/native/CMakeLists.txt): the
// division of a whole vector by one number as a plain loop.
#ifndef SEDGE_SCALE_H
#define SEDGE_SCALE_H

namespace {

inline void divide_each(double *v, int n, double d) {
  for (int i = 0; i < n; ++i) v[i] = v[i] / d;
}

}  // namespace

#endif
