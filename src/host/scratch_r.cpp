// The library's one contact with R: scratch memory from R_alloc, which R
// releases by itself when the .C call returns.
#include "strict_fp.h"

#include <R_ext/Memory.h>

#include <cstddef>

#include "host/scratch.h"

double *scratch_doubles(int count) {
  return reinterpret_cast<double *>(
      R_alloc(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(count)), sizeof(double)));
}
