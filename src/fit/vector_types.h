// Doubles side by side for the likelihood's loop over sites. GCC's and
// Clang's vector extensions compile to whatever vector unit the target has:
// two doubles wide on baseline x86-64 and ARM64, four in the AVX2 build of
// the loop and eight in the AVX-512 one, so the same source runs everywhere.
#ifndef SEDGE_FIT_VECTOR_TYPES_H
#define SEDGE_FIT_VECTOR_TYPES_H

#include <cstdint>
#include <cstring>

#define SEDGE_FIT_INLINE inline __attribute__((always_inline))

// On x86-64 the loop is built twice more, for AVX2 and for AVX-512, each
// chosen when the processor has it. Not on Windows, where GCC does not
// align the stack for the 32- and 64-byte vectors that such code spills
// there; SEDGE_NO_DISPATCH builds the baseline alone, as it does for the
// table kernels.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32) && !defined(__AVX2__) && \
    !defined(SEDGE_NO_DISPATCH)
#define SEDGE_FIT_DISPATCH 1
// Every function defined between SEDGE_FIT_BEGIN_TARGET("...") and
// SEDGE_FIT_END_TARGET is compiled for that target, templates included: the
// per-target headers are included there again, in a namespace of their own,
// so that no wide vector crosses a call compiled without the target (whose
// convention for passing them differs).
#define SEDGE_FIT_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define SEDGE_FIT_BEGIN_TARGET(isa) \
  SEDGE_FIT_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define SEDGE_FIT_END_TARGET SEDGE_FIT_PRAGMA(clang attribute pop)
#else
#define SEDGE_FIT_BEGIN_TARGET(isa) \
  SEDGE_FIT_PRAGMA(GCC push_options) SEDGE_FIT_PRAGMA(GCC target(isa))
#define SEDGE_FIT_END_TARGET SEDGE_FIT_PRAGMA(GCC pop_options)
#endif
// Inside a target's region (GCC's: clang keeps the flags' setting): a
// multiplication and an addition fused where the target has fused
// multiply-add, as AVX-512 does, which saves a sixth of the fits' time.
// The package's flags turn contraction off for the ten table routines,
// whose results are exact to the bit; the likelihood's builds agree only
// to rounding anyway, their sums running in lanes of different widths.
#if defined(__clang__)
#define SEDGE_FIT_CONTRACT
#else
#define SEDGE_FIT_CONTRACT SEDGE_FIT_PRAGMA(GCC optimize("fp-contract=fast"))
#endif
#endif

namespace sedgefit {

typedef double vec2 __attribute__((vector_size(16)));
typedef double vec4 __attribute__((vector_size(32)));
typedef double vec8 __attribute__((vector_size(64)));

// The widest vector the target's baseline holds in registers: wider ones
// would be lowered through memory.
#if defined(__AVX512F__)
typedef vec8 baseline_vec;
#elif defined(__AVX__)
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
