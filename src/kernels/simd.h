// Four doubles side by side, one independent sum per lane.
//
// Each lane does exactly the scalar operations of the plain loop on its own
// data, in the same order, so results are identical bit for bit; the speed
// comes only from doing four (or eight) such sums at once. GCC and clang
// lower these vector-extension types to whatever the target has: two SSE2
// halves on baseline x86-64, AVX2 in the clones below, NEON on ARM64.
#ifndef SEDGE_SIMD_H
#define SEDGE_SIMD_H

#include "strict_fp.h"

#include <cstddef>
#include <cstdint>

typedef double v4d __attribute__((vector_size(32)));

// Helpers are always inlined, so that each build of a kernel (one per
// instruction set, see kernels/kernel_set.h) compiles them for its own target.
#define SEDGE_INLINE inline __attribute__((always_inline))

// The same vector at the alignment of a double, allowed to alias doubles:
// any four consecutive doubles read or written as one vector, *vec4(p).
// (No helper takes or returns a vector by value: a 32-byte vector passed
// by value has a different calling convention with and without AVX.)
typedef double v4d_at __attribute__((vector_size(32), aligned(8), may_alias));

SEDGE_INLINE const v4d_at *vec4(const double *p) { return reinterpret_cast<const v4d_at *>(p); }
SEDGE_INLINE v4d_at *vec4(double *p) { return reinterpret_cast<v4d_at *>(p); }

// Lanes i, j, k, l of the eight lanes of a and b (b's counted from 4).
// GCC before 12 knows only __builtin_shuffle, clang only shufflevector.
// SEDGE_JOIN(a, b) puts two halves side by side.
#if defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define SEDGE_SHUFFLE4(a, b, i, j, k, l) __builtin_shufflevector(a, b, i, j, k, l)
#define SEDGE_JOIN(a, b) __builtin_shufflevector(a, b, 0, 1, 2, 3)
#define SEDGE_SHUFFLE8(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#define SEDGE_JOIN8(a, b) __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7)
#endif
#endif
#ifndef SEDGE_SHUFFLE4
typedef long long v4i __attribute__((vector_size(32)));
typedef long long v8i __attribute__((vector_size(64)));
#define SEDGE_SHUFFLE4(a, b, i, j, k, l) __builtin_shuffle(a, b, v4i{i, j, k, l})
#define SEDGE_JOIN(a, b) (v4d{(a)[0], (a)[1], (b)[0], (b)[1]})
#define SEDGE_SHUFFLE8(a, b, ...) __builtin_shuffle(a, b, v8i{__VA_ARGS__})
#define SEDGE_JOIN8(a, b) (v8d{(a)[0], (a)[1], (a)[2], (a)[3], (b)[0], (b)[1], (b)[2], (b)[3]})
#endif

// Rows r[0..3] hold four consecutive cells of four columns; afterwards
// r[k] holds cell k of the four columns, one column per lane.
SEDGE_INLINE void transpose4(v4d r[4]) {
  const v4d even01 = SEDGE_SHUFFLE4(r[0], r[1], 0, 4, 2, 6);
  const v4d odd01 = SEDGE_SHUFFLE4(r[0], r[1], 1, 5, 3, 7);
  const v4d even23 = SEDGE_SHUFFLE4(r[2], r[3], 0, 4, 2, 6);
  const v4d odd23 = SEDGE_SHUFFLE4(r[2], r[3], 1, 5, 3, 7);
  r[0] = SEDGE_SHUFFLE4(even01, even23, 0, 1, 4, 5);
  r[1] = SEDGE_SHUFFLE4(odd01, odd23, 0, 1, 4, 5);
  r[2] = SEDGE_SHUFFLE4(even01, even23, 2, 3, 6, 7);
  r[3] = SEDGE_SHUFFLE4(odd01, odd23, 2, 3, 6, 7);
}

typedef double v2d __attribute__((vector_size(16)));

typedef double v2d_at __attribute__((vector_size(16), aligned(8), may_alias));

SEDGE_INLINE v2d load2(const double *p) { return *reinterpret_cast<const v2d_at *>(p); }

// Cells i and i+1 of two columns, as two vectors holding one cell each, one
// column per lane: out[0] = (c0[i], c1[i]), out[1] the same for i+1.
SEDGE_INLINE void transposed_pair(const double *const col[2], int i, v2d out[2]) {
  const v2d a = load2(col[0] + i), b = load2(col[1] + i);
  out[0] = v2d{a[0], b[0]};
  out[1] = v2d{a[1], b[1]};
}

// Cells i and i+1 of four columns, as two vectors holding one cell each,
// one column per lane: out[0] = (c0[i], c1[i], c2[i], c3[i]), out[1] the
// same for i+1. Pairs of halves are joined, then interleaved, which needs
// no shuffle across the 128-bit halves of a vector.
SEDGE_INLINE void transposed_pair(const double *const col[4], int i, v4d out[2]) {
  const v4d c02 = SEDGE_JOIN(load2(col[0] + i), load2(col[2] + i));
  const v4d c13 = SEDGE_JOIN(load2(col[1] + i), load2(col[3] + i));
  out[0] = SEDGE_SHUFFLE4(c02, c13, 0, 4, 2, 6);
  out[1] = SEDGE_SHUFFLE4(c02, c13, 1, 5, 3, 7);
}

typedef double v8d __attribute__((vector_size(64)));
typedef double v8d_at __attribute__((vector_size(64), aligned(8), may_alias));

