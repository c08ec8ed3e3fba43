// The kernel sets of this build and the choice among them.
#include "strict_fp.h"

#include "kernels/kernel_set.h"
#include "kernels/simd.h"

namespace sedge {
namespace {

const KernelSet kBaseline{"baseline", marginals_baseline, getwa_baseline, gethill_baseline,
                          divide_each_baseline};
#ifdef SEDGE_DISPATCH_AVX2
const KernelSet kAvx2{"avx2", marginals_avx2, getwa_avx2, gethill_avx2, divide_each_avx2};
// Marginals, two adds a cell, reads faster than the bus and than the other
// kernels in cache with AVX2 already; the wider vectors pay in GetWA and
// GetHill, whose three and four sums a cell held them to the AVX2 adds.
const KernelSet kAvx512{"avx512", marginals_avx2, getwa_avx512, gethill_avx512, divide_each_avx2};

// libgcc's CPU data, which its constructor fills in once when the library
// is loaded: no state of ours, no lock and no loader support (ifunc)
// needed, so this holds on musl, under ThreadSanitizer and with clang.
bool has_avx2() { return __builtin_cpu_supports("avx2"); }
// The AVX-512 set takes AVX2's Marginals and division.
bool has_avx512() { return __builtin_cpu_supports("avx512f") && has_avx2(); }
#endif

}  // namespace

const KernelSet &kernels_for_this_processor() {
#ifdef SEDGE_DISPATCH_AVX2
  if (has_avx512()) return kAvx512;
  if (has_avx2()) return kAvx2;
#endif
  return kBaseline;
}

int runnable_kernel_sets(const KernelSet *sets[kMaxKernelSets]) {
  int count = 0;
#ifdef SEDGE_DISPATCH_AVX2
  if (has_avx512()) sets[count++] = &kAvx512;
  if (has_avx2()) sets[count++] = &kAvx2;
#endif
  sets[count++] = &kBaseline;
  return count;
}

}  // namespace sedge
