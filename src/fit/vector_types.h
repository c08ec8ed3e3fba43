// Doubles side by side for the likelihood's loop over sites. GCC's and
// Clang's vector extensions compile to whatever vector unit the target has:
// two doubles wide on baseline x86-64 and ARM64, four in the AVX2 build of
// the loop, so the same source runs everywhere.
#ifndef SEDGE_FIT_VECTOR_TYPES_H
#define SEDGE_FIT_VECTOR_TYPES_H

#include <cstdint>
#include <cstring>

#define SEDGE_FIT_INLINE inline __attribute__((always_inline))

// On x86-64 the loop is built a second time for AVX2, chosen when the
// processor has it. Not on Windows, where GCC does not align the stack for
// the 32-byte vectors that AVX code spills there; SEDGE_NO_DISPATCH builds
// the baseline alone, as it does for the table kernels.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32) && !defined(__AVX2__) && \
    !defined(SEDGE_NO_DISPATCH)
#define SEDGE_FIT_DISPATCH_AVX2 1
// Every function defined between these two is compiled for AVX2, templates
// included: the per-target headers are included there a second time, in a
// namespace of their own, so that no vector of four crosses a call compiled
// without AVX (whose convention for passing them differs).
#if defined(__clang__)
#define SEDGE_FIT_BEGIN_AVX2 \
  _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define SEDGE_FIT_END_AVX2 _Pragma("clang attribute pop")
#else
#define SEDGE_FIT_BEGIN_AVX2 _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define SEDGE_FIT_END_AVX2 _Pragma("GCC pop_options")
#endif
#endif

namespace sedgefit {

typedef double vec2 __attribute__((vector_size(16)));
typedef double vec4 __attribute__((vector_size(32)));

// The widest vector the target's baseline holds in registers: wider ones
// would be lowered through memory.
#if defined(__AVX__)
typedef vec4 baseline_vec;
#else
typedef vec2 baseline_vec;
#endif

// The comparisons' result: all bits set in a lane where true.
template <class V>
using mask_of = decltype(V{} < V{});

template <class V>
constexpr int width_of = sizeof(V) / sizeof(double);

}  // namespace sedgefit

#endif