// Cells i to i+3 of eight columns, as four vectors holding one cell each,
// one column per lane: out[k] holds cell i+k of columns 0, 1, 4, 5, 2, 3,
// 6, 7 in this order (an order that is its own inverse). Columns c and c+4
// are read side by side, interleaved within each 128-bit quarter, and
// quarters are then gathered, one shuffle each: the 32 cells take eight
// loads and twelve shuffles, where pairs of sites would take sixteen of
// each.
SEDGE_INLINE void transposed_quad(const double *const col[8], int i, v8d out[4]) {
  v8d joined[4];
#pragma GCC unroll 4
  for (int c = 0; c < 4; ++c) joined[c] = SEDGE_JOIN8(*vec4(col[c] + i), *vec4(col[c + 4] + i));
  const v8d lo01 = SEDGE_SHUFFLE8(joined[0], joined[1], 0, 8, 2, 10, 4, 12, 6, 14);
  const v8d hi01 = SEDGE_SHUFFLE8(joined[0], joined[1], 1, 9, 3, 11, 5, 13, 7, 15);
  const v8d lo23 = SEDGE_SHUFFLE8(joined[2], joined[3], 0, 8, 2, 10, 4, 12, 6, 14);
  const v8d hi23 = SEDGE_SHUFFLE8(joined[2], joined[3], 1, 9, 3, 11, 5, 13, 7, 15);
  out[0] = SEDGE_SHUFFLE8(lo01, lo23, 0, 1, 4, 5, 8, 9, 12, 13);
  out[1] = SEDGE_SHUFFLE8(hi01, hi23, 0, 1, 4, 5, 8, 9, 12, 13);
  out[2] = SEDGE_SHUFFLE8(lo01, lo23, 2, 3, 6, 7, 10, 11, 14, 15);
  out[3] = SEDGE_SHUFFLE8(hi01, hi23, 2, 3, 6, 7, 10, 11, 14, 15);
}

// The widest vector the baseline target holds in registers. Wider ones
// are lowered there through memory, which costs more than the lanes save
// (GetHill ran at a third of its plain transcription's speed on SSE2).
#if defined(__AVX__)
typedef v4d vbaseline;
#else
typedef v2d vbaseline;
#endif

// Any of the vector types read and written through helpers that take it
// by address.
SEDGE_INLINE void load(const double *p, v2d *v) { *v = load2(p); }
SEDGE_INLINE void load(const double *p, v4d *v) { *v = *vec4(p); }
SEDGE_INLINE void store(double *p, const v2d &v) { *reinterpret_cast<v2d_at *>(p) = v; }
SEDGE_INLINE void store(double *p, const v4d &v) { *vec4(p) = v; }
SEDGE_INLINE void load(const double *p, v8d *v) { *v = *reinterpret_cast<const v8d_at *>(p); }
SEDGE_INLINE void store(double *p, const v8d &v) { *reinterpret_cast<v8d_at *>(p) = v; }

// How far ahead the kernels prefetch the cells of a column they walk, once
// per cache line: 2 KiB. The processor's own prefetcher follows few
// streams at a time and stops at the end of a page, and the kernels walk
// eight columns at once, in runs as short as a panel.
constexpr int kPrefetchCells = 256;

// The distance from the cell at `at` of a run of `run` cells down a column
// to the cell to prefetch for it: kPrefetchCells further down the run or,
// near its end, as far into the run that is walked next, which starts
// `next` cells after this one. So the first lines of every run but the
// first are on their way before it starts.
SEDGE_INLINE std::ptrdiff_t prefetch_distance(int at, int run, std::ptrdiff_t next) {
  return at + kPrefetchCells < run ? kPrefetchCells : kPrefetchCells + next - run;
}

// Prefetches the cache line of p + distance for reading. The address is
// formed as an integer, so it may lie outside the array (a prefetch never
// faults).
SEDGE_INLINE void prefetch_at(const double *p, std::ptrdiff_t distance) {
  __builtin_prefetch(reinterpret_cast<const void *>(reinterpret_cast<std::uintptr_t>(p) +
                                                    distance * sizeof(double)));
}

// The same for a line that is read once, as the cells of a table larger
// than the cache are: a non-temporal prefetch, so that the lines streaming
// past do not push out of the caches what the kernel reads again, as
// GetHill's per-site sums (up to a tenth faster on such tables).
SEDGE_INLINE void prefetch_once_at(const double *p, std::ptrdiff_t distance) {
  __builtin_prefetch(reinterpret_cast<const void *>(reinterpret_cast<std::uintptr_t>(p) +
                                                    distance * sizeof(double)),
                     0, 0);
}

// Whether a table of nsite x nsp is large enough for Marginals and GetWA
// to prefetch its columns: in smaller ones, which the caches hold, the
// prefetches cost more time than they save (a tenth of it on a table of
// 8 MB). GetHill, whose panels make its runs down the columns short,
// prefetches on every table, and on such large ones as lines read once.
SEDGE_INLINE bool prefetch_pays(int nsite, int nsp) {
  return static_cast<double>(nsite) * nsp * sizeof(double) >= 12e6;
}

// On x86-64 every kernel is compiled for the baseline (SSE2) and for AVX2,
// and GetWA and GetHill for AVX-512 too (see kernels/kernel_sets.cpp). Not
// on Windows, where GCC does not align the stack for the 32- and 64-byte
// vectors that AVX code spills there. Defining SEDGE_NO_DISPATCH builds the
// baseline alone, so that tests can check what a processor without AVX2
// gets; a build whose baseline already has AVX2 needs no other.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32) && !defined(__AVX2__) && \
    !defined(SEDGE_NO_DISPATCH)
#define SEDGE_DISPATCH_AVX2 1
#define SEDGE_TARGET_AVX2 __attribute__((target("avx2")))
#define SEDGE_TARGET_AVX512 __attribute__((target("avx512f")))
#endif

#endif
